#pragma once

#include <optional>
#include <span>
#include <vector>

#include "network/network_model.hpp"

namespace mm1sim {

// The squared coefficient of variation of the arrivals at each station of an
// open network, by the traffic variability equations of Whitt's Queueing
// Network Analyzer, given each station's arrival rate `rates` (from
// ArrivalRates) and a load below 1 at every station. Nothing when a law has
// no finite variance or the equations are singular. O(stations^3).
std::optional<std::vector<double>> ArrivalVariability(const TNetworkModel& network, std::span<const double> rates);

} // namespace mm1sim
