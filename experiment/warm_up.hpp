#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace mm1sim {

// MSER-5, the marginal standard error rule on batches of five: the series is
// cut into batches of five consecutive values (a last, shorter batch is left
// out), and the number d of leading batches to drop is the one, among the
// first half, that minimises
//   MSER(d) = sum_{k > d} (b_k - mean of b_{d+1..m})^2 / (m - d)^2
// over the batch means b_1..b_m; the earliest d wins a tie. Returns the number
// of leading values that d batches hold (5d); none for fewer than two batches.
// O(series size + (size / 5)^2).
std::optional<std::size_t> Mser5Truncation(std::span<const double> series);

} // namespace mm1sim
