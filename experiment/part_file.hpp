#pragma once

#include <string>
#include <string_view>

#include "experiment/seeded_experiment.hpp"
#include "sim/errors.hpp"

namespace mm1sim {

// A part file that cannot be taken: damaged, edited, cut short, from another
// version, or not a part file at all. The message says which.
class EPartFile : public Exception {
public:
    using Exception::Exception;
};

// Longest part file read; a part of a sweep of the most points this version
// takes (8 quantities, their differences and the model, about 40 kB a point,
// and about 10 bytes a percentile bin, a few thousand bins a quantity at
// most for any plausible spread of runs) is far shorter.
inline constexpr std::size_t MaxPartFileSize = 256 * 1024 * 1024;

// The text of `part`: a versioned, line-based record of its plan, event count
// and exact power sums (hex), closed by a checksum of everything before it.
// The same part always gives the same bytes. O(size of the sums).
std::string PartText(const TPartialResult& part);

// The text of a part of `plan` in which every run gave 0 in every quantity:
// the plan alone, in a form ReadPart takes, for processes to compare their
// plans. O(size of the plan).
std::string PlanText(const TExperimentPlan& plan);

// The part that `text` records. Only text that PartText of this version could
// have written, of a part that some runs could give (no even power sum below
// zero, no |Σx^k| above runs · 2^(256k)), is taken; anything else raises
// EPartFile. O(text size).
TPartialResult ReadPart(std::string_view text);

} // namespace mm1sim
