/*
 * Decides whether an experiment's confidence intervals are narrow enough, and extends a pilot with
 * further runs until they are or the run limit is reached. RunToPrecision alternates between
 * computing a stage, joining it to the sums so far and asking MeetsPrecision, which reads only
 * accumulated moments and keeps no state between calls. Networks and single stations take separate
 * paths, but both end in the same test of one quantity's moments.
 */
#include "experiment/precision.hpp"

#include <algorithm>
#include <cmath>

#include "experiment/summary.hpp"

namespace mm1sim {

namespace {

bool Meets(const TMoments& moments, const TPrecisionTarget& target)
{
    const TSummary s = Summarize(moments, target.Confidence);
    // Without an interval the precision is unknown, which counts as not met, so the search goes on
    // taking runs.
    if (!s.MeanInterval)
        return false;
    const double halfWidth = (s.MeanInterval->Upper - s.MeanInterval->Lower) / 2;
    // With Relative 0.01, an interval from 4.8 to 5.2 about a mean of 5 has half-width 0.2 against
    // 0.05 allowed, and fails.
    const double allowed = target.HalfWidth ? *target.HalfWidth : target.Relative * std::abs(s.Mean);
    return halfWidth <= allowed;
}

bool MomentsMeet(const std::array<TMoments, QuantityCount>& moments, const TPrecisionTarget& target)
{
    return std::all_of(target.Quantities.begin(), target.Quantities.end(),
                       [&](TQuantity q) { return Meets(moments[static_cast<std::size_t>(q)], target); });
}

// Every station's average wait unless the target names what to judge.
std::vector<TJudgedQuantity> Judged(const TPrecisionTarget& target, const TNetworkModel& network)
{
    if (!target.NetworkQuantities.empty())
        return target.NetworkQuantities;
    std::vector<TJudgedQuantity> judged;
    // Stations come first among the measured blocks; the class blocks after them are judged only
    // when named.
    for (std::size_t s = 0; s < network.Stations.size(); ++s)
        judged.push_back({s, static_cast<std::size_t>(TQuantity::AverageWait)});
    return judged;
}

// At every point of a sweep, as for a single station.
bool NetworkMeets(const TPartialResult& result, const TPrecisionTarget& target)
{
    for (const TJudgedQuantity& j : Judged(target, *result.Plan.Network))
        for (std::size_t p = 0; p <= result.Others.size(); ++p) {
            const std::size_t q = j.Quantity;
            const TMoments* moments = nullptr;
            // Point 0 and block 0 have their sums in the result itself, so later indices shift
            // down by one: point 2, block 3 is Others[1].Stations[2].
            if (p == 0)
                moments = !j.Station       ? &result.Network.Moments[q]
                          : *j.Station == 0 ? &result.Moments[q]
                                            : &result.Stations[*j.Station - 1].Moments[q];
            else
                moments = !j.Station       ? &result.Others[p - 1].Network.Moments[q]
                          : *j.Station == 0 ? &result.Others[p - 1].Moments[q]
                                            : &result.Others[p - 1].Stations[*j.Station - 1].Sums.Moments[q];
            if (!Meets(*moments, target))
                return false;
        }
    return true;
}

} // namespace

std::vector<std::string> JudgedNames(const TPrecisionTarget& target, const TExperimentPlan& plan)
{
    std::vector<std::string> names;
    if (!plan.Network) {
        for (const TQuantity q : target.Quantities)
            names.emplace_back(Info(q).Key);
        return names;
    }
    for (const TJudgedQuantity& j : Judged(target, *plan.Network))
        names.push_back(j.Station ? plan.Network->BlockName(*j.Station) + "." + std::string(Quantities()[j.Quantity].Key)
                                  : "network." + std::string(NetworkQuantities()[j.Quantity].Key));
    return names;
}

bool MeetsPrecision(const TPartialResult& result, const TPrecisionTarget& target)
{
    if (result.Plan.Network)
        return NetworkMeets(result, target);
    if (!MomentsMeet(result.Moments, target))
        return false;
    return std::all_of(result.Others.begin(), result.Others.end(),
                       [&target](const TPointSums& point) { return MomentsMeet(point.Moments, target); });
}

TPartialResult RunToPrecision(const TExperimentPlan& pilot, const TPrecisionTarget& target,
                              const std::function<TPartialResult(const TExperimentPlan&)>& compute,
                              TPrecisionOutcome& outcome)
{
    TPartialResult result = compute(pilot);
    std::uint64_t done = pilot.Runs;
    while (!MeetsPrecision(result, target) && done < target.MaxRuns) {
        TExperimentPlan stage = pilot;
        // Each stage starts right after the runs already held, since Join refuses gaps and
        // overlaps.
        stage.FirstRun = pilot.FirstRun + done;
        // A pilot of 1000 with MaxRuns 5000 gives totals of 1000, 2000, 4000 and 5000. The loop
        // condition keeps the subtraction from wrapping.
        stage.Runs = std::min(done, target.MaxRuns - done);
        result = Join(result, compute(stage));
        done += stage.Runs;
    }
    // Judged afresh, because the stage that reaches MaxRuns may also meet the target.
    outcome.Met = MeetsPrecision(result, target);
    outcome.Runs = done;
    return result;
}

} // namespace mm1sim
