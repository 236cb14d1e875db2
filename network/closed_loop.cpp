#include "network/closed_loop.hpp"

#include <numeric>

namespace mm1sim {

namespace {

// Mark every station reachable from the marked ones by a route of positive
// probability, forwards (i to j where Routing[i][j] > 0) or backwards.
void Spread(const TNetworkModel& network, std::vector<bool>& marked, bool forwards)
{
    const std::size_t n = network.Stations.size();
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < n; ++i)
        if (marked[i])
            pending.push_back(i);
    while (!pending.empty()) {
        const std::size_t i = pending.back();
        pending.pop_back();
        for (std::size_t j = 0; j < n; ++j) {
            const double p = forwards ? network.Routing[i][j] : network.Routing[j][i];
            if (p > 0 && !marked[j]) {
                marked[j] = true;
                pending.push_back(j);
            }
        }
    }
}

} // namespace

std::vector<std::size_t> StationsNeverLeft(const TNetworkModel& network, double tolerance)
{
    const std::size_t n = network.Stations.size();
    std::vector<bool> reached(n, false);
    for (const TSource& source : network.Sources)
        reached[source.Station] = true;
    Spread(network, reached, true);
    // The stations from which some route leads out: those whose row leaves
    // something over, and every station with a route to one of them.
    std::vector<bool> leaving(n, false);
    for (std::size_t i = 0; i < n; ++i)
        leaving[i] = std::accumulate(network.Routing[i].begin(), network.Routing[i].end(), 0.0) < 1 - tolerance;
    Spread(network, leaving, false);
    std::vector<std::size_t> never;
    for (std::size_t i = 0; i < n; ++i)
        if (reached[i] && !leaving[i])
            never.push_back(i);
    return never;
}

} // namespace mm1sim
