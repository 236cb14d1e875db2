#include <cstdint>

#include <gtest/gtest.h>

#include "bench/lindley.hpp"
#include "experiment/seeded_experiment.hpp"

using namespace mm1sim;

namespace {

struct LindleyCase {
    const char* name;
    TModelParameters parameters;
    std::uint64_t seed;
    std::uint64_t runs;
};

class LindleyYardstick : public testing::TestWithParam<LindleyCase> {};

// The yardstick is only a fair one if it computes what the model computes: the
// same draws in the same order, so the same results to the last bit.
TEST_P(LindleyYardstick, GivesTheModelsRunsBitForBit)
{
    const LindleyCase& c = GetParam();
    const std::atomic<bool> stop{false};
    TLindley lindley;
    for (std::uint64_t run = 0; run < c.runs; ++run) {
        SCOPED_TRACE(run);
        TRunRecord model;
        ASSERT_TRUE(RunSeeded(c.parameters, c.seed, run, stop, model));
        const TRunRecord yardstick = lindley.Run(c.parameters, c.seed, run);
        EXPECT_EQ(yardstick.Run, run);
        EXPECT_EQ(yardstick.Events, model.Events);
        EXPECT_EQ(yardstick.Result.Served, model.Result.Served);
        EXPECT_EQ(yardstick.Result.AverageWait, model.Result.AverageWait);
        EXPECT_EQ(yardstick.Result.MaxWait, model.Result.MaxWait);
        EXPECT_EQ(yardstick.Result.AverageQueueLength, model.Result.AverageQueueLength);
        EXPECT_EQ(yardstick.Result.MaxQueue, model.Result.MaxQueue);
        EXPECT_EQ(yardstick.Result.TimeInSystem, model.Result.TimeInSystem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loads, LindleyYardstick,
    testing::Values(LindleyCase{"Designed", {}, 1, 300},
                    LindleyCase{"NearlyFull", {60, 59, 100'000}, 7, 40},
                    LindleyCase{"Overloaded", {60, 90, 28'800}, 3, 60},
                    LindleyCase{"ShortHorizon", {2, 1, 500}, 99, 500},
                    LindleyCase{"HorizonBeforeTheSecondArrival", {60, 45, 1e-3}, 5, 200}),
    [](const auto& info) { return info.param.name; });

TEST(LindleyYardstick, AddsUpItsRunsAsTheSeededExperimentDoes)
{
    const TExperimentPlan plan{{}, 42, 1000, 200};
    EXPECT_EQ(TLindley().Experiment(plan), RunSeededExperiment(plan));
}

// The draws alone: a gap and a service for every client who arrives by the
// horizon, the client at the horizon itself included, and each run on its own
// streams.
TEST(DrawsOnlyYardstick, DrawsWhatARunDraws)
{
    TModelParameters deterministic{60, 45, 600};
    deterministic.Interarrival = deterministic.Service = TLaw{TLawKind::Deterministic, 0, nullptr, ""};
    // Clients at 0, 60, .., 600: the last gap ends at 660, and 11 services.
    EXPECT_EQ(DrawsOnly(deterministic, 1, 0, 1), 660.0 + 11 * 45.0);
    const TModelParameters designed;
    const double each = DrawsOnly(designed, 5, 10, 1) + DrawsOnly(designed, 5, 11, 1);
    EXPECT_EQ(DrawsOnly(designed, 5, 10, 2), each);
    EXPECT_NE(DrawsOnly(designed, 5, 10, 1), DrawsOnly(designed, 5, 11, 1));
}

} // namespace
