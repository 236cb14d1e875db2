#include "cli/staffing_search.hpp"

#include <ostream>
#include <utility>

#include "cli/cli.hpp"
#include "cli/command_line.hpp"

namespace mm1sim {

TStaffingFound SearchStaffing(std::string_view program, std::ostream& err, const TExperimentPlan& plan,
                              const TStaffingTarget& target, double confidence, const TStaffingExperiment& compute)
{
    TStaffingOutcome outcome = FindStaffing(plan, target, confidence, compute);
    TStaffingFound found{std::move(outcome.Result),
                         {target, outcome.Servers, outcome.Met, MostServers(plan, target), std::move(outcome.Tried),
                          plan.Network ? plan.Network->Stations[*target.Station].Name : ""}};
    if (found.Result.Plan.Network)
        WarnIfNoSteadyState(program, err, *found.Result.Plan.Network);
    else
        WarnIfNoSteadyState(program, err, found.Result.Plan.Parameters);
    return found;
}

void WarnIfUnmet(std::string_view program, std::ostream& err, const TStaffingReport& staffing)
{
    if (!staffing.Met)
        err << program << ": no staffing tried up to " << staffing.MostServers << " servers meets "
            << staffing.Target.Text << "; the figures are of " << staffing.Servers << ", the nearest\n";
}

int StaffingExitCode(int written, const std::optional<TStaffingReport>& staffing)
{
    return staffing && !staffing->Met ? ExitFailure : written;
}

} // namespace mm1sim
