#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "experiment/seeded_experiment.hpp"

namespace mm1sim {

// A quantity of a network that a search for precision judges: the
// quantity at place Quantity of Quantities() of block Station of
// TNetworkModel::MeasuredBlocks (a station, or a class at a station), or
// with Station unset the network's own at place Quantity of
// NetworkQuantities().
struct TJudgedQuantity {
    std::optional<std::size_t> Station;
    std::size_t Quantity = 0;

    bool operator==(const TJudgedQuantity&) const = default;
};

// Runs enough for a precision: every named quantity's confidence interval
// for the mean no wider on each side than Relative times the mean's size, or
// than HalfWidth in the quantity's own units where that is set.
struct TPrecisionTarget {
    // Strictly between 0 and 1; not read when HalfWidth is set.
    double Relative = 0.01;
    // Positive and finite; unset for a relative target.
    std::optional<double> HalfWidth;
    std::vector<TQuantity> Quantities{TQuantity::AverageWait};
    // What a network's search judges, in place of Quantities; empty judges
    // every station's average wait.
    std::vector<TJudgedQuantity> NetworkQuantities;
    // Confidence level of the intervals judged.
    double Confidence = 0.95;
    // The most runs taken, the pilot's included.
    std::uint64_t MaxRuns = 10'000'000;
};

// The names of what `target` judges in an experiment of `plan`: the
// quantities' JSON keys, a network's as "station.key" and "network.key". O(names).
std::vector<std::string> JudgedNames(const TPrecisionTarget& target, const TExperimentPlan& plan);

// How a search for precision ended.
struct TPrecisionOutcome {
    bool Met = false;
    // Runs taken, the pilot's included.
    std::uint64_t Runs = 0;
};

// Whether `result` meets `target` at every point of its sweep: for each named
// quantity (a network's, in a network) a mean interval exists and its half-width is at most HalfWidth, or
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
