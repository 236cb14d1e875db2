#pragma once

#include <cstdint>
#include <optional>

#include "experiment/moments.hpp"

namespace mm1sim {

struct TInterval {
    double Lower;
    double Upper;

    bool operator==(const TInterval&) const = default;
};

// What the runs say about one quantity: its mean and spread, and confidence
// intervals for the quantity's true mean and true variance. Each figure is
// worked out from the exact power sums in __float128 and rounded to a double
// once, so equal moments always give bit-identical summaries.
//
// The variance interval is the large-sample one, from the fourth central
// moment, not the chi-square one: the quantities (maxima, average waits) are
// skewed, and the chi-square interval holds only for normal data.
struct TSummary {
    std::int64_t Count;
    // Σx / n.
    double Mean;
    // Population variance Σ(x − mean)² / n; exactly 0 when all (fewer than
    // 2^60) values are equal.
    double Variance;
    // s / √n with s² = n / (n − 1) · Variance; none for n = 1.
    std::optional<double> StandardError;
    // Mean ± t · StandardError, t the Student-t quantile with n − 1 degrees of
    // freedom; none for n = 1.
    std::optional<TInterval> MeanInterval;
    // s² ± z · √(estimated Var(s²)), z the normal quantile, where
    // Var(s²) ≈ (m₄ − (n − 3) / (n − 1) · s⁴) / n and m₄ = Σ(x − mean)⁴ / n;
    // the lower end is clamped at 0. None for n < 4.
    std::optional<TInterval> VarianceInterval;
    // s, the standard deviation across runs (divisor n − 1) in the
    // quantity's own units; none for n = 1.
    std::optional<double> StandardDeviation;
};

// The Student-t quantile that Summarize's mean interval uses for `count`
// values at `confidence`: t with count − 1 degrees of freedom, of the upper
// tail (1 − confidence) / 2. Raises std::invalid_argument unless count >= 2
// and 0 < confidence < 1. O(1).
double StudentQuantile(std::int64_t count, double confidence);

// The summary of `m` with intervals at confidence level `confidence`. Raises
// std::invalid_argument unless 0 < confidence < 1 and m holds a value. O(1).
TSummary Summarize(const TMoments& m, double confidence);

} // namespace mm1sim
