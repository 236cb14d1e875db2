#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "experiment/seeded_experiment.hpp"

namespace mm1sim {

// Runs enough for a precision: every named quantity's confidence interval
// for the mean no wider on each side than Relative times the mean's size, or
// than HalfWidth in the quantity's own units where that is set.
struct TPrecisionTarget {
    // Strictly between 0 and 1; not read when HalfWidth is set.
    double Relative = 0.01;
    // Positive and finite; unset for a relative target.
    std::optional<double> HalfWidth;
    std::vector<TQuantity> Quantities{TQuantity::AverageWait};
    // Confidence level of the intervals judged.
    double Confidence = 0.95;
    // The most runs taken, the pilot's included.
    std::uint64_t MaxRuns = 10'000'000;
};

// How a search for precision ended.
struct TPrecisionOutcome {
    bool Met = false;
    // Runs taken, the pilot's included.
    std::uint64_t Runs = 0;
};

// Whether `result` meets `target` at every point of its sweep: for each named
// quantity a mean interval exists and its half-width is at most HalfWidth, or
// Relative * |mean| for a relative target (an interval of width 0 about a mean
// of 0 meets any target). O(points).
bool MeetsPrecision(const TPartialResult& result, const TPrecisionTarget& target);

// The runs of `pilot` (its FirstRun and Runs), then as many again, doubling the
// runs taken each time up to target.MaxRuns, until the result meets the target.
// The decisions are taken only at these fixed counts and the sums are exact, so
// the same seed stops at the same count however the runs are computed.
// `compute` computes the runs of the plan it is given (a range following the
// runs before). Passes on whatever `compute` raises. O(runs taken).
TPartialResult RunToPrecision(const TExperimentPlan& pilot, const TPrecisionTarget& target,
                              const std::function<TPartialResult(const TExperimentPlan&)>& compute,
                              TPrecisionOutcome& outcome);

} // namespace mm1sim
