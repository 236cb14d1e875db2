#include "experiment/precision.hpp"

#include <algorithm>
#include <cmath>

#include "experiment/summary.hpp"

namespace mm1sim {

namespace {

bool MomentsMeet(const std::array<TMoments, QuantityCount>& moments, const TPrecisionTarget& target)
{
    for (const TQuantity q : target.Quantities) {
        const TSummary s = Summarize(moments[static_cast<std::size_t>(q)], target.Confidence);
        if (!s.MeanInterval)
            return false;
        const double halfWidth = (s.MeanInterval->Upper - s.MeanInterval->Lower) / 2;
        const double allowed = target.HalfWidth ? *target.HalfWidth : target.Relative * std::abs(s.Mean);
        if (!(halfWidth <= allowed))
            return false;
    }
    return true;
}

} // namespace

bool MeetsPrecision(const TPartialResult& result, const TPrecisionTarget& target)
{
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
        stage.FirstRun = pilot.FirstRun + done;
        stage.Runs = std::min(done, target.MaxRuns - done);
        result = Join(result, compute(stage));
        done += stage.Runs;
    }
    outcome.Met = MeetsPrecision(result, target);
    outcome.Runs = done;
    return result;
}

} // namespace mm1sim
