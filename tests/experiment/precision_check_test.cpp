#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "experiment/precision.hpp"
#include "experiment/seeded_experiment.hpp"
#include "experiment/summary.hpp"

using namespace mm1sim;

namespace {

TPartialResult ToPrecision(const TExperimentPlan& pilot, const TPrecisionTarget& target, int jobs,
                           TPrecisionOutcome& outcome)
{
    TRunOptions options;
    options.Jobs = jobs;
    return RunToPrecision(
        pilot, target, [&options](const TExperimentPlan& plan) { return RunSeededExperiment(plan, options); },
        outcome);
}

// The half-width of the mean's interval over the most the target allows,
// worked out from the summary's own figures: at most 1 where it is met.
double ShareOfTarget(const TMoments& m, const TPrecisionTarget& target)
{
    const TSummary s = Summarize(m, target.Confidence);
    const double halfWidth = (s.MeanInterval->Upper - s.MeanInterval->Lower) / 2;
    return halfWidth / (target.HalfWidth ? *target.HalfWidth : target.Relative * std::abs(s.Mean));
}

TPrecisionTarget Target(double relative, std::uint64_t maxRuns)
{
    TPrecisionTarget target;
    target.Relative = relative;
    target.Quantities = {TQuantity::AverageWait, TQuantity::AverageQueueLength};
    target.MaxRuns = maxRuns;
    return target;
}

TEST(PrecisionCheck, StopsAtTheSameCountWithTheSameSumsForAnyJobs)
{
    const TExperimentPlan pilot{TModelParameters{}, 11, 0, 40};
    const TPrecisionTarget target = Target(0.03, 100000);
    TPrecisionOutcome one;
    const TPartialResult serial = ToPrecision(pilot, target, 1, one);
    ASSERT_TRUE(one.Met);
    for (const int jobs : {2, 3}) {
        TPrecisionOutcome outcome;
        const TPartialResult parallel = ToPrecision(pilot, target, jobs, outcome);
        EXPECT_EQ(outcome.Runs, one.Runs) << jobs;
        EXPECT_TRUE(outcome.Met) << jobs;
        EXPECT_TRUE(parallel == serial) << jobs;
    }
}

struct StopCase {
    const char* name;
    double relative;
    std::optional<double> halfWidth;
};

class PrecisionStop : public testing::TestWithParam<StopCase> {};

// Short of its limit the search stops at the first count of the doubling
// (40, 80, 160, ...) whose every named quantity, at every point, meets the
// target: a share of the mean, or a half-width in the quantity's own units.
TEST_P(PrecisionStop, ShortOfItsLimitOnlyOnceTheTargetIsMetAtEveryPoint)
{
    TExperimentPlan pilot{TModelParameters{}, 12, 0, 40};
    pilot.SweepOption = "--mean-service";
    pilot.SweepValues = {"45", "50"};
    pilot.SweepPoints.push_back(pilot.Parameters);
    pilot.SweepPoints.back().MeanService = 50;
    TPrecisionTarget target = Target(GetParam().relative, 100000);
    target.HalfWidth = GetParam().halfWidth;
    TPrecisionOutcome outcome;
    const TPartialResult result = ToPrecision(pilot, target, 1, outcome);
    ASSERT_TRUE(outcome.Met);
    ASSERT_LT(outcome.Runs, target.MaxRuns);
    ASSERT_GT(outcome.Runs, pilot.Runs) << "the pilot alone met the target, so the search went untested";
    EXPECT_EQ(result.Moments[0].Count(), static_cast<std::int64_t>(outcome.Runs));
    const std::uint64_t doublings = outcome.Runs / pilot.Runs;
    EXPECT_EQ(outcome.Runs % pilot.Runs, 0u);
    EXPECT_EQ(doublings & (doublings - 1), 0u) << outcome.Runs;

    TExperimentPlan before = pilot;
    before.Runs = outcome.Runs / 2;
    const TPartialResult shorter = RunSeededExperiment(before);
    double worstBefore = 0;
    for (const TQuantity q : target.Quantities) {
        const auto i = static_cast<std::size_t>(q);
        EXPECT_LE(ShareOfTarget(result.Moments[i], target), 1);
        EXPECT_LE(ShareOfTarget(result.Others[0].Moments[i], target), 1);
        worstBefore = std::max({worstBefore, ShareOfTarget(shorter.Moments[i], target),
                                ShareOfTarget(shorter.Others[0].Moments[i], target)});
    }
    EXPECT_GT(worstBefore, 1);
}

// The absolute target of 8 time units binds the average wait alone (its
// queue length's half-width is a fraction of a client) and needs several
// doublings at a mean service of 50, where the relative 1% beside it, were it
// read, would need sixteen times as many runs.
INSTANTIATE_TEST_SUITE_P(Targets, PrecisionStop,
                         testing::Values(StopCase{"Relative", 0.04, std::nullopt},
                                         StopCase{"HalfWidthInTheQuantitysUnits", 0.01, 8.0}),
                         [](const auto& info) { return info.param.name; });

struct LimitCase {
    const char* name;
    std::uint64_t pilot;
    std::uint64_t maxRuns;
};

class PrecisionLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(PrecisionLimit, EndsAtMaxRunsUnmetWhenTheTargetIsOutOfReach)
{
    const TExperimentPlan pilot{TModelParameters{}, 13, 0, GetParam().pilot};
    const TPrecisionTarget target = Target(1e-4, GetParam().maxRuns);
    TPrecisionOutcome outcome;
    const TPartialResult result = ToPrecision(pilot, target, 2, outcome);
    EXPECT_FALSE(outcome.Met);
    EXPECT_EQ(outcome.Runs, GetParam().maxRuns);
    EXPECT_EQ(result.Moments[0].Count(), static_cast<std::int64_t>(GetParam().maxRuns));
    EXPECT_TRUE(result == RunSeededExperiment({TModelParameters{}, 13, 0, GetParam().maxRuns}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrecisionLimit,
                         testing::Values(LimitCase{"PilotIsTheLimit", 50, 50},
                                         LimitCase{"LastStageCutShort", 30, 100},
                                         LimitCase{"DoublingReachesTheLimit", 25, 200}),
                         [](const auto& info) { return info.param.name; });

} // namespace
