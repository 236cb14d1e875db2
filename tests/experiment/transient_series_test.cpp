#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "experiment/transient_series.hpp"
#include "support/models.hpp"

namespace mm1sim {
namespace {

// Run `runs` runs of `p` with the grid and the series of their sums.
TTransientSeries SeriesOf(const TModelParameters& p, std::uint64_t seed, std::uint64_t runs, double confidence)
{
    TExperimentPlan plan(p, seed, 0, runs);
    plan.Grid = true;
    return MakeTransientSeries(RunSeededExperiment(plan), confidence);
}

TModelParameters Deterministic(TModelParameters p)
{
    p.Interarrival = Law(TLawKind::Deterministic);
    p.Service = Law(TLawKind::Deterministic);
    return p;
}

// The band against a separate computation from each run's own grid: a
// two-pass mean and sample deviation in double, and t from a closed form
// (one degree of freedom: Cauchy, tan; two: (2q − 1)/√(2q(1 − q))) or a
// value integrated apart from Student's density.
struct TBandCase {
    const char* name;
    TModelParameters model;
    std::uint64_t runs;
    double confidence;
    double t;
};

class TransientSeriesBand : public testing::TestWithParam<TBandCase> {};

TEST_P(TransientSeriesBand, MatchesTheRunsGridsWorkedApart)
{
    const TBandCase& c = GetParam();
    const std::uint64_t seed = 41;
    const TTransientSeries series = SeriesOf(c.model, seed, c.runs, c.confidence);
    TExperimentPlan plan(c.model, seed, 0, c.runs);
    plan.Grid = true;
    std::vector<TStateGrid> grids;
    const std::atomic<bool> stop{false};
    for (std::uint64_t run = 0; run < c.runs; ++run) {
        TRunRecord record;
        ASSERT_TRUE(RunPlanned(plan, run, stop, record));
        grids.push_back(record.Grid);
    }
    ASSERT_TRUE(series.Waiting.HalfWidth && series.Busy.HalfWidth);
    for (const std::size_t j : {std::size_t{0}, std::size_t{37}, std::size_t{120}, GridPoints - 1}) {
        const auto check = [&](auto state, const TGridBand& band, const char* what) {
            double mean = 0, squares = 0;
            for (const TStateGrid& g : grids)
                mean += static_cast<double>((g.*state)[j]);
            mean /= static_cast<double>(c.runs);
            for (const TStateGrid& g : grids)
                squares += std::pow(static_cast<double>((g.*state)[j]) - mean, 2);
            const double half = c.t * std::sqrt(squares / static_cast<double>(c.runs - 1) / static_cast<double>(c.runs));
            EXPECT_NEAR(band.Mean[j], mean, 1e-12 * mean) << what << " at " << j;
            EXPECT_NEAR((*band.HalfWidth)[j], half, 1e-9 * half) << what << " at " << j;
        };
        check(&TStateGrid::Waiting, series.Waiting, "waiting");
        check(&TStateGrid::Busy, series.Busy, "busy");
    }
    // Somewhere the runs differ, or the check above proves little.
    EXPECT_GT(*std::max_element(series.Waiting.HalfWidth->begin(), series.Waiting.HalfWidth->end()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransientSeriesBand,
    testing::Values(TBandCase{"TwoRunsOfMM1", FamilyModel(60, 45, 28800), 2, 0.95,
                              std::tan(std::numbers::pi * 0.475)},
                    TBandCase{"ThreeRunsOfMM2AfterAWarmUp", FamilyModel(60, 90, 10000, 2, std::nullopt, 2000), 3,
                              0.9, 0.9 / std::sqrt(2 * 0.95 * 0.05)},
                    TBandCase{"TwentyRunsOfMM3WithCapacity", FamilyModel(30, 80, 5000, 3, 6), 20, 0.95,
                              2.093024054408}),
    [](const auto& info) { return info.param.name; });

// D/D/1 with a gap of 60 and a service of 90 runs the same every time: at a
// time t met by no event, floor(t/60) + 1 clients have come and
// floor(t/90) + 1 have begun service, one server always busy. The grid's
// times step by 100 from the run's start, the warm-up included.
struct THandCase {
    const char* name;
    double warmUp, horizon;
};

class TransientSeriesByHand : public testing::TestWithParam<THandCase> {};

TEST_P(TransientSeriesByHand, HoldsTheWorkedStates)
{
    const THandCase& c = GetParam();
    const TTransientSeries series =
        SeriesOf(Deterministic(FamilyModel(60, 90, c.horizon, 1, std::nullopt, c.warmUp)), 3, 3, 0.95);
    const struct {
        std::size_t j;
        double time, waiting;
    } worked[] = {{0, 100, 0}, {1, 200, 1}, {9, 1000, 5}, {199, 20000, 111}};
    for (const auto& w : worked) {
        EXPECT_EQ(series.Time[w.j], w.time);
        EXPECT_EQ(series.Waiting.Mean[w.j], w.waiting) << "at " << w.time;
        EXPECT_EQ((*series.Waiting.HalfWidth)[w.j], 0) << "at " << w.time;
        EXPECT_EQ(series.Busy.Mean[w.j], 1) << "at " << w.time;
        EXPECT_EQ((*series.Busy.HalfWidth)[w.j], 0) << "at " << w.time;
    }
    // Theory has no transient curve for deterministic laws.
    EXPECT_FALSE(series.WaitingExact);
    EXPECT_FALSE(series.BusyExact);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransientSeriesByHand,
                         testing::Values(THandCase{"FromTheStart", 0, 20000}, THandCase{"AfterAWarmUp", 1000, 19000}),
                         [](const auto& info) { return info.param.name; });

TEST(TransientSeries, ASingleRunHasNoHalfWidths)
{
    const TTransientSeries series = SeriesOf(FamilyModel(60, 45, 28800), 7, 1, 0.95);
    EXPECT_FALSE(series.Waiting.HalfWidth);
    EXPECT_FALSE(series.Busy.HalfWidth);
    EXPECT_TRUE(series.WaitingExact);
}

// Long after an empty start the exact curves reach the steady state: L_q and
// the busy servers λ/μ (Erlang C: M/M/1 L_q = ρ²/(1 − ρ) = 2.25; M/M/2 with
// λ = 1/60, μ = 1/90, L_q = 27/14 and 1.5 servers busy).
struct TExactCase {
    const char* name;
    TModelParameters model;
    double waiting, busy;
};

class TransientSeriesExact : public testing::TestWithParam<TExactCase> {};

TEST_P(TransientSeriesExact, ReachesTheSteadyState)
{
    const TExactCase& c = GetParam();
    const TTransientSeries series = SeriesOf(c.model, 1, 2, 0.95);
    ASSERT_TRUE(series.WaitingExact && series.BusyExact);
    EXPECT_NEAR(series.WaitingExact->back(), c.waiting, 1e-8);
    EXPECT_NEAR(series.BusyExact->back(), c.busy, 1e-8);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransientSeriesExact,
                         testing::Values(TExactCase{"MM1", FamilyModel(60, 45, 400000), 2.25, 0.75},
                                         TExactCase{"MM2", FamilyModel(60, 90, 400000, 2), 27.0 / 14, 1.5}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace mm1sim
