#pragma once

#include <memory>

#include <QWidget>

#include "cli/report.hpp"

namespace mm1sim {

// The number waiting and the utilisation over [0, W + T] from `report`'s grid
// (its plan must ask for the grid): the runs' mean with its pointwise band,
// the exact expectation from time 0 for exponential laws (TransientCurve,
// at most about 5e8 state-steps), the steady-state level where there is
// one, and the suggested warm-up. For a network, the same two charts for
// each station, a row each in the model's order, without exact curves and
// with the steady-state levels of the network's theory, the heading naming
// the model file `model`. O(stations GridPoints) beside the exact curve.
std::unique_ptr<QWidget> MakeTransientView(const TReport& report, const QString& model = {});

} // namespace mm1sim
