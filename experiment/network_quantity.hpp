#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "network/network_system.hpp"

namespace mm1sim {

// What a network measures as a whole, in output order; each station measures
// the quantities of a single station besides. The throughput is the clients
// who left per unit of time, or in a closed network, which nobody leaves,
// the services begun at the start station per unit of time.
enum class TNetworkQuantity { Entered, Left, Throughput, TimeInNetwork, MaxTimeInNetwork, NumberInNetwork, Lost, CycleTime };
inline constexpr std::size_t NetworkQuantityCount = 8;

// One run's values of the network's quantities, in the table's order.
using TNetworkResult = std::array<double, NetworkQuantityCount>;

// Everything that names one network quantity; every format goes through this
// table.
struct TNetworkQuantityInfo {
    TNetworkQuantity Id;
    // Its name in JSON, TSV, CSV, lines and part files.
    std::string_view Key;
    // Its row in the readable table.
    std::string_view Title;
    // A whole number in every run (a count).
    bool Whole;
    // Measured in closed networks only (the cycle time); absent from the
    // outputs of open ones.
    bool ClosedOnly;
    // Its value in one run's measures, over a window of `horizon`.
    double (*Value)(const TNetworkMeasures&, double horizon);
};

// The table, in output order. O(1).
std::span<const TNetworkQuantityInfo, NetworkQuantityCount> NetworkQuantities();

// The values of every network quantity in one run's measures over a window
// of `horizon`: averages over no client are 0, as a single station's average
// wait is. O(1).
TNetworkResult NetworkValues(const TNetworkMeasures& m, double horizon);

} // namespace mm1sim
