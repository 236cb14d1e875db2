#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>

#include "cli/report.hpp"
#include "cli/staffing.hpp"

namespace mm1sim {

// A search for the fewest servers as mm1sim-cli and mm1sim-mpi run it; they
// differ only in where each staffing's experiment is computed.

// A search ended: the experiment of the staffing it chose, and the report
// of the search beside it.
struct TStaffingFound {
    TPartialResult Result;
    TStaffingReport Report;
};

// FindStaffing on `plan`, each staffing's experiment computed by `compute`;
// then warn on `err`, as `program`, when the staffing chosen leaves a line
// without a steady state. Whatever `compute` raises passes on, before
// anything is written. O(staffings tried) experiments.
TStaffingFound SearchStaffing(std::string_view program, std::ostream& err, const TExperimentPlan& plan,
                              const TStaffingTarget& target, double confidence, const TStaffingExperiment& compute);

// Say on `err`, as `program`, that no staffing up to the limit met the
// target, when none did; the figures are the nearest's. O(1).
void WarnIfUnmet(std::string_view program, std::ostream& err, const TStaffingReport& staffing);

// The exit code of a program that printed its report with `written`: 1 when
// a search for staffing met no target, however well the report went out;
// else `written`. O(1).
int StaffingExitCode(int written, const std::optional<TStaffingReport>& staffing);

} // namespace mm1sim
