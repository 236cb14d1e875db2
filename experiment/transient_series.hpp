#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "experiment/seeded_experiment.hpp"

namespace mm1sim {

// Time j of the grid of a run of `p`, from the run's start (the warm-up
// included), as TStateGrid records it. O(1).
double GridTime(const TModelParameters& p, std::size_t j);

using TGridSeries = std::array<double, GridPoints>;

// One state's mean across runs at each grid time and the half-width t·s/√n
// of its pointwise confidence interval (t of Student with n − 1 degrees of
// freedom, s² with divisor n − 1); no half-widths for a single run.
struct TGridBand {
    TGridSeries Mean{};
    std::optional<TGridSeries> HalfWidth;
};

// The band of the state summed in `sums` and `squares` over `runs` (at least
// 1) runs, at `confidence` in (0, 1). O(GridPoints).
TGridBand MakeGridBand(const TGridSums::TCounts& sums, const TGridSums::TCounts& squares, std::uint64_t runs,
                       double confidence);

// The grid of a plan's first point as series over its times: the number
// waiting and the busy servers, each with its band, and their exact
// expectations from the run's start where theory has them (exponential laws,
// within TransientCurve's default work).
struct TTransientSeries {
    TGridSeries Time{};
    TGridBand Waiting, Busy;
    // E[clients waiting at t] and E[busy servers at t]; none without a curve.
    std::optional<TGridSeries> WaitingExact, BusyExact;
};

// The series of `result`, whose plan must ask for the grid, at `confidence`.
// O(GridPoints) beside the exact curves, at most about 5e8 state-steps.
TTransientSeries MakeTransientSeries(const TPartialResult& result, double confidence);

// The series of each station of `result`'s network, whose plan must ask for
// the grid, in the model's order, at `confidence`: over the network's run,
// its warm-up included, with exact curves only for a day whose rate or
// staff changes at a station ScheduledDayCurve solves. O(stations
// GridPoints) beside that curve, at most about 5e8 state-steps.
std::vector<TTransientSeries> MakeNetworkTransientSeries(const TPartialResult& result, double confidence);

} // namespace mm1sim
