#pragma once

#include <string>

#include <QSaveFile>
#include <QWidget>

#include "chart/chart_options.hpp"
#include "sim/errors.hpp"

namespace mm1sim {

// The picture file cannot be created where asked: bad input, not a failure.
class EOutputRefused : public Exception {
public:
    using Exception::Exception;
};

// A picture file that appears whole or not at all: it is written to a
// temporary file beside the target, which takes the target's name on Commit
// and is removed if the object goes first.
class TPictureFile {
public:
    // Create the temporary file for `path`. Raises EOutputRefused naming the
    // path and the reason when it cannot be created.
    TPictureFile(const std::string& path, TPictureFormat format);

    // Paint `view`, at its size, into the file in the file's format, with
    // `title` as the document's title where the format keeps one. Raises
    // Exception when the file cannot be written.
    void Paint(QWidget& view, const QString& title);

    // Put the file in the target's place. Raises Exception, leaving the
    // target as it was, when that fails.
    void Commit();

private:
    std::string Path;
    TPictureFormat Format;
    QSaveFile File;
};

} // namespace mm1sim
