#pragma once

#include <optional>
#include <vector>

#include "network/network_model.hpp"

namespace mm1sim {

// The rate of arrivals at each station of an open network, in the order of
// its stations: the solution of lambda = gamma + P^T lambda, gamma being the
// sources' rates and P the routing. Nothing when the routing keeps clients
// among some stations for ever (the system is singular). O(stations^3).
std::optional<std::vector<double>> ArrivalRates(const TNetworkModel& network);

// The visits to each station of a closed network per visit to its start
// station: v = P^T v with v[start] = 1. Nothing when the routing leaves them
// undetermined (stations that keep clients apart from the start's).
// O(stations^3).
std::optional<std::vector<double>> VisitRatios(const TNetworkModel& network);

} // namespace mm1sim
