#pragma once

#include <cstdint>
#include <span>

namespace mm1sim {

// Mean of the first `n` elements, summed in index order in a double. Raises
// std::invalid_argument unless 1 <= n <= series.size(). O(n).
double Mean(std::span<const std::int32_t> series, int n);
double Mean(std::span<const std::int64_t> series, int n);
double Mean(std::span<const double> series, int n);

// Population variance (divisor n) of the first `n` elements about their Mean.
// Raises std::invalid_argument unless 1 <= n <= series.size(). O(n).
double Variance(std::span<const std::int32_t> series, int n);
double Variance(std::span<const std::int64_t> series, int n);
double Variance(std::span<const double> series, int n);

} // namespace mm1sim
