#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "theory/erlang_c.hpp"
#include "theory/priority_classes.hpp"
#include "theory/processor_sharing.hpp"
#include "theory/theory.hpp"

namespace mm1sim {
namespace {

// Rate, mean, E[S^2] of exponential, deterministic and gamma services.
TPriorityClass Exponential(double rate, double mean) { return {rate, mean, 2 * mean * mean}; }
TPriorityClass Deterministic(double rate, double mean) { return {rate, mean, mean * mean}; }
TPriorityClass Gamma(double rate, double mean, double shape) { return {rate, mean, mean * mean * (1 + 1 / shape)}; }

struct TPriorityCase {
    std::string Name;
    std::vector<TPriorityClass> Classes;
    // From discipline_reference.py, by the mean value argument rather than the
    // closed forms.
    std::vector<double> NonPreemptive;
    std::vector<double> PreemptiveResume;
};

class PriorityClasses : public testing::TestWithParam<TPriorityCase> {};

TEST_P(PriorityClasses, MatchTheMeanValueArgument)
{
    const TPriorityCase& c = GetParam();
    const std::vector<std::optional<double>> waits = NonPreemptiveWaits(c.Classes);
    const std::vector<std::optional<double>> times = PreemptiveResumeTimes(c.Classes);
    ASSERT_EQ(waits.size(), c.NonPreemptive.size());
    for (std::size_t k = 0; k < waits.size(); ++k) {
        ASSERT_TRUE(waits[k] && times[k]) << k;
        EXPECT_NEAR(*waits[k], c.NonPreemptive[k], 1e-12 * c.NonPreemptive[k]) << k;
        EXPECT_NEAR(*times[k], c.PreemptiveResume[k], 1e-12 * c.PreemptiveResume[k]) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Published, PriorityClasses,
    testing::Values(
        // The emergency department: urgent every 200 for 30, routine every 100 for 40.
        TPriorityCase{"EmergencyDepartment",
                      {Exponential(1.0 / 200, 30), Exponential(1.0 / 100, 40)},
                      {24.11764705882353, 53.59477124183007},
                      {35.294117647058826, 100.65359477124183}},
        TPriorityCase{"ThreeClassesOfThreeLaws",
                      {Deterministic(1.0 / 50, 5), Gamma(1.0 / 40, 8, 2), Exponential(1.0 / 30, 10)},
                      {5.314814814814815, 7.592592592592593, 18.636363636363637},
                      {5.277777777777778, 11.19047619047619, 32.922077922077925}}),
    [](const auto& info) { return info.param.Name; });

// Classes with one exponential service mean under preemption: the classes
// 1..k alone make an M/M/1 line of their load s_k, whose mean number in
// system s_k / (1 - s_k) is, by Little's law, the sum of their rates times
// their times in system.
TEST(PriorityClassesPreemptive, ClassesUpToEachMakeAnMM1Line)
{
    const std::vector<TPriorityClass> classes{Exponential(0.1, 3), Exponential(0.05, 3), Exponential(0.08, 3)};
    const std::vector<std::optional<double>> times = PreemptiveResumeTimes(classes);
    double load = 0, number = 0;
    for (std::size_t k = 0; k < classes.size(); ++k) {
        load += classes[k].Rate * 3;
        number += classes[k].Rate * times[k].value();
        EXPECT_NEAR(number, load / (1 - load), 1e-12) << k;
    }
}

// Without preemption and with one service law, the order of service moves
// waits between classes but not their mean over all clients: it is the
// Erlang C wait of first come first served (the conservation law), worked
// out by discipline_reference.py's own chain for the designed means on three
// servers.
TEST(PriorityClassesMultiServer, ConserveTheFirstComeFirstServedWait)
{
    const std::vector<double> rates{0.01, 0.015, 0.025};
    const std::vector<std::optional<double>> waits = MultiServerNonPreemptiveWaits(3, 45, rates);
    double total = 0;
    for (std::size_t k = 0; k < rates.size(); ++k)
        total += rates[k] * waits[k].value();
    EXPECT_NEAR(total / 0.05, 34.06542056074766, 1e-9);
    EXPECT_LT(*waits[0], *waits[1]);
    EXPECT_LT(*waits[1], *waits[2]);
    // One server and one class: the M/M/1 wait.
    const std::vector<double> one{1.0 / 60};
    EXPECT_NEAR(MultiServerNonPreemptiveWaits(1, 45, one)[0].value(), 135, 1e-9);
}

// Past full load: under preemption the more urgent classes, which never see
// the rest, keep their steady state; without it the server is never idle
// and no class has one.
TEST(PriorityClassesOverload, KeepsOnlyWhatTheClassesPastFullLoadLeaveAlone)
{
    const std::vector<TPriorityClass> classes{Exponential(0.01, 40), Exponential(0.02, 40)};
    const auto times = PreemptiveResumeTimes(classes);
    EXPECT_TRUE(times[0].has_value());
    EXPECT_FALSE(times[1].has_value());
    const auto waits = NonPreemptiveWaits(classes);
    EXPECT_FALSE(waits[0] || waits[1]);
    const std::vector<double> rates{0.05, 0.05};
    const auto shared = MultiServerNonPreemptiveWaits(3, 45, rates);
    EXPECT_FALSE(shared[0] || shared[1]);
}

struct TSharingCase {
    std::string Name;
    std::int64_t Servers;
    double MeanInterarrival, MeanService;
    bool Exponential;
    // Hand-worked for one server, E[S] / (1 - rho); from
    // discipline_reference.py's chain for several; none past full load or
    // for several servers of another law.
    std::optional<double> Time;
};

class ProcessorSharing : public testing::TestWithParam<TSharingCase> {};

TEST_P(ProcessorSharing, MatchesTheChainOrTheInsensitiveFormula)
{
    const TSharingCase& c = GetParam();
    const std::optional<double> t = ProcessorSharingTime(c.Servers, c.MeanInterarrival, c.MeanService, c.Exponential);
    ASSERT_EQ(t.has_value(), c.Time.has_value());
    if (t) {
        EXPECT_NEAR(*t, *c.Time, 1e-9 * *c.Time);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, ProcessorSharing,
    testing::Values(TSharingCase{"DesignedMeansOneServer", 1, 60, 45, true, 180},
                    TSharingCase{"AnyLawAtOneServer", 1, 60, 45, false, 180},
                    TSharingCase{"TwoServers", 2, 60, 45, true, 52.36363636363637},
                    TSharingCase{"FourServersBusy", 4, 20, 70, true, 173.30055316533497},
                    TSharingCase{"SeveralServersOfAnotherLaw", 2, 60, 45, false, std::nullopt},
                    TSharingCase{"FullLoad", 1, 45, 45, true, std::nullopt}),
    [](const auto& info) { return info.param.Name; });

// What the theory of a single station shows under a discipline: its
// steady-state wait and line, worked out by hand, whether the finite-horizon
// figures keep Served and which approximation stands.
struct TDisciplineTheoryCase {
    std::string Name;
    TDiscipline Discipline;
    std::int64_t Servers;
    std::optional<std::int64_t> Capacity;
    TLawKind Service;
    std::optional<double> Wait;
    std::optional<double> Line;
    bool FiniteHorizonServed;
    std::string Approximation;
};

class TheoryOfADiscipline : public testing::TestWithParam<TDisciplineTheoryCase> {};

TEST_P(TheoryOfADiscipline, FollowsWhatTheDisciplineKeeps)
{
    const TDisciplineTheoryCase& c = GetParam();
    // Gaps of mean 2, services of mean 1: a load of 1/2 per server.
    TModelParameters p(2, 1, 1000);
    p.Servers = c.Servers;
    p.Capacity = c.Capacity;
    p.Service.Kind = c.Service;
    if (c.Service == TLawKind::Gamma)
        p.Service.Parameter = 0.5;
    if (c.Servers == 2)
        p.MeanService = 2;
    p.Discipline = c.Discipline;
    const TTheory t = Theory(p);
    ASSERT_EQ(t.SteadyState.Figures.has_value(), c.Wait.has_value()) << t.SteadyState.Reason;
    if (c.Wait) {
        EXPECT_NEAR(t.SteadyState.Figures->AverageWait.value(), *c.Wait, 1e-12);
        EXPECT_NEAR(t.SteadyState.Figures->AverageQueueLength.value(), *c.Line, 1e-12);
    }
    EXPECT_EQ(t.FiniteHorizon.Figures && t.FiniteHorizon.Figures->Served, c.FiniteHorizonServed);
    if (p.Markovian()) {
        ASSERT_TRUE(t.FiniteHorizon.Figures);
        EXPECT_TRUE(t.FiniteHorizon.Figures->Utilisation);
    }
    EXPECT_EQ(t.Approximation.Figures ? t.ApproximationMethod : "", c.Approximation);
}

// M/D/1 at 1/2: Pollaczek-Khinchine 1/2, L_q 1/4; under ps E[S] / (1 -
// rho) - E[S] = 1 and rho^2 / (1 - rho) = 1/2. M/M/1/3 at 1/2: p_n = 8/15,
// 4/15, 2/15, 1/15, L_q = 2/15 + 2 / 15 = 4/15, admitted 1/2 (14/15) = 7/15,
// W_q = 4/7, under ps too (the same chain). M/G/2 (gamma, CV 1/2): no exact
// figures; Allen-Cunneen is fcfs's, which lcfs and siro share in the mean
// and ps does not.
INSTANTIATE_TEST_SUITE_P(
    HandWorked, TheoryOfADiscipline,
    testing::Values(
        TDisciplineTheoryCase{"LcfsMD1IsPollaczekKhinchine", TDiscipline::Lcfs, 1, std::nullopt,
                              TLawKind::Deterministic, 0.5, 0.25, false, ""},
        TDisciplineTheoryCase{"PsMD1IsInsensitive", TDiscipline::Ps, 1, std::nullopt, TLawKind::Deterministic, 1,
                              0.5, false, ""},
        TDisciplineTheoryCase{"SiroMM13KeepsEveryFigure", TDiscipline::Siro, 1, 3, TLawKind::Exponential, 4.0 / 7,
                              4.0 / 15, true, ""},
        TDisciplineTheoryCase{"PsMM13LeavesOutServedOverTheWindow", TDiscipline::Ps, 1, 3, TLawKind::Exponential,
                              4.0 / 7, 4.0 / 15, false, ""},
        TDisciplineTheoryCase{"SiroMG2KeepsAllenCunneen", TDiscipline::Siro, 2, std::nullopt, TLawKind::Gamma,
                              std::nullopt, std::nullopt, false, "Allen-Cunneen"},
        TDisciplineTheoryCase{"PsMG2HasNoFigures", TDiscipline::Ps, 2, std::nullopt, TLawKind::Gamma, std::nullopt,
                              std::nullopt, false, ""}),
    [](const auto& info) { return info.param.Name; });

} // namespace
} // namespace mm1sim
