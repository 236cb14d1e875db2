#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mm1sim {

// Where a client goes after its service at a station, as the station's
// routing row says: the row as running sums, and where the row sends
// everyone without a draw, the one station it names with probability 1 (or
// out of the network, -1, with an empty row); any other row draws for every
// client (Routed), so that its k-th client out takes its k-th number
// whatever the probabilities.
struct TRoute {
    std::vector<double> Cumulative;
    bool Routed = false;
    std::int64_t Fixed = -1;
};

// The route of routing row `row` (a probability to each station, what is
// left to the exit). O(stations).
inline TRoute RouteOf(const std::vector<double>& row)
{
    TRoute route;
    double sum = 0;
    std::size_t nonzero = 0;
    for (std::size_t j = 0; j < row.size(); ++j) {
        sum += row[j];
        route.Cumulative.push_back(sum);
        if (row[j] > 0) {
            ++nonzero;
            route.Fixed = static_cast<std::int64_t>(j);
        }
    }
    route.Routed = !(nonzero == 0 || (nonzero == 1 && sum == 1));
    if (nonzero == 0)
        route.Fixed = -1;
    return route;
}

// The station a Routed route sends the client who drew `u` (uniform in
// [0, 1)) to, -1 for the exit. O(log stations).
inline std::int64_t RoutedTo(const TRoute& route, double u)
{
    const auto it = std::upper_bound(route.Cumulative.begin(), route.Cumulative.end(), u);
    return it == route.Cumulative.end() ? -1 : it - route.Cumulative.begin();
}

} // namespace mm1sim
