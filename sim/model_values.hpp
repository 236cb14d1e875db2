#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/law.hpp"

namespace mm1sim {

// The values of one queue's options as the command line and the model files
// both read them, so that a station of a network takes and refuses what
// --servers, --capacity, --service and the means take and refuse, in the same
// words. Each raises EOptionValue saying what the value needs.

// A mean: a positive decimal from MinParameter to MaxParameter, the bounds that
// keep the powers of the times a run measures finite and normal. O(length).
double ReadMean(std::string_view text);

// Servers: a whole number from 1 to MaxServers. O(length).
std::int64_t ReadServers(std::string_view text);

// A capacity: a whole number of places, at least `servers`. O(length).
std::int64_t ReadCapacity(std::string_view text, std::int64_t servers);

// Set `law` to the LAW text `text` (ReadLaw); an empirical law sets `mean` to
// its values' mean as well. O(length), plus an empirical file's size.
void ReadLawAndMean(TLaw& law, double& mean, std::string_view text);

// Why a mean given beside the empirical law `law` of the option or key
// `lawName` is refused: the law's values set the mean. O(length).
std::string EmpiricalMeanConflict(std::string_view lawName, const TLaw& law);

} // namespace mm1sim
