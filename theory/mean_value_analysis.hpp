#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mm1sim {

// One station of a closed network as mean value analysis sees it.
struct TMvaStation {
    // 1 or more, or InfiniteServers for a delay station.
    std::int64_t Servers = 1;
    // Mean service time times visits per visit to the reference station.
    double Demand = 0;
};

// The steady state of a closed network with exponential services at its
// stations with a line.
struct TMvaResult {
    // Visits to the reference station per unit of time, X(N).
    double Throughput = 0;
    // Time-average number at each station, waiting or served, Q_i(N).
    std::vector<double> MeanNumber;
    // Time spent at each station per visit to the reference station, R_i(N).
    std::vector<double> Residence;
};

// Exact mean value analysis (Reiser and Lavenberg, 1980) for `population`
// clients, at least 1: R_i(n) = D_i (1 + Q_i(n - 1)) at one server, D_i at a
// delay station, and at C > 1 servers the load-dependent recursion over the
// station's marginal probabilities. Nothing when it would take more than
// `maxWork` station-steps. O(population * sum of min(C, population + 1)).
std::optional<TMvaResult> MeanValueAnalysis(std::span<const TMvaStation> stations, std::int64_t population,
                                            double maxWork);

} // namespace mm1sim
