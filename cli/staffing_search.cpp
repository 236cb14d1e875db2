/*
 * Runs the search that suits the staffed station and packs its outcome with a report, then turns
 * an unmet target into a warning and an exit code. SearchStaffing yields the TStaffingReport that
 * WarnIfUnmet and StaffingExitCode later judge by its Met flag.
 */
#include "cli/staffing_search.hpp"

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>

#include "cli/cli.hpp"
#include "cli/command_line.hpp"

namespace mm1sim {

TStaffingFound SearchStaffing(std::string_view program, std::ostream& err, const TExperimentPlan& plan,
                              const TStaffingTarget& target, double confidence, const TStaffingExperiment& compute)
{
    const std::string station = plan.Network ? plan.Network->Stations[*target.Station].Name : "";
    TStaffingFound found;
    // Station is set only for a network, so the network test has to come first. A single station
    // takes the other branch.
    if (plan.Network && !plan.Network->Stations[*target.Station].ServersSchedule.Empty()) {
        TScheduleStaffing outcome = FindScheduleStaffing(plan, target, confidence, compute);
        // The report has one servers figure, so a schedule gives its largest: pieces of 3, 7 and 5
        // servers report 7.
        std::int64_t most = 0;
        for (const TStaffedPiece& piece : outcome.Pieces)
            most = std::max(most, piece.Servers);
        // The list of tries stays empty here, because each piece carries its own.
        found = {std::move(outcome.Result),
                 {target, most, outcome.Met, MostServers(plan, target), {}, station, std::move(outcome.Pieces)}};
    } else {
        TStaffingOutcome outcome = FindStaffing(plan, target, confidence, compute);
        found = {std::move(outcome.Result),
                 {target, outcome.Servers, outcome.Met, MostServers(plan, target), std::move(outcome.Tried), station}};
    }
    // The plan inside the result has the chosen servers, unlike the `plan` passed in, so the
    // warning concerns the staffing reported.
    if (found.Result.Plan.Network)
        WarnIfNoSteadyState(program, err, *found.Result.Plan.Network);
    else
        WarnIfNoSteadyState(program, err, found.Result.Plan.Parameters);
    return found;
}

void WarnIfUnmet(std::string_view program, std::ostream& err, const TStaffingReport& staffing)
{
    if (staffing.Met)
        return;
    if (!staffing.Pieces.empty()) {
        err << program << ": in some pieces of the schedule no staffing tried up to " << staffing.MostServers
            << " servers meets " << staffing.Target.Text << "; the figures are of the nearest there\n";
        return;
    }
    err << program << ": no staffing tried up to " << staffing.MostServers << " servers meets "
        << staffing.Target.Text << "; the figures are of " << staffing.Servers << ", the nearest\n";
}

int StaffingExitCode(int written, const std::optional<TStaffingReport>& staffing)
{
    return staffing && !staffing->Met ? ExitFailure : written;
}

} // namespace mm1sim
