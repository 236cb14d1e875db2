#pragma once

#include <memory>

#include <QWidget>

#include "chart/sweep_curve.hpp"
#include "cli/report.hpp"

namespace mm1sim {

// The picture of `report`'s sweep: for each quantity, its mean at each point
// with the confidence interval, against the swept value, and theory beside
// it. Where the option takes numbers, theory is a curve through the points
// and `curve`'s values between them (SweepCurve of the report's sweep), its
// finite-horizon figures within about 2e8 state-steps in all, shared in turn
// so that what one value leaves goes to the next; for laws or a single value,
// theory is marked at the points alone. Approximations are dash-dotted and
// named in the key. The designed five quantities when every point is M/M/1
// with an unlimited line, all of them otherwise. `station`, where given,
// says that the points are one station of a network's sweep, and names it
// and its figures at the first point in the heading in place of the first
// point's model: its theory is the network's steady state at the points
// alone (`curve` empty).
// The caller owns the picture. O(points) beside the theory, which takes at
// most a few seconds.
std::unique_ptr<QWidget> MakeSweepView(const TReport& report, const TSweepCurve& curve,
                                       const QString& station = {});

} // namespace mm1sim
