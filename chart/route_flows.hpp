#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "experiment/seeded_experiment.hpp"

namespace mm1sim {

// The mean flow along each route of a network across runs: clients per unit
// of model time from one station to another or out of the network, from the
// route counts that each run's row carries.
class TRouteFlows {
public:
    // No runs yet, for a network of `stations` stations over windows of
    // `horizon`. O(stations²).
    TRouteFlows(std::size_t stations, double horizon);
    // Add one run's counts; the row must be of a network of this size
    // (MM1_ASSERT). O(stations²).
    void Add(const TRunRow& row);
    // The mean over the runs added of the clients per unit of time from
    // station `from` to station `to`, or out of the network when `to` is the
    // number of stations; 0 before any run. O(1).
    double Flow(std::size_t from, std::size_t to) const;

private:
    double Horizon;
    std::uint64_t Runs = 0;
    // Counts summed over the runs: whole numbers, so exact in any order.
    std::vector<std::vector<std::uint64_t>> Sums;
};

} // namespace mm1sim
