#pragma once

#include <memory>

#include <QString>
#include <QWidget>

#include "chart/route_flows.hpp"
#include "cli/report.hpp"

namespace mm1sim {

// The picture of `report`'s network, laid out by Graphviz's dot: a box per
// station with its servers, its measured utilisation (the box's colour, on
// the scale drawn beside) and its mean wait in line with its confidence
// interval's half-width beside theory's figure; an arrow per route with its
// routing probability and its mean flow from `flows`; the sources with their
// rates and the way out of an open network. `model` names the model file in
// the heading. Raises EGraphLayout when Graphviz fails. O(stations²) beside
// the layout.
std::unique_ptr<QWidget> MakeNetworkView(const TReport& report, const TRouteFlows& flows, const QString& model);

} // namespace mm1sim
