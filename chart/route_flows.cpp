/*
 * Sums route counts over runs and divides by the total observed time to give mean flows.
 */
#include "chart/route_flows.hpp"

#include "sim/errors.hpp"

namespace mm1sim {

// The extra column holds the clients who leave the network.
TRouteFlows::TRouteFlows(std::size_t stations, double horizon)
    : Horizon(horizon), Sums(stations, std::vector<std::uint64_t>(stations + 1, 0))
{
}

void TRouteFlows::Add(const TRunRow& row)
{
    MM1_ASSERT(row.Routes.size() == Sums.size());
    for (std::size_t i = 0; i < Sums.size(); ++i) {
        MM1_ASSERT(row.Routes[i].size() == Sums[i].size());
        for (std::size_t j = 0; j < Sums[i].size(); ++j)
            Sums[i][j] += static_cast<std::uint64_t>(row.Routes[i][j]);
    }
    ++Runs;
}

double TRouteFlows::Flow(std::size_t from, std::size_t to) const
{
    if (Runs == 0)
        return 0;
    // Counts of 30 and 50 over two runs of horizon 480 give 80 / 960, about 0.083.
    return static_cast<double>(Sums.at(from).at(to)) / (static_cast<double>(Runs) * Horizon);
}

} // namespace mm1sim
