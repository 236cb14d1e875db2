#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "theory/theory.hpp"

namespace mm1sim {
namespace {

// lambda = 1, mu = 0.625, two servers, exponential patience of mean 2,
// TAU = 0.5: SimulatedTwoServers of callcentre_reference.py.
TModelParameters TwoImpatientServers()
{
    TModelParameters p(1, 1.6, 1000);
    p.Servers = 2;
    p.Patience = TLaw{};
    p.MeanPatience = 2;
    p.ServiceLevel = 0.5;
    return p;
}

// The steady-state column of M/M/2+M holds Erlang A's figures, counts over
// the window from the accepted arrivals.
TEST(ImpatienceTheory, ErlangAFillsTheSteadyStateColumn)
{
    const TTheory theory = Theory(TwoImpatientServers());
    ASSERT_TRUE(theory.SteadyState.Figures) << theory.SteadyState.Reason;
    const TTheoryFigures& f = *theory.SteadyState.Figures;
    constexpr double abandon = 0.19085978246049232;
    EXPECT_NEAR(f.AbandonedShare.value(), abandon, 1e-9);
    EXPECT_NEAR(f.Abandoned.value(), 1000 * abandon, 1e-6);
    EXPECT_NEAR(f.Served.value(), 1000 * (1 - abandon), 1e-6);
    EXPECT_NEAR(f.AverageWait.value(), 0.30209770444455303, 1e-9);
    EXPECT_NEAR(f.AbandonedWait.value(), 0.7192723414999724, 1e-9);
    EXPECT_NEAR(f.AverageQueueLength.value(), 0.3817195650032391, 1e-9);
    EXPECT_NEAR(f.Utilisation.value(), 0.6473121740321768, 1e-9);
    EXPECT_NEAR(f.ServedWithin.value(), 0.6378624913758917, 1e-9);
    EXPECT_NEAR(f.TimeInSystem.value(), 0.30209770444455303 + 1.6, 1e-9);
    EXPECT_EQ(f.Lost.value(), 0);
    EXPECT_FALSE(theory.FiniteHorizon.Figures);
    EXPECT_FALSE(theory.Approximation.Figures);
}

// Without patience a service level's figure is Erlang C's closed form,
// 1 - P(wait) e^-(C mu - lambda) TAU, and a limited line's comes from the
// same chain with nobody leaving.
TEST(ImpatienceTheory, FirstComeFirstServedStationsHaveTheirFigure)
{
    TModelParameters p(1, 1.6, 1000);
    p.Servers = 2;
    p.ServiceLevel = 0.5;
    // Erlang C at a = 1.6, C = 2: P(wait) = a^2 / 2 / (1 - rho) / (1 + a + a^2 / 2 / (1 - rho)) = 64/90.
    const double expected = 1 - 64.0 / 90 * std::exp(-(1.25 - 1) * 0.5);
    EXPECT_NEAR(Theory(p).SteadyState.Figures->ServedWithin.value(), expected, 1e-12);
    p.Capacity = 1000;
    EXPECT_NEAR(Theory(p).SteadyState.Figures->ServedWithin.value(), expected, 1e-9);
    p.Capacity.reset();
    p.Discipline = TDiscipline::Lcfs;
    EXPECT_FALSE(Theory(p).SteadyState.Figures->ServedWithin);
    p.Discipline = TDiscipline::Fcfs;
    p.ServiceLevel.reset();
    EXPECT_FALSE(Theory(p).SteadyState.Figures->ServedWithin);
}

// Patience of another law, or under lcfs, has no exact figures.
TEST(ImpatienceTheory, OtherPatienceHasNoTheory)
{
    TModelParameters p = TwoImpatientServers();
    p.Patience->Kind = TLawKind::Deterministic;
    EXPECT_FALSE(Theory(p).SteadyState.Figures);
    p = TwoImpatientServers();
    p.Discipline = TDiscipline::Lcfs;
    EXPECT_FALSE(Theory(p).SteadyState.Figures);
}

} // namespace
} // namespace mm1sim
