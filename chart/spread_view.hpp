#pragma once

#include <array>
#include <memory>

#include <QWidget>

#include "cli/report.hpp"
#include "experiment/histogram.hpp"

namespace mm1sim {

// How each quantity is binned: whole numbers or reals, in output order.
inline constexpr std::array<TValueKind, QuantityCount> QuantityKinds = {
    TValueKind::Whole, TValueKind::Real, TValueKind::Real, TValueKind::Real, TValueKind::Whole};

// The five histograms of `report`'s runs, `histograms` in output order, each
// with the mean, its confidence interval and theory where there is some,
// under a heading that names the runs, seed and model. O(total bins).
std::unique_ptr<QWidget> MakeSpreadView(const TReport& report,
                                        const std::array<THistogram, QuantityCount>& histograms);

} // namespace mm1sim
