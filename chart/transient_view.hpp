#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <QWidget>

#include "cli/report.hpp"

namespace mm1sim {

// One state's mean across runs at each grid time, and the pointwise
// confidence interval mean ± t·s/√n (t of Student with n − 1 degrees of
// freedom); Lower and Upper equal Mean for a single run.
struct TGridBand {
    std::array<double, GridPoints> Mean{}, Lower{}, Upper{};
};

// The band of the state summed in `sums` and `squares` over `runs` runs,
// every value divided by `scale` (the servers, for the utilisation), at
// `confidence`. O(GridPoints).
TGridBand MakeGridBand(const TGridSums::TCounts& sums, const TGridSums::TCounts& squares, std::uint64_t runs,
                       double scale, double confidence);

// The number waiting and the utilisation over [0, W + T] from `report`'s grid
// (its plan must ask for the grid): the runs' mean with its pointwise band,
// the exact expectation from time 0 for exponential laws (TransientCurve,
// at most about 5e8 state-steps), the steady-state level where there is
// one, and the suggested warm-up. O(GridPoints) beside the exact curve.
std::unique_ptr<QWidget> MakeTransientView(const TReport& report);

} // namespace mm1sim
