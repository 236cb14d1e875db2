// Long seeded simulations of the model family held to figures worked out
// apart from the program. Built in release builds only: each case simulates
// some ten million events.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "experiment/seeded_experiment.hpp"
#include "experiment/summary.hpp"
#include "theory/theory.hpp"
#include "support/models.hpp"

using namespace mm1sim;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Deterministic seeds make every check pass or fail the same way each time;
// at 99.9% a sound engine misses one interval in a thousand.
constexpr double Confidence = 0.999;

using TSummaries = std::array<TSummary, QuantityCount>;

TSummaries Simulate(const TModelParameters& p, std::uint64_t runs, std::uint64_t seed)
{
    const TPartialResult result = RunSeededExperiment({p, seed, 0, runs});
    TSummaries s{};
    for (std::size_t q = 0; q < QuantityCount; ++q)
        s[q] = Summarize(result.Moments[q], Confidence);
    return s;
}

const TSummary& Of(const TSummaries& s, TQuantity q) { return s[static_cast<std::size_t>(q)]; }

::testing::AssertionResult Contains(const TSummary& s, double value, double scale = 1)
{
    const TInterval i = s.MeanInterval.value();
    if (i.Lower / scale <= value && value <= i.Upper / scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << value << " outside [" << i.Lower / scale << ", " << i.Upper / scale
                                         << "] (mean " << s.Mean / scale << ")";
}

// Exponential gaps of mean 60 and the given service, servers and line.
TModelParameters Model(double meanService, std::int64_t servers, std::optional<std::int64_t> capacity, TLaw service,
                       double warmUp, double horizon)
{
    TModelParameters p = FamilyModel(60, meanService, horizon, servers, capacity, warmUp);
    p.Service = std::move(service);
    return p;
}

// Exact steady state; a NaN loss stands for a line without a limit.
struct SteadyCase {
    const char* name;
    TModelParameters p;
    std::uint64_t runs;
    double wait;
    double line;
    double utilisation;
    double loss;
};

class FamilySteadyState : public testing::TestWithParam<SteadyCase> {};

// Runs of 2e6 time units after a warm-up of 20000: the transient from empty
// has died out long before the window opens, and the clients still waiting
// at its end leave out waits of the order of W_q / 2e6 of the total, far
// inside the intervals.
TEST_P(FamilySteadyState, HoldsTheExactFiguresInsideTheIntervals)
{
    const SteadyCase& c = GetParam();
    const TSummaries s = Simulate(c.p, c.runs, 20260301);
    EXPECT_TRUE(Contains(Of(s, TQuantity::AverageWait), c.wait));
    // Each client's service is its own whatever it waited: W = W_q + E[S].
    EXPECT_TRUE(Contains(Of(s, TQuantity::TimeInSystem), c.wait + c.p.MeanService));
    EXPECT_TRUE(Contains(Of(s, TQuantity::AverageQueueLength), c.line));
    EXPECT_TRUE(Contains(Of(s, TQuantity::Utilisation), c.utilisation));
    if (std::isnan(c.loss)) {
        EXPECT_EQ(Of(s, TQuantity::Lost).Mean, 0);
    } else {
        // Poisson arrivals see the time-average state: lost / arrivals, with
        // lambda * horizon arrivals in the window on average.
        EXPECT_TRUE(Contains(Of(s, TQuantity::Lost), c.loss, c.p.Horizon / c.p.MeanInterarrival));
    }
}

// Figures printed by family_reference.py (exact fractions: Erlang C,
// Pollaczek-Khinchine, and the chain on (number in system, phase) for
// M/E3/1/8, whose steady state the program's theory does not give).
INSTANTIATE_TEST_SUITE_P(
    Models, FamilySteadyState,
    testing::Values(SteadyCase{"MM2", Model(90, 2, std::nullopt, {}, 20000, 2e6), 200, 115.71428571428571,
                               1.9285714285714286, 0.75, NaN},
                    SteadyCase{"MD1", Model(45, 1, std::nullopt, Law(TLawKind::Deterministic), 20000, 2e6), 200,
                               67.5, 1.125, 0.75, NaN},
                    SteadyCase{"ME3_1_8", Model(45, 1, 8, Law(TLawKind::Erlang, 3), 20000, 2e6), 200,
                               75.36011007359693, 1.2426019006365052, 0.7419984587872009,
                               0.010668721617065459}),
    [](const auto& info) { return info.param.name; });

// Allen-Cunneen is an approximation, so the simulation is only asked to lie
// within 15% of it; the utilisation is exact for any laws, C rho.
TEST(FamilyApproximation, LognormalServiceOnTwoServersLiesNearAllenCunneen)
{
    const TModelParameters p = Model(90, 2, std::nullopt, Law(TLawKind::Lognormal, 1), 20000, 2e6);
    const TTheory theory = Theory(p);
    ASSERT_EQ(theory.ApproximationMethod, "Allen-Cunneen");
    ASSERT_TRUE(theory.Approximation.Figures) << theory.Approximation.Reason;
    const TSummaries s = Simulate(p, 200, 20260302);
    const double wait = theory.Approximation.Figures->AverageWait.value();
    const double line = theory.Approximation.Figures->AverageQueueLength.value();
    EXPECT_NEAR(Of(s, TQuantity::AverageWait).Mean, wait, 0.15 * wait);
    EXPECT_NEAR(Of(s, TQuantity::AverageQueueLength).Mean, line, 0.15 * line);
    EXPECT_TRUE(Contains(Of(s, TQuantity::Utilisation), 0.75));
}

// Offsets of a run against the finite-horizon expectations, printed by
// family_reference.py: a run handles the first event past the horizon in
// full, which starts one more service with chance `servedExtra`, and its
// queue length leaves out the waits so far of the clients still waiting at
// the horizon, `lineDeficit` on average (that extra event adds back a small
// part of it when it is a departure).
struct HorizonCase {
    const char* name;
    TModelParameters p;
    double servedExtra;
    double lineDeficit;
};

class FamilyFiniteHorizon : public testing::TestWithParam<HorizonCase> {};

TEST_P(FamilyFiniteHorizon, HoldsTheExactExpectationsFromEmptyInsideTheIntervals)
{
    const HorizonCase& c = GetParam();
    const TTheory theory = Theory(c.p);
    ASSERT_TRUE(theory.FiniteHorizon.Figures) << theory.FiniteHorizon.Reason;
    const TTheoryFigures& f = *theory.FiniteHorizon.Figures;
    const TSummaries s = Simulate(c.p, 20000, 20260303);
    EXPECT_TRUE(Contains(Of(s, TQuantity::Served), f.Served.value() + c.servedExtra));
    EXPECT_TRUE(Contains(Of(s, TQuantity::Utilisation), f.Utilisation.value()));
    EXPECT_TRUE(Contains(Of(s, TQuantity::Lost), f.Lost.value()));
    const TInterval line = Of(s, TQuantity::AverageQueueLength).MeanInterval.value();
    const double expected = f.AverageQueueLength.value();
    EXPECT_LE(line.Lower, expected) << line.Upper;
    EXPECT_GE(line.Upper, expected - c.lineDeficit) << line.Lower;
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyFiniteHorizon,
                         testing::Values(HorizonCase{"MM2", Model(90, 2, std::nullopt, {}, 0, 28800),
                                                     0.5469387755102041, 0.012053571428571429},
                                         HorizonCase{"MM2_5", Model(90, 2, 5, {}, 0, 28800), 0.5406855141356017,
                                                     0.0015663309982486865}),
                         [](const auto& info) { return info.param.name; });

// The designed model from empty sits below its steady state (W_q = 135,
// L_q = 2.25); a warm-up of 20000 brings the window close enough that the
// intervals of the same runs hold it. The warmed queue length still leaves
// out about 0.014 (lambda E[W_q^2] / 2 over the horizon) for the clients
// waiting at the end, well inside the interval.
TEST(FamilyWarmUp, BringsTheDesignedModelToItsSteadyState)
{
    TModelParameters warmed;
    warmed.WarmUp = 20000;
    const TSummaries cold = Simulate(TModelParameters{}, 4000, 20260304);
    const TSummaries warm = Simulate(warmed, 4000, 20260304);
    EXPECT_TRUE(Contains(Of(warm, TQuantity::AverageWait), 135));
    EXPECT_TRUE(Contains(Of(warm, TQuantity::AverageQueueLength), 2.25));
    EXPECT_TRUE(Contains(Of(warm, TQuantity::Utilisation), 0.75));
    EXPECT_LT(Of(cold, TQuantity::AverageWait).MeanInterval->Upper, 135);
    EXPECT_LT(Of(cold, TQuantity::AverageQueueLength).MeanInterval->Upper, 2.25);
    EXPECT_NEAR(Of(cold, TQuantity::AverageWait).Mean, 129, 3);
}

} // namespace
