#include "experiment/warm_up.hpp"

#include <vector>

namespace mm1sim {

std::optional<std::size_t> Mser5Truncation(std::span<const double> series)
{
    constexpr std::size_t Batch = 5;
    const std::size_t m = series.size() / Batch;
    if (m < 2)
        return std::nullopt;
    std::vector<double> means(m);
    for (std::size_t k = 0; k < m; ++k) {
        double sum = 0;
        for (std::size_t i = 0; i < Batch; ++i)
            sum += series[k * Batch + i];
        means[k] = sum / Batch;
    }
    // Two passes per d over at most m batches: m is small (the grid's points
    // over five), and squares about the mean do not cancel as S2 - S1^2/n can.
    std::size_t best = 0;
    double bestValue = 0;
    for (std::size_t d = 0; d < (m + 1) / 2; ++d) {
        const double n = static_cast<double>(m - d);
        double mean = 0;
        for (std::size_t k = d; k < m; ++k)
            mean += means[k];
        mean /= n;
        double squares = 0;
        for (std::size_t k = d; k < m; ++k)
            squares += (means[k] - mean) * (means[k] - mean);
        const double value = squares / (n * n);
        if (d == 0 || value < bestValue) {
            best = d;
            bestValue = value;
        }
    }
    return best * Batch;
}

} // namespace mm1sim
