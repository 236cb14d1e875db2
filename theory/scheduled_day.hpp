#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "network/network_model.hpp"
#include "theory/staffed_day.hpp"
#include "theory/theory.hpp"

namespace mm1sim {

// Why the day of `model` has no exact figures, empty where it has: one
// station fed by one source and left at once after service, exponential
// gaps (their mean on a schedule or not) and services, patience exponential
// or none, any servers or schedule of them, any capacity, any discipline but
// ps. O(1).
std::string ScheduledDayUnfit(const TNetworkModel& model);

// The chain of `model`'s day (ScheduledDayUnfit empty) from its start, one
// client in service at time 0 (the first arrival), to WarmUp + Horizon, cut
// at every change of either schedule, at the warm-up's end and at each of
// `cuts` inside (0, end). O(pieces + cuts).
TStaffedDay ModelDay(const TNetworkModel& model, std::span<const double> cuts = {});

// The figures ScheduledDayFigures gives (the abandonments with patience):
// every other is absent.
inline constexpr std::optional<double> TTheoryFigures::*ScheduledDayGives[] = {
    &TTheoryFigures::Served, &TTheoryFigures::AverageQueueLength, &TTheoryFigures::Utilisation,
    &TTheoryFigures::Lost,   &TTheoryFigures::Abandoned,          &TTheoryFigures::AbandonedShare,
};

// The exact expectations of `model`'s window by uniformization of its day:
// Served (clients who begin service), the time-average number waiting, the
// utilisation (busy over on-duty server time, a server kept past its duty
// counted as on duty), the lost and, with patience, the abandoned and their
// share of the clients let in. No wait figures: the chain counts clients,
// not their waits. Or why there are none (unfit, or more than `maxWork`
// state-steps). O(work), at most about maxWork.
std::variant<TTheoryFigures, std::string> ScheduledDayFigures(const TNetworkModel& model, double maxWork = 5e8);

// E[clients waiting] and E[busy servers] at each of `times` (increasing,
// inside (0, WarmUp + Horizon]) of `model`'s day, after everything that
// happens at that time (at a change of a schedule, after the change);
// nothing where it is unfit or the work would pass `maxWork`. O(work), at
// most about maxWork.
std::optional<std::vector<std::pair<double, double>>> ScheduledDayCurve(const TNetworkModel& model,
                                                                       std::span<const double> times,
                                                                       double maxWork = 5e8);

} // namespace mm1sim
