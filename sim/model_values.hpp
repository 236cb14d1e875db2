#pragma once

#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

#include "sim/discipline.hpp"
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

// Patience: "none" for clients who wait as long as it takes, else a LAW text
// as ReadLawAndMean reads it, an empirical law setting `mean`. O(length).
std::optional<TLaw> ReadPatience(std::string_view text, double& mean);

// A service level's TAU: 0 or a positive decimal up to MaxParameter.
// O(length).
double ReadServiceLevel(std::string_view text);

// Why a service level does not go with `discipline`, or "" where it does:
// under ps there is no wait apart from the service to judge. O(1).
std::string ServiceLevelProblem(TDiscipline discipline);

// What is wrong with a queue's patience `patience` of mean `mean` (0 where
// none was given) under `discipline`, as the end of a message after the
// patience's name; empty where nothing is. O(1).
std::string PatienceProblem(const std::optional<TLaw>& patience, double mean, TDiscipline discipline);

} // namespace mm1sim
