// Long seeded runs of a single station under each discipline other than
// fcfs, held to steady-state figures worked out by hand. Release builds
// only, beside the family's checks.

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "experiment/seeded_experiment.hpp"
#include "experiment/summary.hpp"
#include "theory/theory.hpp"

using namespace mm1sim;

namespace {

// At 99.9% a sound engine misses one interval in a thousand; the seed is
// fixed, so each check passes or fails the same way every time.
constexpr double Confidence = 0.999;

struct TDisciplineCase {
    std::string Name;
    TDiscipline Discipline;
    std::int64_t Servers;
    double MeanInterarrival;
    double MeanService;
    TLawKind Service;
    // By hand: the mean wait (under ps the time beyond the client's own
    // service) and the time-average line.
    double Wait;
    double Line;
};

TLaw LawOf(TLawKind kind)
{
    TLaw law;
    law.Kind = kind;
    return law;
}

TModelParameters ModelOf(const TDisciplineCase& c)
{
    TModelParameters p(c.MeanInterarrival, c.MeanService, 100000);
    p.Servers = c.Servers;
    p.Service = LawOf(c.Service);
    p.WarmUp = 1000;
    p.Discipline = c.Discipline;
    return p;
}

::testing::AssertionResult Contains(const TSummary& s, double value)
{
    const TInterval i = s.MeanInterval.value();
    if (i.Lower <= value && value <= i.Upper)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << value << " outside [" << i.Lower << ", " << i.Upper << "] (mean "
                                         << s.Mean << ")";
}

class DisciplineAgainstTheory : public testing::TestWithParam<TDisciplineCase> {};

// Forty runs of 100000 after a warm-up of 1000: the mean wait, the line and
// the utilisation within their 99.9% intervals of the hand-worked figures,
// which the program's theory gives too.
TEST_P(DisciplineAgainstTheory, LongRunsMeetTheHandWorkedFigures)
{
    const TDisciplineCase& c = GetParam();
    const TModelParameters p = ModelOf(c);
    const TPartialResult result = RunSeededExperiment({p, 2024, 0, 40});
    const auto summary = [&result](TQuantity q) {
        return Summarize(result.Moments[static_cast<std::size_t>(q)], Confidence);
    };
    EXPECT_TRUE(Contains(summary(TQuantity::AverageWait), c.Wait));
    // Whatever the order of service, a client's time is its wait and its own
    // service; under sharing the wait is defined so.
    EXPECT_TRUE(Contains(summary(TQuantity::TimeInSystem), c.Wait + c.MeanService));
    EXPECT_TRUE(Contains(summary(TQuantity::AverageQueueLength), c.Line));
    EXPECT_TRUE(Contains(summary(TQuantity::Utilisation), c.MeanService / (c.MeanInterarrival * c.Servers)));
    const TTheory theory = Theory(p);
    ASSERT_TRUE(theory.SteadyState.Figures) << theory.SteadyState.Reason;
    EXPECT_NEAR(theory.SteadyState.Figures->AverageWait.value(), c.Wait, 1e-12);
    EXPECT_NEAR(theory.SteadyState.Figures->AverageQueueLength.value(), c.Line, 1e-12);
}

// M/M/1 at load 1/2: W_q = rho / (mu - lambda) = 0.5 / 0.5 = 1, L_q = 1/2.
// M/M/2 with lambda = mu = 1: p0 = 1/3, L_q = p0 a^2 rho / (2 (1 - rho)^2)
// = 1/3, W_q = 1/3. M/D/1 at 1/2: Pollaczek-Khinchine rho S / (2 (1 - rho))
// = 1/2, L_q = 1/4. lcfs and siro keep fcfs's number in system, so its
// means; ps keeps it too with exponential services, and at M/D/1 it is
// insensitive: the time E[S] / (1 - rho) = 2, a wait beyond the service of
// 1, a line E[max(n - 1, 0)] = rho^2 / (1 - rho) = 1/2.
INSTANTIATE_TEST_SUITE_P(
    HandWorked, DisciplineAgainstTheory,
    testing::Values(
        TDisciplineCase{"LcfsMM1", TDiscipline::Lcfs, 1, 2, 1, TLawKind::Exponential, 1, 0.5},
        TDisciplineCase{"SiroMM1", TDiscipline::Siro, 1, 2, 1, TLawKind::Exponential, 1, 0.5},
        TDisciplineCase{"PsMM1", TDiscipline::Ps, 1, 2, 1, TLawKind::Exponential, 1, 0.5},
        TDisciplineCase{"LcfsMM2", TDiscipline::Lcfs, 2, 1, 1, TLawKind::Exponential, 1.0 / 3, 1.0 / 3},
        TDisciplineCase{"SiroMM2", TDiscipline::Siro, 2, 1, 1, TLawKind::Exponential, 1.0 / 3, 1.0 / 3},
        TDisciplineCase{"PsMM2", TDiscipline::Ps, 2, 1, 1, TLawKind::Exponential, 1.0 / 3, 1.0 / 3},
        TDisciplineCase{"LcfsMD1Conserves", TDiscipline::Lcfs, 1, 2, 1, TLawKind::Deterministic, 0.5, 0.25},
        TDisciplineCase{"SiroMD1Conserves", TDiscipline::Siro, 1, 2, 1, TLawKind::Deterministic, 0.5, 0.25},
        TDisciplineCase{"PsMD1IsInsensitive", TDiscipline::Ps, 1, 2, 1, TLawKind::Deterministic, 1, 0.5}),
    [](const auto& info) { return info.param.Name; });

} // namespace
