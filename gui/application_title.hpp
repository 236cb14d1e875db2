#pragma once

#include <QString>

namespace mm1sim {

// The application's title for the program file at `programPath`: the file's
// name without its folder and without everything from its first full stop on,
// with every letter after the first in lower case. O(path length).
QString ApplicationTitle(const QString& programPath);

} // namespace mm1sim
