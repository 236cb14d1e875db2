#pragma once

#include <string>

#include "experiment/seeded_experiment.hpp"
#include "sim/errors.hpp"

namespace mm1sim {

// A part file given on the command line that cannot be read or taken: bad
// input, which the programs report as a usage error. The message names the
// option and the file.
class EBadPart : public Exception {
public:
    using Exception::Exception;
};

// The part in file `path`, given to `option` (--merge, --resume). Raises
// EBadPart. Costs no more memory than the longest part, however large the
// file. O(size of the file, up to MaxPartFileSize).
TPartialResult ReadPartFile(const std::string& option, const std::string& path);

} // namespace mm1sim
