/*
 * Checks the closed steady-state formulas and the finite-horizon computation of a single-server
 * line that starts with one client in service at time 0. The finite-horizon figures are held
 * against independent references: the leading terms for a tiny horizon, a numerical integration of
 * the forward equations, the steady state for a long horizon, and a simulation client by client.
 * The remaining tests separate the kinds of refusal, an exception for bad arguments and an empty
 * result for an unstable load or too much work, and check that the reported truncated mass bounds
 * the error.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include <boost/numeric/odeint.hpp>
#include <gtest/gtest.h>

#include "experiment/theory.hpp"

using namespace mm1sim;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The parameters hold mean times while the formulas use rates. The load is Lambda / Mu, that is
// MeanService / MeanInterarrival.
double Lambda(const TModelParameters& p) { return 1 / p.MeanInterarrival; }
double Mu(const TModelParameters& p) { return 1 / p.MeanService; }

// An empty expectation stands for a load of one or more, where the line has no steady state. Such
// parameters are still valid and must not throw.
struct SteadyCase {
    const char* name;
    TModelParameters p;
    std::optional<TSteadyStateTheory> expected;
};

class SteadyStateFigures : public testing::TestWithParam<SteadyCase> {};

TEST_P(SteadyStateFigures, MatchTheFormulas)
{
    const SteadyCase& c = GetParam();
    const std::optional<TSteadyStateTheory> theory = SteadyState(c.p);
    ASSERT_EQ(theory.has_value(), c.expected.has_value());
    if (!c.expected)
        return;
    // The tolerances are relative, so each expected figure must be above zero.
    EXPECT_NEAR(theory->Served, c.expected->Served, 1e-12 * c.expected->Served);
    EXPECT_NEAR(theory->AverageWait, c.expected->AverageWait, 1e-12 * c.expected->AverageWait);
    EXPECT_NEAR(theory->AverageQueueLength, c.expected->AverageQueueLength,
                1e-12 * c.expected->AverageQueueLength);
}

// The parameters are mean interarrival time, mean service time and horizon. For {10, 9, 100} the
// load is 0.9, so 100 / 10 = 10 are served, the wait is 9 · 0.9 / 0.1 = 81 and the line is 81 / 10
// = 8.1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SteadyStateFigures,
    testing::Values(SteadyCase{"Designed", {}, TSteadyStateTheory{480, 135, 2.25}},
                    SteadyCase{"HalfLoad", {10, 5, 1000}, TSteadyStateTheory{100, 5, 0.5}},
                    SteadyCase{"NinetyPercent", {10, 9, 100}, TSteadyStateTheory{10, 81, 8.1}},
                    SteadyCase{"LoadOne", {45, 45, 28800}, std::nullopt},
                    SteadyCase{"LoadOneAndAHalf", {40, 60, 28800}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct BadParametersCase {
    const char* name;
    TModelParameters p;
};

class BadParameters : public testing::TestWithParam<BadParametersCase> {};

// Both functions must reject the same parameters, so that neither turns a NaN or a negative mean
// into a figure.
TEST_P(BadParameters, AreRefusedByBoth)
{
    EXPECT_THROW(SteadyState(GetParam().p), std::invalid_argument);
    EXPECT_THROW(FiniteHorizon(GetParam().p), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadParameters,
                         testing::Values(BadParametersCase{"ZeroInterarrival", {0, 45, 28800}},
                                         BadParametersCase{"NegativeService", {60, -45, 28800}},
                                         BadParametersCase{"ZeroHorizon", {60, 45, 0}},
                                         BadParametersCase{"NegativeHorizon", {60, 45, -1}},
                                         BadParametersCase{"NaNInterarrival", {NaN, 45, 28800}},
                                         BadParametersCase{"NaNService", {60, NaN, 28800}},
                                         BadParametersCase{"InfiniteService", {60, Inf, 28800}},
                                         BadParametersCase{"InfiniteHorizon", {60, 45, Inf}}),
                         [](const auto& info) { return info.param.name; });

// The parameters are left at their defaults in all cases but the last, so the tolerance or the
// work limit alone must cause the refusal.
struct BadLimitsCase {
    const char* name;
    TModelParameters p;
    double tolerance;
    double maxWork;
};

class BadLimits : public testing::TestWithParam<BadLimitsCase> {};

TEST_P(BadLimits, AreRefused)
{
    const BadLimitsCase& c = GetParam();
    EXPECT_THROW(FiniteHorizon(c.p, c.tolerance, c.maxWork), std::invalid_argument);
}

// A tolerance of 2e-3 is refused, but 1e-3 itself is accepted, as the truncation cases further
// down rely on it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadLimits,
    testing::Values(BadLimitsCase{"ZeroTolerance", {}, 0, 4e9},
                    BadLimitsCase{"NegativeTolerance", {}, -1e-12, 4e9},
                    BadLimitsCase{"ToleranceAboveOnePerMille", {}, 2e-3, 4e9},
                    BadLimitsCase{"NaNTolerance", {}, NaN, 4e9},
                    BadLimitsCase{"ZeroWork", {}, 1e-12, 0},
                    BadLimitsCase{"NaNWork", {}, 1e-12, NaN},
                    BadLimitsCase{"InfiniteWork", {}, 1e-12, Inf},
                    // Positive and finite, but the horizon times the event
                    // rate is zero in double.
                    BadLimitsCase{"HorizonUnderflows",
                                  {60, 45, std::numeric_limits<double>::denorm_min()}, 1e-12, 4e9}),
    [](const auto& info) { return info.param.name; });

struct WorkCase {
    const char* name;
    TModelParameters p;
    double maxWork;
};

class TooMuchWork : public testing::TestWithParam<WorkCase> {};

// Running out of the work limit is not an error of the caller's arguments: the result is empty and
// nothing is thrown.
TEST_P(TooMuchWork, GivesNothing)
{
    const WorkCase& c = GetParam();
    EXPECT_FALSE(FiniteHorizon(c.p, 1e-12, c.maxWork).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TooMuchWork,
    testing::Values(WorkCase{"FewerThanTheEvents", {}, 1},
                    // Enough for the events, but not for the states they spread over.
                    WorkCase{"FewerThanStatesTimesSteps", {}, 2000},
                    WorkCase{"HorizonOfTenThousandYears", {60, 45, 3.2e11}, 4e9}),
    [](const auto& info) { return info.param.name; });

struct HorizonCase {
    const char* name;
    TModelParameters p;
};

// As T -> 0 a service start after time 0 needs two jumps (up then down, or down
// then up), each order with probability lambda mu T^2 / 2; and one waits once
// an arrival comes at s, for T - s. So E[Served] = 1 + lambda mu T^2 + O(T^3)
// and the average number waiting is lambda T / 2 + O(T^2).
class TinyHorizon : public testing::TestWithParam<HorizonCase> {};

TEST_P(TinyHorizon, FollowsTheLeadingTerms)
{
    const TModelParameters& p = GetParam().p;
    // An empty result makes value() throw, which fails the test. The default work limit must
    // therefore suffice for the case.
    const TFiniteHorizonTheory theory = FiniteHorizon(p).value();
    // The next terms are smaller by a factor of order T (lambda + mu) = 1e-4.
    const double relative = 1e-3;
    const double starts = Lambda(p) * Mu(p) * p.Horizon * p.Horizon;
    // The client present at time 0 counts as served, so 1 is taken off to leave the small term. At
    // half load that term is 0.5 · 1 · (6.67e-5)² = 2.2e-9, still far above the rounding of a
    // double near 1.
    EXPECT_NEAR(theory.Served - 1, starts, relative * starts);
    const double waiting = Lambda(p) * p.Horizon / 2;
    EXPECT_NEAR(theory.AverageQueueLength, waiting, relative * waiting);
}

// Each horizon is 1e-4 divided by the sum of the two rates, which keeps the neglected terms
// equally small in every case. For means 2 and 1 the rates add up to 1.5.
INSTANTIATE_TEST_SUITE_P(Cases, TinyHorizon,
                         testing::Values(HorizonCase{"DesignedMeans", {60, 45, 1e-4 / (1. / 60 + 1. / 45)}},
                                         HorizonCase{"HalfLoad", {2, 1, 1e-4 / 1.5}},
                                         HorizonCase{"Overloaded", {1, 2, 1e-4 / 1.5}}),
                         [](const auto& info) { return info.param.name; });

// The forward equations of N on 0..cap, the expected service starts and time
// spent waiting carried along as two more entries, integrated by Boost.Odeint.
// Arrivals stop at cap, which is far beyond what the horizon reaches.
class ForwardEquations {
public:
    // The state vector must have cap + 3 entries: the probabilities of 0 to cap clients, then the
    // expected service starts, then the time spent waiting.
    ForwardEquations(const TModelParameters& p, std::size_t cap)
        : Lambda(1 / p.MeanInterarrival), Mu(1 / p.MeanService), Cap(cap)
    {
    }

    void operator()(const std::vector<double>& x, std::vector<double>& dxdt, double) const
    {
        // An arrival to an empty system starts service at once. The other starts come from
        // departures that leave somebody behind, added in the loop below.
        double starts = Lambda * x[0];
        double waiting = 0;
        for (std::size_t n = 0; n <= Cap; ++n) {
            // The guards at both ends matter: without the one at Cap, x[n + 1] would read the
            // accumulated service starts as if they were a probability.
            const double in = (n > 0 ? Lambda * x[n - 1] : 0) + (n < Cap ? Mu * x[n + 1] : 0);
            // The flows out mirror the flows in: no arrival leaves Cap and no departure leaves 0.
            // Each flow is thus added to one state and taken from another, and the probabilities
            // keep their sum of 1.
            const double out = ((n < Cap ? Lambda : 0) + (n > 0 ? Mu : 0)) * x[n];
            dxdt[n] = in - out;
            // A departure from one client leaves nobody to start, so only states from 2 up count.
            // Of n clients one is in service and n − 1 wait.
            if (n >= 2) {
                starts += Mu * x[n];
                waiting += static_cast<double>(n - 1) * x[n];
            }
        }
        // These two entries are integrals: nothing above reads them back, so they do not influence
        // the probabilities.
        dxdt[Cap + 1] = starts;
        dxdt[Cap + 2] = waiting;
    }

private:
    // Inside the class these two names hide the free functions Lambda and Mu.
    double Lambda;
    double Mu;
    std::size_t Cap;
};

class AgainstForwardEquations : public testing::TestWithParam<HorizonCase> {};

TEST_P(AgainstForwardEquations, AgreesClosely)
{
    namespace odeint = boost::numeric::odeint;
    const TModelParameters& p = GetParam().p;
    // The longest case expects 200 / 8 = 25 arrivals, so reaching 100 clients has a negligible
    // probability. A longer horizon or faster arrivals would need a higher cap.
    const std::size_t cap = 100;
    std::vector<double> x(cap + 3, 0.0);
    // All probability starts on one client, the same start as in the simulation below.
    x[1] = 1;
    using Stepper = odeint::runge_kutta_dopri5<std::vector<double>>;
    // The step size adapts to an absolute and relative error of 1e-13 per step; 1e-3 is only the
    // first step tried. The vector x is advanced in place and holds the state at the horizon
    // afterwards.
    odeint::integrate_adaptive(odeint::make_controlled(1e-13, 1e-13, Stepper()), ForwardEquations(p, cap), x,
                               0.0, p.Horizon, 1e-3);
    // The integral counts starts after time 0 only, so the first client's own start is added. The
    // waiting entry is a total over time and is divided by the horizon to give an average.
    const double served = 1 + x[cap + 1];
    const double waiting = x[cap + 2] / p.Horizon;

    const TFiniteHorizonTheory theory = FiniteHorizon(p).value();
    // The allowance is wider than the integrator's 1e-13 because its errors add up over many
    // steps.
    EXPECT_NEAR(theory.Served, served, 1e-9 * served);
    EXPECT_NEAR(theory.AverageQueueLength, waiting, 1e-9 * waiting);
}

INSTANTIATE_TEST_SUITE_P(Cases, AgainstForwardEquations,
                         testing::Values(HorizonCase{"ShortDesigned", {60, 45, 300}},
                                         HorizonCase{"HalfLoad", {1, 0.5, 20}},
                                         HorizonCase{"Overloaded", {8, 10, 200}}),
                         [](const auto& info) { return info.param.name; });

struct LongHorizonCase {
    const char* name;
    TModelParameters p;
    // Starting from one client, the line takes a while to fill up to its
    // steady state; the shortfall shrinks as 1/T.
    double lineRelative;
};

// The cases need a load below one, since the steady state must exist for value() to succeed.
class LongHorizon : public testing::TestWithParam<LongHorizonCase> {};

TEST_P(LongHorizon, ApproachesTheSteadyState)
{
    const LongHorizonCase& c = GetParam();
    const TFiniteHorizonTheory theory = FiniteHorizon(c.p).value();
    const TSteadyStateTheory steady = SteadyState(c.p).value();
    // Service starts keep pace with arrivals in the long run. For the designed case 478.75 against
    // 480 is a shortfall of about 0.3 percent, within the 1 percent allowed.
    EXPECT_NEAR(theory.Served / c.p.Horizon, Lambda(c.p), 1e-2 * Lambda(c.p));
    EXPECT_NEAR(theory.AverageQueueLength, steady.AverageQueueLength,
                c.lineRelative * steady.AverageQueueLength);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongHorizon,
                         testing::Values(LongHorizonCase{"HalfLoad", {2, 1, 2e4}, 1e-2},
                                         LongHorizonCase{"EightyPercent", {1.25, 1, 2e4}, 2e-2},
                                         // About 478.75 served and 2.18 waiting.
                                         LongHorizonCase{"Designed", {}, 0.1}),
                         [](const auto& info) { return info.param.name; });

// Mean and standard error of the two figures over independent runs, simulated
// client by client: each starts service when it arrives or when the one
// before it leaves, whichever is later, and waits until then.
struct MonteCarlo {
    double Served = 0;
    double ServedError = 0;
    double Line = 0;
    double LineError = 0;
};

// Needs at least two runs, because the standard error divides by runs − 1. One generator serves
// all runs in turn, so the seed and the number of runs together fix the result for a given
// standard library.
MonteCarlo Simulate(const TModelParameters& p, int runs, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::exponential_distribution<double> gap(1 / p.MeanInterarrival);
    std::exponential_distribution<double> service(1 / p.MeanService);
    double servedSum = 0;
    double servedSquares = 0;
    double lineSum = 0;
    double lineSquares = 0;
    for (int run = 0; run < runs; ++run) {
        // The first client arrives at time 0 and finds the server free, so its service starts at
        // once and it is counted as served.
        double arrival = 0;
        double previousDeparture = 0;
        int served = 0;
        double waited = 0; // integral over [0, T] of the number waiting
        while (arrival <= p.Horizon) {
            const double start = std::max(arrival, previousDeparture);
            // A client may arrive within the horizon and start after it. With a horizon of 500, an
            // arrival at 490 and a start at 510, it adds 10 to the waiting time but is not counted
            // as served.
            if (start <= p.Horizon)
                ++served;
            waited += std::min(start, p.Horizon) - arrival;
            // This must follow the computation of start, and service is drawn even for a client
            // who starts too late, because those arriving after it depend on its departure.
            previousDeparture = start + service(random);
            arrival += gap(random);
        }
        // The waits cut off at the horizon add up to the integral of the number waiting, so
        // dividing by the horizon gives the average line.
        const double line = waited / p.Horizon;
        servedSum += served;
        // The cast comes before the product, so the square is formed in double and cannot overflow
        // an int.
        servedSquares += static_cast<double>(served) * served;
        lineSum += line;
        lineSquares += line * line;
    }
    const double n = runs;
    // Standard error of the mean, from the sample variance with divisor n − 1. Values 1 and 3 give
    // sum 4 and squares 10, so (10 − 16 / 2) / 1 / 2 = 1 and the error is 1.
    const auto error = [n](double sum, double squares) {
        return std::sqrt((squares - sum * sum / n) / (n - 1) / n);
    };
    return {servedSum / n, error(servedSum, servedSquares), lineSum / n, error(lineSum, lineSquares)};
}

class AgainstMonteCarlo : public testing::TestWithParam<HorizonCase> {};

TEST_P(AgainstMonteCarlo, AgreesWithinFourStandardErrors)
{
    const TModelParameters& p = GetParam().p;
    const MonteCarlo simulated = Simulate(p, 20000, 20261215);
    const TFiniteHorizonTheory theory = FiniteHorizon(p).value();
    // The allowance comes from the simulation's own spread, so more runs make the test stricter.
    // Four standard errors are rarely exceeded by chance, and the fixed seed keeps the outcome
    // repeatable.
    EXPECT_NEAR(theory.Served, simulated.Served, 4 * simulated.ServedError);
    EXPECT_NEAR(theory.AverageQueueLength, simulated.Line, 4 * simulated.LineError);
}

INSTANTIATE_TEST_SUITE_P(Cases, AgainstMonteCarlo,
                         testing::Values(HorizonCase{"EightyPercent", {10, 8, 500}},
                                         HorizonCase{"Overloaded", {8, 10, 300}}),
                         [](const auto& info) { return info.param.name; });

struct ToleranceCase {
    const char* name;
    TModelParameters p;
    double tolerance;
};

class Truncation : public testing::TestWithParam<ToleranceCase> {};

// The left-out mass is what the figures may lack: a served count short of a
// far tighter one by more than T max(lambda, mu) TruncatedMass would mean the
// mass was under-reported.
TEST_P(Truncation, LeavesOutOnlyWhatItReports)
{
    const ToleranceCase& c = GetParam();
    const TFiniteHorizonTheory loose = FiniteHorizon(c.p, c.tolerance).value();
    // The tight result stands in for the exact one, so a case's tolerance should be well above
    // 1e-15.
    const TFiniteHorizonTheory tight = FiniteHorizon(c.p, 1e-15).value();
    EXPECT_GE(loose.TruncatedMass, 0);
    EXPECT_LT(loose.TruncatedMass, c.tolerance);
    const double rounding = 1e-12 * tight.Served;
    // Services start no faster than the larger rate, so missing probability can cost at most that
    // rate times the horizon times the mass. For {8, 10, 300} this is 300 / 8 = 37.5 times the
    // mass, below 0.0375 at a tolerance of 1e-3.
    const double shortfall =
        c.p.Horizon * std::max(Lambda(c.p), Mu(c.p)) * loose.TruncatedMass;
    // Leaving out probability can only lower the figures, so beyond rounding the loose count must
    // not exceed the tight one.
    EXPECT_LE(loose.Served, tight.Served + rounding);
    EXPECT_GE(loose.Served, tight.Served - shortfall - rounding);
    // Only the upper side is checked for the line, because the bound above rests on the rate of
    // service starts and says nothing about how many wait in the states left out.
    EXPECT_LE(loose.AverageQueueLength, tight.AverageQueueLength * (1 + 1e-12));
}

INSTANTIATE_TEST_SUITE_P(Cases, Truncation,
                         testing::Values(ToleranceCase{"DesignedLoosest", {}, 1e-3},
                                         ToleranceCase{"DesignedMiddling", {}, 1e-8},
                                         ToleranceCase{"DesignedDefault", {}, 1e-12},
                                         ToleranceCase{"OverloadedLoosest", {8, 10, 300}, 1e-3}),
                         [](const auto& info) { return info.param.name; });

} // namespace
