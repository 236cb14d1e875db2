#pragma once

#include <string>

namespace mm1sim {

// Text of `value` in general format: rounded to 15 significant digits (a
// following digit of 5 or more rounds up), fixed notation from 0.0001 to below
// 1E15 and scientific outside (as 1E-5, 1.5E20), no trailing zeros, no
// thousands separators, zero as "0", `separator` as the decimal separator.
// Non-finite values give "NAN", "INF" and "-INF". O(1).
std::string FormatGeneral(double value, char separator);

} // namespace mm1sim
