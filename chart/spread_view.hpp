#pragma once

#include <array>
#include <memory>

#include <QWidget>

#include "cli/report.hpp"
#include "experiment/histogram.hpp"

namespace mm1sim {

// How quantity `q` is binned: whole numbers for counts, else reals. O(1).
inline TValueKind ValueKind(TQuantity q) { return Info(q).Whole ? TValueKind::Whole : TValueKind::Real; }

// The histograms of `report`'s runs, `histograms` in output order, each with
// the mean, its confidence interval, theory where there is some and a dashed
// approximation where only that exists, under a heading that names the runs,
// seed and model, or `heading` where given: the designed five quantities
// for M/M/1 with an unlimited line, all of them for the rest of the family.
// O(total bins).
std::unique_ptr<QWidget> MakeSpreadView(const TReport& report,
                                        const std::array<THistogram, QuantityCount>& histograms,
                                        const QString& heading = {});

} // namespace mm1sim
