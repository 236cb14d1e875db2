#pragma once

#include <cstddef>
#include <vector>

#include "network/network_model.hpp"

namespace mm1sim {

// The stations of an open network that clients arriving from outside can
// reach and from which no route leads out of the network: wherever they go
// from there, every row they meet sums to `1 - tolerance` or more. Such
// clients would stay for ever, so a network with any is refused. In the
// order of the stations; empty when every client can leave. O(stations²).
std::vector<std::size_t> StationsNeverLeft(const TNetworkModel& network, double tolerance);

} // namespace mm1sim
