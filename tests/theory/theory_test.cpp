/*
 * Checks Theory and TransientCurve, which give expected figures of a queue with one or more
 * servers, an optional capacity and an optional warm-up. Theory fills three blocks, the exact
 * steady state, the finite horizon and an approximation, and each holds either figures or a reason
 * for their absence. Most suites are tables of models run through one test body, with expected
 * values from reference numbers, hand formulas, numerical integration of the forward equations or
 * a simulation. Window reduces a finite-horizon result to the numbers the one-server checks
 * compare. RoundingBound supplies the floating-point part of the error they allow, on top of the
 * truncated mass that Theory reports.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/numeric/odeint.hpp>
#include <gtest/gtest.h>

#include "sim/law_sampler.hpp"
#include "theory/theory.hpp"
#include "sim/errors.hpp"
#include "support/models.hpp"

using namespace mm1sim;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The model stores mean times, while the formulas below want rates, hence the reciprocals.
double Lambda(const TModelParameters& p) { return 1 / p.MeanInterarrival; }
double Mu(const TModelParameters& p) { return 1 / p.MeanService; }


// Takes the model by value and swaps only the two laws, so the means, servers, capacity and
// horizon of the caller's model carry over.
TModelParameters WithLaws(TModelParameters p, TLaw gaps, TLaw services)
{
    p.Interarrival = std::move(gaps);
    p.Service = std::move(services);
    return p;
}

// The finite-horizon figures that the M/M/1 checks below compare.
struct TWindow {
    // Expected service starts within the window, including the client whose service begins at time
    // 0 when there is no warm-up.
    double Served;
    double AverageQueueLength;
    // Probability mass left out of the sum. Multiplied by horizon and largest rate it bounds how
    // far Served can fall short.
    double TruncatedMass;
};

// value() throws when a figure is absent, so a test that uses this on a model without
// finite-horizon figures fails instead of comparing nothing. The detail is read on the same
// footing: it has to be set whenever the figures are.
TWindow Window(const TModelParameters& p, double tolerance = 1e-12)
{
    const TTheory theory = Theory(p, tolerance);
    const TTheoryFigures& figures = theory.FiniteHorizon.Figures.value();
    return {figures.Served.value(), figures.AverageQueueLength.value(), theory.FiniteHorizonDetail->TruncatedMass};
}

// The rounding share of the stated bound, relative to max(lambda, C mu) T:
// 4u (events + 1024), u = 2^-53.
double RoundingBound(const TModelParameters& p)
{
    // Expected jumps with all servers counted as busy. For means 60 and 45 over 1e6 it is (1/60 +
    // 1/45) * 1e6 = 38,889, which makes the bound 4 * 2^-53 * 39,913 = 1.77e-11.
    const double events = (Lambda(p) + static_cast<double>(p.Servers) * Mu(p)) * (p.WarmUp + p.Horizon);
    return 4 * 0x1p-53 * (events + 1024);
}

// Expected figures; a NaN stands for a figure that must be absent.
struct TFiguresCase {
    // Becomes part of the test's name in GoogleTest, so it must be unique within its suite and
    // made of letters and digits.
    const char* name;
    // Read the FamilyModel arguments as mean gap, mean service, horizon, servers, capacity,
    // warm-up. Those after the horizon may be left off.
    TModelParameters p;
    // A count over the horizon even in the steady state, that is, accepted rate times horizon:
    // 28800 / 60 = 480 in the first case.
    double served;
    double wait;
    double line;
    double utilisation;
    // Expected arrivals turned away over the horizon; 0 without a capacity.
    double lost;
    double relative; // allowed relative error
};

// The ASSERT at the top leaves only this helper, not the calling test, so a caller goes on with
// its own checks after a failure here.
void ExpectFigures(const TTheoryBlock& block, const TFiguresCase& c)
{
    ASSERT_TRUE(block.Figures.has_value()) << block.Reason;
    const TTheoryFigures& f = *block.Figures;
    // A lambda returning nothing, so that its ASSERT ends the check of one figure and the
    // remaining ones are still compared.
    const auto check = [&](const std::optional<double>& actual, double expected, const char* what) {
        // Has to be isnan, as a NaN compares unequal to itself.
        if (std::isnan(expected)) {
            EXPECT_FALSE(actual.has_value()) << what;
            return;
        }
        ASSERT_TRUE(actual.has_value()) << what;
        // For an expected 0 the allowance is 1e-300, so the figure must in effect be 0 itself.
        EXPECT_NEAR(*actual, expected, c.relative * std::abs(expected) + 1e-300) << what;
    };
    check(f.Served, c.served, "served");
    check(f.AverageWait, c.wait, "wait");
    check(f.AverageQueueLength, c.line, "line");
    check(f.Utilisation, c.utilisation, "utilisation");
    check(f.Lost, c.lost, "lost");
}

// Generic, so it serves every table whose entries have a member called name. The approximation
// table keeps its name one level down and brings its own lambda.
const auto CaseName = [](const auto& info) { return std::string(info.param.name); };

class TheorySteadyState : public testing::TestWithParam<TFiguresCase> {};

// Worked through for the first case: rho = 45 / 60 = 0.75, W_q = 0.75 / (1/45 - 1/60) = 0.75 * 180
// = 135, L_q = 135 / 60 = 2.25. For ErlangLoss with load 3 on two servers, 4.5 / (1 + 3 + 4.5) =
// 9/17 is lost, so of 17 arrivals 8 are served.
TEST_P(TheorySteadyState, MatchesIndependentValues)
{
    const TTheory theory = Theory(GetParam().p);
    ExpectFigures(theory.SteadyState, GetParam());
    // Exact figures and an approximation exclude each other; where the first exist the second must
    // be left empty.
    EXPECT_FALSE(theory.Approximation.Figures.has_value());
}

// Exact fractions from theory_reference.py unless said otherwise.
INSTANTIATE_TEST_SUITE_P(
    Cases, TheorySteadyState,
    testing::Values(
        // rho = 0.75: W_q = rho / (mu - lambda), L_q = rho^2 / (1 - rho).
        TFiguresCase{"Designed", FamilyModel(60, 45, 28800), 480, 135, 2.25, 0.75, 0, 1e-15},
        TFiguresCase{"HalfLoad", FamilyModel(10, 5, 1000), 100, 5, 0.5, 0.5, 0, 1e-15},
        // Erlang C by hand: a = 0.75, P(wait) = 0.45 / 2.2, W_q = P(wait) / (2/45 - 1/60).
        TFiguresCase{"TwoServers", FamilyModel(60, 45, 28800, 2), 480, 7.363636363636363, 0.12272727272727273, 0.375,
                     0, 1e-14},
        TFiguresCase{"ThreeServers", FamilyModel(1, 2.5, 100, 3), 100, 3.5112359550561796, 3.5112359550561796,
                     0.8333333333333334, 0, 1e-14},
        TFiguresCase{"ThreeServersFive", FamilyModel(1, 2.5, 100, 3, 5), 100 * (1 - 0.13692327914822766),
                     0.5076657528683115, 0.43815449327432854, 0.7192306007098103, 100 * 0.13692327914822766, 1e-14},
        // Overloaded but limited: P_K = 16/31 by the M/M/1/K closed form.
        TFiguresCase{"OneServerFourOverloaded", FamilyModel(1, 2, 10, 1, 4), 10 * (1 - 0.5161290322580645),
                     4.533333333333333, 2.193548387096774, 0.967741935483871, 10 * 0.5161290322580645, 1e-14},
        // Erlang B: no line, 9/17 turned away.
        TFiguresCase{"ErlangLoss", FamilyModel(1, 3, 17, 2, 2), 8, 0, 0, 0.7058823529411765, 9, 1e-14},
        TFiguresCase{"ErlangLossHeavy", FamilyModel(1, 1000, 1e4, 4, 4), 1e4 * (1 - 0.9960040079919361), 0, 0,
                     0.9989980020159839, 1e4 * 0.9960040079919361, 1e-12},
        // By hand, load exactly 1 with a capacity: uniform over 0..3, so
        // L_q = (1 + 2) / 4 and W_q = L_q / (lambda 3/4).
        TFiguresCase{"OneServerLoadOne", FamilyModel(1, 1, 12, 1, 3), 9, 1, 0.75, 0.75, 3, 1e-14},
        // Pollaczek-Khinchine by hand: W_q = rho S (1 + cs^2) / (2 (1 - rho)).
        TFiguresCase{"DeterministicService",
                     WithLaws(FamilyModel(60, 45, 28800), Law(TLawKind::Exponential), Law(TLawKind::Deterministic)), 480,
                     67.5, 1.125, 0.75, 0, 1e-15},
        TFiguresCase{"ErlangTwoService",
                     WithLaws(FamilyModel(60, 45, 28800), Law(TLawKind::Exponential), Law(TLawKind::Erlang, 2)), 480,
                     101.25, 1.6875, 0.75, 0, 1e-15},
        TFiguresCase{"GammaService",
                     WithLaws(FamilyModel(60, 45, 28800), Law(TLawKind::Exponential), Law(TLawKind::Gamma, 2)), 480,
                     337.5, 5.625, 0.75, 0, 1e-15}),
    CaseName);

struct TApproximationCase {
    TFiguresCase figures;
    // "Kingman" for the one-server cases, "Allen-Cunneen" for those with two. The test compares
    // the whole string.
    const char* method;
};

class TheoryApproximation : public testing::TestWithParam<TApproximationCase> {};

// Here neither exact block has figures, so the approximation stands alone. The factor is the mean
// of the two squared coefficients of variation: Erlang 2 gaps with exponential service give (0.5 +
// 1) / 2 = 0.75 and 135 * 0.75 = 101.25; exponential gaps with Uniform 0.5 service give (1 + 0.25)
// / 2 = 0.625; two Lognormal 2 laws give (4 + 4) / 2 = 4.
TEST_P(TheoryApproximation, ScalesTheMarkovianWait)
{
    const TTheory theory = Theory(GetParam().figures.p);
    EXPECT_FALSE(theory.SteadyState.Figures.has_value());
    EXPECT_FALSE(theory.SteadyState.Reason.empty());
    // The finite horizon needs exponential gaps and services, so it is absent for every model in
    // this table.
    EXPECT_FALSE(theory.FiniteHorizon.Figures.has_value());
    EXPECT_EQ(theory.ApproximationMethod, GetParam().method);
    ExpectFigures(theory.Approximation, GetParam().figures);
}

// By hand: the M/M/1 wait 135 or the M/M/2 wait 7.3636... (Erlang C, above)
// times (ca^2 + cs^2) / 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, TheoryApproximation,
    testing::Values(
        TApproximationCase{{"ErlangGapsExponentialService",
                            WithLaws(FamilyModel(60, 45, 28800), Law(TLawKind::Erlang, 2), Law(TLawKind::Exponential)), 480,
                            101.25, 1.6875, 0.75, 0, 1e-15},
                           "Kingman"},
        TApproximationCase{{"Clockwork",
                            WithLaws(FamilyModel(60, 45, 28800), Law(TLawKind::Deterministic), Law(TLawKind::Deterministic)),
                            480, 0, 0, 0.75, 0, 1e-15},
                           "Kingman"},
        TApproximationCase{{"TwoServersExponentialGapsUniformService",
                            WithLaws(FamilyModel(60, 45, 28800, 2), Law(TLawKind::Exponential), Law(TLawKind::Uniform, 0.5)),
                            480, 7.363636363636363 * 0.625, 0.12272727272727273 * 0.625, 0.375, 0, 1e-14},
                           "Allen-Cunneen"},
        TApproximationCase{{"TwoServersLognormal",
                            WithLaws(FamilyModel(60, 45, 28800, 2), Law(TLawKind::Lognormal, 2), Law(TLawKind::Lognormal, 2)),
                            480, 7.363636363636363 * 4, 0.12272727272727273 * 4, 0.375, 0, 1e-14},
                           "Allen-Cunneen"}),
    [](const auto& info) { return std::string(info.param.figures.name); });

struct TAbsentCase {
    const char* name;
    TModelParameters p;
    const char* steadyReason;       // part of the reason, or null when there are figures
    // Must not be null, unlike steadyReason: the test hands it to std::string::find without
    // looking.
    const char* approximationReason;
};

class TheoryAbsent : public testing::TestWithParam<TAbsentCase> {};

// Only a fragment of each reason is matched, which lets the wording around it change.
TEST_P(TheoryAbsent, SaysWhy)
{
    const TAbsentCase& c = GetParam();
    const TTheory theory = Theory(c.p);
    // Ties presence of the steady state to the null pointer, so a figure that appears where a
    // reason is expected fails, and the other way round.
    EXPECT_EQ(theory.SteadyState.Figures.has_value(), c.steadyReason == nullptr);
    if (c.steadyReason) {
        EXPECT_NE(theory.SteadyState.Reason.find(c.steadyReason), std::string::npos) << theory.SteadyState.Reason;
    }
    EXPECT_FALSE(theory.Approximation.Figures.has_value());
    EXPECT_NE(theory.Approximation.Reason.find(c.approximationReason), std::string::npos)
        << theory.Approximation.Reason;
    // The method may be named only when it has been applied.
    EXPECT_TRUE(theory.ApproximationMethod.empty());
}

// The loads per server are 45 / 45 = 1, 60 / (20 * 2) = 1.5 and 60 / 40 = 1.5 in the first three.
// Exactly 1 already has no steady state without a capacity. The fourth is stable but combines a
// capacity with non-exponential service; the last lacks an approximation only because the exact
// figures exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, TheoryAbsent,
    testing::Values(
        TAbsentCase{"LoadOne", FamilyModel(45, 45, 28800), "load of 1 or more per server", "load of 1 or more per server"},
        TAbsentCase{"LoadOneAndAHalfTwoServers", FamilyModel(20, 60, 28800, 2), "no steady state", "no steady state"},
        TAbsentCase{"OverloadedNotMarkovian",
                    WithLaws(FamilyModel(40, 60, 28800), Law(TLawKind::Deterministic), Law(TLawKind::Gamma, 0.5)),
                    "no steady state", "no steady state"},
        TAbsentCase{"LimitedNotMarkovian",
                    WithLaws(FamilyModel(60, 45, 28800, 1, 5), Law(TLawKind::Exponential), Law(TLawKind::Deterministic)),
                    "limited line", "limited line"},
        TAbsentCase{"MarkovianHasExactFigures", FamilyModel(60, 45, 28800, 3), nullptr, "exact steady state applies"}),
    CaseName);

// Independent values from theory_reference.py: the forward equations with
// running integrals, stepped by Taylor series in 60-digit decimals (the
// unlimited M/M/2 cut at 40 in system, out of the horizon's reach).
class TheoryFiniteHorizon : public testing::TestWithParam<TFiguresCase> {};

// The expected values can be checked against each other: ThreeServersFive starts with one client
// and expects 4 arrivals, so 1 + 4 - 0.1550 lost - 4.5437 served leaves 0.3013 waiting at the end.
TEST_P(TheoryFiniteHorizon, MatchesTheForwardEquations)
{
    const TTheory theory = Theory(GetParam().p);
    ExpectFigures(theory.FiniteHorizon, GetParam());
    EXPECT_LT(theory.FiniteHorizonDetail->TruncatedMass, 1e-12);
}

// Marks the average wait, which the finite horizon does not report for any case below;
// ExpectFigures then demands that it is absent.
constexpr double None = std::numeric_limits<double>::quiet_NaN();

// The warmed-up cases count from the end of the warm-up, so the service that starts at time 0 is
// outside their window. The horizon argument is the length of the window alone, with the warm-up
// in front of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TheoryFiniteHorizon,
    testing::Values(TFiguresCase{"ThreeServersFive", FamilyModel(1, 2.5, 4, 3, 5), 4.5436858923808625, None,
                                 0.14611289662584082, 0.5416709667066925, 0.15500486617783896, 1e-11},
                    TFiguresCase{"ThreeServersFiveWarmedUp", FamilyModel(1, 2.5, 4, 3, 5, 3), 3.4418684076639363, None,
                                 0.33543253924633415, 0.6656711778287774, 0.40212468721977007, 1e-11},
                    TFiguresCase{"OneServerThreeWarmedUp", FamilyModel(1, 2, 6, 1, 3, 1), 2.7653606227673224, None,
                                 1.1329591810995587, 0.890257940112781, 2.583938559709336, 1e-11},
                    TFiguresCase{"TwoServers", FamilyModel(1, 1.5, 5, 2), 5.311866858611281, None, 0.37861650130217833,
                                 0.5997132173490185, 0, 1e-11},
                    TFiguresCase{"TwoServersWarmedUp", FamilyModel(1, 1.5, 3, 2, std::nullopt, 2), 2.6444666939382504,
                                 None, 0.5236060960055517, 0.6283317899857168, 0, 1e-11}),
    CaseName);

// Today's M/M/1 figures, bit for bit, as the program gave them before it knew
// of more servers, capacities and warm-ups.
// The time in system by hand: M/M/1 W = 1 / (mu - lambda); M/D/1 W_q + S;
// at load one with room for three, L = 1.5 over lambda_eff = 0.75 (Little).
struct TTimeInSystemCase {
    const char* name;
    TModelParameters p;
    // Wait plus service, over the clients who get in: turned-away clients do not enter the
    // average.
    double time;
};

class TheoryTimeInSystem : public testing::TestWithParam<TTimeInSystemCase> {};

// The four cases in numbers: 135 + 45 = 180; 67.5 + 45 = 112.5; 1.5 / 0.75 = 2; and with no room
// to wait, the service time 3 alone.
TEST_P(TheoryTimeInSystem, IsTheWaitAndTheService)
{
    const TTheory theory = Theory(GetParam().p);
    ASSERT_TRUE(theory.SteadyState.Figures) << theory.SteadyState.Reason;
    EXPECT_NEAR(theory.SteadyState.Figures->TimeInSystem.value(), GetParam().time, 1e-12 * GetParam().time);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TheoryTimeInSystem,
    testing::Values(
        TTimeInSystemCase{"Designed", FamilyModel(60, 45, 28800), 180},
        TTimeInSystemCase{"DeterministicService",
                          WithLaws(FamilyModel(60, 45, 28800), Law(TLawKind::Exponential), Law(TLawKind::Deterministic)),
                          112.5},
        TTimeInSystemCase{"OneServerLoadOne", FamilyModel(1, 1, 12, 1, 3), 2},
        TTimeInSystemCase{"ErlangLoss", FamilyModel(1, 3, 17, 2, 2), 3}),
    CaseName);

// Guards the arithmetic itself and not just its accuracy. Reordering a sum or regrouping a product
// can change the last bit and fail here although the result is as good as before.
TEST(TheoryOneServer, KeepsItsFiguresExactly)
{
    struct TExpected {
        TModelParameters p;
        double served;
        double line;
    };
    // Seventeen significant digits identify a double uniquely, which is what makes comparing with
    // these literals by EXPECT_EQ meaningful.
    for (const TExpected& e : {TExpected{FamilyModel(60, 45, 28800), 478.75000039376346, 2.1843750309967214},
                               TExpected{FamilyModel(10, 8, 500), 48.225358590901642, 2.0917305847949619},
                               TExpected{FamilyModel(8, 10, 300), 28.565078461150872, 5.4856248560158933}}) {
        const TWindow window = Window(e.p);
        EXPECT_EQ(window.Served, e.served);
        EXPECT_EQ(window.AverageQueueLength, e.line);
    }
}

// Over a horizon a thousand times the relaxation time of M/M/1 at load 0.75
// ((sqrt(mu) - sqrt(lambda))^-2, about 2500), E[number waiting at T] is L_q =
// 2.25 to far below a double's precision, and every arrival but those still
// waiting at T begins service: E[Served] = 1 + lambda T - 2.25, exactly
// 16665.41666... here. The sum of 40,000 uniformization steps is short of it
// by 2.1e-8, beyond what truncation alone explains (1.6e-8); the stated bound
// with its rounding term (3.9e-7) holds.
TEST(TheoryErrorBound, HoldsAtALongHorizon)
{
    const TModelParameters p = FamilyModel(60, 45, 1e6);
    const TWindow window = Window(p);
    const double exact = 1 + 1e6 / 60 - 2.25;
    // Turns a share of probability mass into a count of clients: 1e6 / 45 = 22,222 here, and
    // 22,222 * 1.77e-11 = 3.9e-7.
    const double scale = p.Horizon * std::max(Lambda(p), Mu(p));
    // Truncation only leaves terms out, so above the exact value nothing but rounding is allowed
    // for.
    EXPECT_LE(window.Served, exact + scale * RoundingBound(p));
    // Below it both parts count, the mass left out and the rounding.
    EXPECT_GE(window.Served, exact - scale * (window.TruncatedMass + RoundingBound(p)));
}

struct TWarmUpCase {
    const char* name;
    TModelParameters p;
    // The cases without a capacity allow 1e-9, the limited ones 1e-12.
    double relative;
};

class TheoryWarmUp : public testing::TestWithParam<TWarmUpCase> {};

// After a warm-up of many relaxation times the window starts in the steady
// state, so the window's expectations are the steady-state figures.
TEST_P(TheoryWarmUp, ApproachesTheSteadyState)
{
    // Both blocks come from one call on the same model, and both count clients over the same
    // horizon, so they can be compared directly without rescaling.
    const TWarmUpCase& c = GetParam();
    const TTheory theory = Theory(c.p);
    const TTheoryFigures& window = theory.FiniteHorizon.Figures.value();
    const TTheoryFigures& steady = theory.SteadyState.Figures.value();
    EXPECT_NEAR(*window.Served, *steady.Served, c.relative * *steady.Served);
    EXPECT_NEAR(*window.AverageQueueLength, *steady.AverageQueueLength, c.relative * *steady.AverageQueueLength);
    EXPECT_NEAR(*window.Utilisation, *steady.Utilisation, c.relative * *steady.Utilisation);
    // Without a capacity the expected loss is 0 and a purely relative allowance would be 0 too,
    // hence the absolute 1e-12.
    EXPECT_NEAR(*window.Lost, *steady.Lost, c.relative * *steady.Lost + 1e-12);
}

// The third model has a load of 2 and still settles, because its capacity of 4 keeps the number in
// system bounded. The warm-ups run from ten to a hundred times the window's length.
INSTANTIATE_TEST_SUITE_P(
    Cases, TheoryWarmUp,
    testing::Values(TWarmUpCase{"TwoServers", FamilyModel(1, 1.5, 20, 2, std::nullopt, 2000), 1e-9},
                    TWarmUpCase{"ThreeServersFive", FamilyModel(1, 2.5, 20, 3, 5, 200), 1e-12},
                    TWarmUpCase{"OverloadedOneServerFour", FamilyModel(1, 2, 20, 1, 4, 200), 1e-12},
                    TWarmUpCase{"Designed", FamilyModel(60, 45, 2000, 1, std::nullopt, 200000), 1e-9}),
    CaseName);

// A warm-up too short for any event to show in a double still moves the
// window past the service that starts at time 0, and only that.
TEST(TheoryWarmUp, TooShortToMatterDropsOnlyTheFirstService)
{
    // The same model as ThreeServersFive above, without a warm-up, so about 4.54 served including
    // the start at time 0.
    const TTheoryFigures start = Theory(FamilyModel(1, 2.5, 4, 3, 5)).FiniteHorizon.Figures.value();
    // The smallest positive double: not 0, yet adding it to the horizon of 4 changes nothing.
    const TTheoryFigures later =
        Theory(FamilyModel(1, 2.5, 4, 3, 5, std::numeric_limits<double>::denorm_min())).FiniteHorizon.Figures.value();
    // Exact equality is fair, since taking 1 from about 4.54 loses no bits in a double. Any other
    // difference between the two runs would show.
    EXPECT_EQ(*later.Served, *start.Served - 1);
    EXPECT_EQ(*later.AverageQueueLength, *start.AverageQueueLength);
    EXPECT_EQ(*later.Lost, *start.Lost);
}

struct TExtremeCase {
    const char* name;
    TModelParameters p;
};

class TheoryExtremeParameters : public testing::TestWithParam<TExtremeCase> {};

// Whatever the command line accepts gives figures or reasons, never an
// exception; maxWork keeps each case short.
TEST_P(TheoryExtremeParameters, GiveFiniteFiguresOrReasons)
{
    const TModelParameters& p = GetParam().p;
    // Declared outside the assertion, whose statement runs in a block of its own; a variable made
    // inside it would be gone afterwards.
    TTheory theory;
    ASSERT_NO_THROW(theory = Theory(p));
    for (const TTheoryBlock* block : {&theory.SteadyState, &theory.FiniteHorizon, &theory.Approximation}) {
        // A block without figures has to explain itself, and has nothing further to check.
        if (!block->Figures) {
            EXPECT_FALSE(block->Reason.empty());
            continue;
        }
        // Absent figures are skipped, present ones must be finite and not negative. A NaN fails
        // the first of the two checks, so an overflow that cancels to NaN cannot slip through.
        for (const std::optional<double>& figure :
             {block->Figures->Served, block->Figures->AverageWait, block->Figures->AverageQueueLength,
              block->Figures->Utilisation, block->Figures->Lost})
            if (figure) {
                EXPECT_TRUE(std::isfinite(*figure));
                EXPECT_GE(*figure, 0);
            }
        if (block->Figures->Utilisation) {
            // The small excess over 1 leaves room for rounding in a system that is saturated.
            EXPECT_LE(*block->Figures->Utilisation, 1 + 1e-12);
        }
    }
    // The detail is missing when the finite horizon was given up, for instance because of too much
    // work.
    if (theory.FiniteHorizonDetail) {
        EXPECT_LT(theory.FiniteHorizonDetail->TruncatedMass, 1e-12);
    }
    const std::array<double, 3> times{0, p.Horizon, p.WarmUp + p.Horizon};
    // The curve itself is not looked at; having no answer is as acceptable here as having one, as
    // long as nothing is thrown.
    ASSERT_NO_THROW(TransientCurve(p, times));
}

// Its reciprocal overflows, so a mean of this size turns into an infinite rate, and two of them
// into infinity over infinity.
constexpr double Tiny = std::numeric_limits<double>::denorm_min();
constexpr double Big = MaxParameter;
// In spite of its name a real capacity, the largest the type holds, and so handled apart from
// std::nullopt. Adding 1 to it would overflow a signed integer.
constexpr std::int64_t Unlimited = std::numeric_limits<std::int64_t>::max();

// The pairs of Tiny and Big drive rates and loads to 0, infinity or NaN. The largest capacities
// rule out a walk over the levels: with one server at a load of 1 - 1e-15 the probabilities fall
// off so slowly that a plain sum would need around 1e15 terms.
INSTANTIATE_TEST_SUITE_P(
    Cases, TheoryExtremeParameters,
    testing::Values(TExtremeCase{"SmallestHorizon", FamilyModel(60, 45, Tiny)},
                    TExtremeCase{"LargestMeansTinyHorizon", FamilyModel(Big, Big, 1e-300)},
                    TExtremeCase{"TinyMeans", FamilyModel(Tiny, Tiny, 28800)},
                    TExtremeCase{"TinyGapsLargestService", FamilyModel(Tiny, Big, Big)},
                    TExtremeCase{"TinyServiceLargestGaps", FamilyModel(Big, Tiny, Big, 1, 1)},
                    TExtremeCase{"LargestHorizon", FamilyModel(60, 45, Big)},
                    TExtremeCase{"LargestWarmUp", FamilyModel(60, 45, 28800, 1, std::nullopt, Big)},
                    TExtremeCase{"TinyWarmUp", FamilyModel(60, 45, 28800, 1, std::nullopt, Tiny)},
                    TExtremeCase{"MillionServers", FamilyModel(60, 45, 28800, MaxServers)},
                    TExtremeCase{"MillionServersOverloaded", FamilyModel(1e-6, 45, 1, MaxServers)},
                    TExtremeCase{"MillionServersNoLine", FamilyModel(1e-9, 45, 1e-3, MaxServers, MaxServers)},
                    TExtremeCase{"CapacityOfServers", FamilyModel(1, 2, 100, 3, 3)},
                    TExtremeCase{"LargestCapacityOverloaded", FamilyModel(1, 2, 100, 1, Unlimited)},
                    TExtremeCase{"LargestCapacityJustOverloaded", FamilyModel(1, 1 + 1e-15, 100, 7, Unlimited)},
                    TExtremeCase{"LargestCapacityJustUnderloaded", FamilyModel(1, 1 - 1e-15, 100, 1, Unlimited)},
                    TExtremeCase{"LargestCapacityInfiniteLoad", FamilyModel(Tiny, Big, 1, 2, Unlimited)},
                    TExtremeCase{"ZeroLoadLimited", FamilyModel(Big, Tiny, 1, 5, 9)},
                    TExtremeCase{"ServedOverflows", FamilyModel(1e-300, 1e-301, Big)},
                    TExtremeCase{"LoadJustBelowOne", FamilyModel(1, 1 - 1e-16, Big, 3)},
                    TExtremeCase{"Approximated",
                                 WithLaws(FamilyModel(Tiny, Tiny, Big, MaxServers), Law(TLawKind::Gamma, Big),
                                          Law(TLawKind::Erlang, 1e6))}),
    CaseName);

struct TCurveCase {
    const char* name;
    TModelParameters p;
    std::vector<double> times;
    // Expected number waiting and share of servers busy, one pair per time. At time 0 one client
    // sits at one of two servers, hence {0, 0.5}.
    std::vector<std::pair<double, double>> expected;
};

class TheoryTransientCurve : public testing::TestWithParam<TCurveCase> {};

TEST_P(TheoryTransientCurve, MatchesTheForwardEquations)
{
    const TCurveCase& c = GetParam();
    // An absent curve throws here and fails the test before anything is compared.
    const auto curve = TransientCurve(c.p, c.times).value();
    ASSERT_EQ(curve.size(), c.expected.size());
    for (std::size_t i = 0; i < curve.size(); ++i) {
        // Purely relative, so the number waiting at time 0 must be exactly 0.
        EXPECT_NEAR(curve[i].first, c.expected[i].first, 1e-11 * c.expected[i].first) << "time " << c.times[i];
        EXPECT_NEAR(curve[i].second, c.expected[i].second, 1e-11 * c.expected[i].second) << "time " << c.times[i];
    }
}

// theory_reference.py, as for the finite horizons; times out of order on
// purpose, the answer follows them.
INSTANTIATE_TEST_SUITE_P(
    Cases, TheoryTransientCurve,
    testing::Values(TCurveCase{"TwoServers",
                               FamilyModel(1, 1.5, 5, 2),
                               {2, 0, 5, 0.5},
                               {{0.3325998353269692, 0.5913196044778875},
                                {0, 0.5},
                                {0.6881331413887188, 0.656889371475579},
                                {0.06645178227495033, 0.5415740757039981}}},
                    TCurveCase{"ThreeServersFive",
                               FamilyModel(1, 2.5, 5, 3, 5),
                               {3, 1},
                               {{0.2386040784247583, 0.6143848603067996},
                                {0.048946332713202284, 0.4830712289925387}}}),
    CaseName);

// Non-exponential service, a negative time among good ones, and a time too far away each leave the
// whole curve absent. None of them is an exception, in contrast to the bad limits below.
TEST(TheoryTransientCurve, HasNothingToSayOutsideItsReach)
{
    const std::array<double, 2> times{1, 2};
    EXPECT_FALSE(TransientCurve(WithLaws(FamilyModel(60, 45, 10), Law(TLawKind::Exponential), Law(TLawKind::Gamma, 2)),
                                times)
                     .has_value());
    const std::array<double, 2> negative{1, -1};
    EXPECT_FALSE(TransientCurve(FamilyModel(60, 45, 10), negative).has_value());
    // With means 60 and 45 some 0.039 events are expected per time unit, so 1e12 means about
    // 3.9e10 of them, too many to step through.
    const std::array<double, 1> far{1e12};
    EXPECT_FALSE(TransientCurve(FamilyModel(60, 45, 10), far).has_value());
    // No times asked for is a valid question: the optional is set and the vector in it is empty.
    EXPECT_TRUE(TransientCurve(FamilyModel(60, 45, 10), std::span<const double>()).value().empty());
}

struct TLimitsCase {
    const char* name;
    double tolerance;
    double maxWork;
};

class TheoryBadLimits : public testing::TestWithParam<TLimitsCase> {};

// The default model is a good one, used with proper limits further down, so only the limits can
// cause the exception. Both entry points have to check them.
TEST_P(TheoryBadLimits, AreRefused)
{
    const TLimitsCase& c = GetParam();
    EXPECT_THROW(Theory({}, c.tolerance, c.maxWork), EAssertionFailed);
    const std::array<double, 1> times{1};
    EXPECT_THROW(TransientCurve({}, times, c.tolerance, c.maxWork), EAssertionFailed);
}

// Each case leaves the other limit at an ordinary value. NaN needs its own cases because every
// ordered comparison with it is false, so a check written as tolerance <= 0 would let it pass. The
// tolerance 2e-3 lies just past 1e-3, which TheoryTruncation uses as its loosest.
INSTANTIATE_TEST_SUITE_P(Cases, TheoryBadLimits,
                         testing::Values(TLimitsCase{"ZeroTolerance", 0, 5e8},
                                         TLimitsCase{"NegativeTolerance", -1e-12, 5e8},
                                         TLimitsCase{"ToleranceAboveOnePerMille", 2e-3, 5e8},
                                         TLimitsCase{"NaNTolerance", NaN, 5e8}, TLimitsCase{"ZeroWork", 1e-12, 0},
                                         TLimitsCase{"NaNWork", 1e-12, NaN}, TLimitsCase{"InfiniteWork", 1e-12, Inf}),
                         CaseName);

struct TCvCase {
    const char* name;
    TLaw law;
    // Variance over squared mean, which has no unit.
    double expected;
};

class TheorySquaredCv : public testing::TestWithParam<TCvCase> {};

// Compared to within four units in the last place. The parameter means something else in each law:
// for Erlang it is the number of stages, 4 giving 1/4, while Gamma 0.5 and Lognormal 3 are squared
// to 0.25 and 9. The empirical case is (4 + 1 + 0 + 9) / 4 = 3.5 over 3 * 3 = 9, and scaling its
// values by 1e75 must not change that.
TEST_P(TheorySquaredCv, IsTheLawsOwn)
{
    EXPECT_DOUBLE_EQ(SquaredCv(GetParam().law), GetParam().expected);
}

TLaw Empirical(std::vector<double> values)
{
    return EmpiricalLaw(std::move(values), "values.txt");
}

// Empirical by hand: 1, 2, 3, 6 have mean 3 and population variance 3.5.
INSTANTIATE_TEST_SUITE_P(Cases, TheorySquaredCv,
                         testing::Values(TCvCase{"Exponential", Law(TLawKind::Exponential), 1},
                                         TCvCase{"Deterministic", Law(TLawKind::Deterministic), 0},
                                         TCvCase{"ErlangFour", Law(TLawKind::Erlang, 4), 0.25},
                                         TCvCase{"Gamma", Law(TLawKind::Gamma, 0.5), 0.25},
                                         TCvCase{"Lognormal", Law(TLawKind::Lognormal, 3), 9},
                                         TCvCase{"Uniform", Law(TLawKind::Uniform, 0.4), 0.16},
                                         TCvCase{"Hyperexponential", Law(TLawKind::Hyperexponential, 2), 4},
                                         TCvCase{"Empirical", Empirical({1, 2, 3, 6}), 3.5 / 9},
                                         TCvCase{"EmpiricalNearTheLargestTime",
                                                 Empirical({1e75, 2e75, 3e75, 6e75}), 3.5 / 9},
                                         TCvCase{"EmpiricalOneValue", Empirical({7}), 0}),
                         CaseName);

struct WorkCase {
    const char* name;
    TModelParameters p;
    // Upper limit on state-steps, the number of states touched summed over the steps.
    double maxWork;
};

class TheoryTooMuchWork : public testing::TestWithParam<WorkCase> {};

// Running out of work is reported as a reason within the result; the call still returns its other
// blocks.
TEST_P(TheoryTooMuchWork, GivesNothing)
{
    const WorkCase& c = GetParam();
    const TTheory theory = Theory(c.p, 1e-12, c.maxWork);
    EXPECT_FALSE(theory.FiniteHorizon.Figures.has_value());
    EXPECT_NE(theory.FiniteHorizon.Reason.find("state-steps"), std::string::npos);
}

// The last case expects 3.2e11 * (1/60 + 1/45) = 1.2e10 events, so steps alone exceed the limit of
// 4e9.
INSTANTIATE_TEST_SUITE_P(
    Cases, TheoryTooMuchWork,
    testing::Values(WorkCase{"FewerThanTheEvents", {}, 1},
                    // Enough for the events, but not for the states they spread over.
                    WorkCase{"FewerThanStatesTimesSteps", {}, 2000},
                    WorkCase{"HorizonOfTenThousandYears", FamilyModel(60, 45, 3.2e11), 4e9}),
    [](const auto& info) { return info.param.name; });

// Shared by the suites for tiny horizons, forward equations and simulation. Their comparison
// values assume one server, no capacity and no warm-up, so the models put in these tables must
// have that form too.
struct HorizonCase {
    const char* name;
    TModelParameters p;
};

// As T -> 0 a service start after time 0 needs two jumps (up then down, or down
// then up), each order with probability lambda mu T^2 / 2; and one waits once
// an arrival comes at s, for T - s. So E[Served] = 1 + lambda mu T^2 + O(T^3)
// and the average number waiting is lambda T / 2 + O(T^2).
class TheoryTinyHorizon : public testing::TestWithParam<HorizonCase> {};

TEST_P(TheoryTinyHorizon, FollowsTheLeadingTerms)
{
    const TModelParameters& p = GetParam().p;
    const TWindow theory = Window(p);
    // The next terms are smaller by a factor of order T (lambda + mu) = 1e-4.
    const double relative = 1e-3;
    // For HalfLoad lambda = 0.5, mu = 1 and T = 6.67e-5, giving 2.2e-9. Subtracting the 1 from
    // Served leaves an error of about 1e-16, still far inside the allowed thousandth of that.
    const double starts = Lambda(p) * Mu(p) * p.Horizon * p.Horizon;
    EXPECT_NEAR(theory.Served - 1, starts, relative * starts);
    // The average of a number that grows like lambda t over [0, T]: 0.5 * 6.67e-5 / 2 = 1.67e-5
    // for HalfLoad.
    const double waiting = Lambda(p) * p.Horizon / 2;
    EXPECT_NEAR(theory.AverageQueueLength, waiting, relative * waiting);
}

// The horizons are set to 1e-4 over the sum of the rates, for example 1/2 + 1 = 1.5, so that the
// neglected terms are equally small in all three cases.
INSTANTIATE_TEST_SUITE_P(Cases, TheoryTinyHorizon,
                         testing::Values(HorizonCase{"DesignedMeans", FamilyModel(60, 45, 1e-4 / (1. / 60 + 1. / 45))},
                                         HorizonCase{"HalfLoad", FamilyModel(2, 1, 1e-4 / 1.5)},
                                         HorizonCase{"Overloaded", FamilyModel(1, 2, 1e-4 / 1.5)}),
                         [](const auto& info) { return info.param.name; });

// The forward equations of N on 0..cap, the expected service starts and time
// spent waiting carried along as two more entries, integrated by Boost.Odeint.
// Arrivals stop at cap, which is far beyond what the horizon reaches.
class ForwardEquations {
public:
    // The state vector passed in later must have cap + 3 entries: levels 0 to cap, then the two
    // running integrals.
    ForwardEquations(const TModelParameters& p, std::size_t cap)
        : Lambda(1 / p.MeanInterarrival), Mu(1 / p.MeanService), Cap(cap)
    {
    }

    // The signature Boost.Odeint expects of a system. The time goes unused because the rates are
    // constant.
    void operator()(const std::vector<double>& x, std::vector<double>& dxdt, double) const
    {
        // An arrival that finds the system empty starts service at once. The other way to start,
        // after a departure, is added in the loop.
        double starts = Lambda * x[0];
        double waiting = 0;
        for (std::size_t n = 0; n <= Cap; ++n) {
            // The bounds matter at both ends: there is no level below 0, and the entry after Cap
            // is not a level but the running count of starts, which must not leak into the
            // probabilities.
            const double in = (n > 0 ? Lambda * x[n - 1] : 0) + (n < Cap ? Mu * x[n + 1] : 0);
            // Level Cap has no arrivals going out, matching the missing inflow above it, so the
            // total probability stays 1.
            const double out = ((n < Cap ? Lambda : 0) + (n > 0 ? Mu : 0)) * x[n];
            dxdt[n] = in - out;
            // From two clients up, a departure lets the next one start, and all but the one in
            // service wait. With n = 1 a departure empties the system and starts nobody.
            if (n >= 2) {
                starts += Mu * x[n];
                waiting += static_cast<double>(n - 1) * x[n];
            }
        }
        // These entries have only a rate of growth, so integrating them along with the levels
        // yields the expected starts and the client-time spent waiting.
        dxdt[Cap + 1] = starts;
        dxdt[Cap + 2] = waiting;
    }

private:
    double Lambda;
    double Mu;
    std::size_t Cap;
};

class TheoryAgainstForwardEquations : public testing::TestWithParam<HorizonCase> {};

// An independent route to the same two figures, by stepping differential equations with error
// control.
TEST_P(TheoryAgainstForwardEquations, AgreesClosely)
{
    namespace odeint = boost::numeric::odeint;
    const TModelParameters& p = GetParam().p;
    const std::size_t cap = 100;
    std::vector<double> x(cap + 3, 0.0);
    // All mass on one client, in service from time 0, which is the start Theory assumes.
    x[1] = 1;
    using Stepper = odeint::runge_kutta_dopri5<std::vector<double>>;
    // Works on x in place, so afterwards it holds the state at the horizon. 1e-3 is only the first
    // step; the controller then picks its own to keep each step's error near 1e-13.
    odeint::integrate_adaptive(odeint::make_controlled(1e-13, 1e-13, Stepper()), ForwardEquations(p, cap), x,
                               0.0, p.Horizon, 1e-3);
    // The equations count starts after time 0, so the one that happens at time 0 is added by hand.
    const double served = 1 + x[cap + 1];
    // The last entry is an integral over the horizon; dividing gives the average number waiting.
    const double waiting = x[cap + 2] / p.Horizon;

    const TWindow theory = Window(p);
    EXPECT_NEAR(theory.Served, served, 1e-9 * served);
    EXPECT_NEAR(theory.AverageQueueLength, waiting, 1e-9 * waiting);
}

// The horizons are short enough for the cap of 100: even the overloaded case expects only 200 / 8
// = 25 arrivals.
INSTANTIATE_TEST_SUITE_P(Cases, TheoryAgainstForwardEquations,
                         testing::Values(HorizonCase{"ShortDesigned", FamilyModel(60, 45, 300)},
                                         HorizonCase{"HalfLoad", FamilyModel(1, 0.5, 20)},
                                         HorizonCase{"Overloaded", FamilyModel(8, 10, 200)}),
                         [](const auto& info) { return info.param.name; });

struct LongHorizonCase {
    const char* name;
    TModelParameters p;
    // Starting from one client, the line takes a while to fill up to its
    // steady state; the shortfall shrinks as 1/T.
    double lineRelative;
};

class TheoryLongHorizon : public testing::TestWithParam<LongHorizonCase> {};

TEST_P(TheoryLongHorizon, ApproachesTheSteadyState)
{
    const LongHorizonCase& c = GetParam();
    const TWindow theory = Window(c.p);
    const TTheoryFigures steady = Theory(c.p).SteadyState.Figures.value();
    // The two differ by the ends of the window, one client more at the start and those still
    // waiting at the end. For Designed that is 478.75 against 480, about 0.3 percent.
    EXPECT_NEAR(theory.Served / c.p.Horizon, Lambda(c.p), 1e-2 * Lambda(c.p));
    // For Designed 2.18 against 2.25 is 3 percent short, within its 0.1. The other cases run
    // longer compared with their means and allow less.
    EXPECT_NEAR(theory.AverageQueueLength, *steady.AverageQueueLength,
                c.lineRelative * *steady.AverageQueueLength);
}

INSTANTIATE_TEST_SUITE_P(Cases, TheoryLongHorizon,
                         testing::Values(LongHorizonCase{"HalfLoad", FamilyModel(2, 1, 2e4), 1e-2},
                                         LongHorizonCase{"EightyPercent", FamilyModel(1.25, 1, 2e4), 2e-2},
                                         // About 478.75 served and 2.18 waiting.
                                         LongHorizonCase{"Designed", {}, 0.1}),
                         [](const auto& info) { return info.param.name; });

// Mean and standard error of the two figures over independent runs, simulated
// client by client: each starts service when it arrives or when the one
// before it leaves, whichever is later, and waits until then.
struct MonteCarlo {
    double Served = 0;
    // Standard error of the mean over the runs, not the spread of a single run.
    double ServedError = 0;
    double Line = 0;
    double LineError = 0;
};

// Follows the one-server queue in order of arrival without an event list, since each start depends
// only on the client's own arrival and the departure before it. Needs at least two runs, as the
// error divides by n - 1.
MonteCarlo Simulate(const TModelParameters& p, int runs, std::uint64_t seed)
{
    // One generator for all runs, with a fixed seed, so a repeated run with the same standard
    // library gives the same numbers.
    std::mt19937_64 random(seed);
    std::exponential_distribution<double> gap(1 / p.MeanInterarrival);
    std::exponential_distribution<double> service(1 / p.MeanService);
    double servedSum = 0;
    double servedSquares = 0;
    double lineSum = 0;
    double lineSquares = 0;
    for (int run = 0; run < runs; ++run) {
        // The first client arrives at 0 and finds the server free, which matches the start that
        // Theory assumes.
        double arrival = 0;
        double previousDeparture = 0;
        int served = 0;
        double waited = 0; // integral over [0, T] of the number waiting
        // Arrivals only move forward, so the first one past the horizon ends the run; later
        // clients could add nothing to either figure.
        while (arrival <= p.Horizon) {
            const double start = std::max(arrival, previousDeparture);
            if (start <= p.Horizon)
                ++served;
            // A wait is cut off at the horizon. With a horizon of 100, an arrival at 90 and a
            // start at 110 add 10 to the waiting time, and the client does not count as served.
            waited += std::min(start, p.Horizon) - arrival;
            previousDeparture = start + service(random);
            arrival += gap(random);
        }
        const double line = waited / p.Horizon;
        servedSum += served;
        servedSquares += static_cast<double>(served) * served;
        lineSum += line;
        lineSquares += line * line;
    }
    const double n = runs;
    // Sample variance from the two running sums, divided once more by n for the variance of the
    // mean. Four runs giving 1, 2, 3, 4 have sums 10 and 30: (30 - 25) / 3 / 4 = 0.417, and its
    // root is 0.645.
    const auto error = [n](double sum, double squares) {
        return std::sqrt((squares - sum * sum / n) / (n - 1) / n);
    };
    return {servedSum / n, error(servedSum, servedSquares), lineSum / n, error(lineSum, lineSquares)};
}

class TheoryAgainstMonteCarlo : public testing::TestWithParam<HorizonCase> {};

// With 20,000 runs the means are close to normal, where four standard errors are exceeded about 6
// times in 100,000. The fixed seed keeps the outcome from varying between runs.
TEST_P(TheoryAgainstMonteCarlo, AgreesWithinFourStandardErrors)
{
    const TModelParameters& p = GetParam().p;
    const MonteCarlo simulated = Simulate(p, 20000, 20261215);
    const TWindow theory = Window(p);
    EXPECT_NEAR(theory.Served, simulated.Served, 4 * simulated.ServedError);
    EXPECT_NEAR(theory.AverageQueueLength, simulated.Line, 4 * simulated.LineError);
}

INSTANTIATE_TEST_SUITE_P(Cases, TheoryAgainstMonteCarlo,
                         testing::Values(HorizonCase{"EightyPercent", FamilyModel(10, 8, 500)},
                                         HorizonCase{"Overloaded", FamilyModel(8, 10, 300)}),
                         [](const auto& info) { return info.param.name; });

struct ToleranceCase {
    const char* name;
    TModelParameters p;
    double tolerance;
};

class TheoryTruncation : public testing::TestWithParam<ToleranceCase> {};

// The left-out mass is what the figures may lack: a served count short of a
// far tighter one by more than the stated bound would mean the mass was
// under-reported.
TEST_P(TheoryTruncation, LeavesOutOnlyWhatItReports)
{
    const ToleranceCase& c = GetParam();
    const TWindow loose = Window(c.p, c.tolerance);
    // The stricter run stands in for the exact value; its own truncation is negligible beside the
    // loosest tolerances.
    const TWindow tight = Window(c.p, 1e-15);
    EXPECT_GE(loose.TruncatedMass, 0);
    // The reported mass also has to keep the promise made by the tolerance asked for.
    EXPECT_LT(loose.TruncatedMass, c.tolerance);
    const double scale = c.p.Horizon * std::max(Lambda(c.p), Mu(c.p));
    // The same conversion as in TheoryErrorBound, from a share of mass to a count of clients.
    const double rounding = scale * RoundingBound(c.p);
    const double shortfall = scale * loose.TruncatedMass;
    // Leaving terms out can only lower the count, so the loose run may exceed the tight one by
    // rounding alone.
    EXPECT_LE(loose.Served, tight.Served + rounding);
    // The check that matters for under-reported mass: the shortfall may not be larger than what
    // the loose run itself owns up to.
    EXPECT_GE(loose.Served, tight.Served - shortfall - rounding);
    // One-sided as well, since truncation lowers the line too; the 1e-12 is for rounding.
    EXPECT_LE(loose.AverageQueueLength, tight.AverageQueueLength * (1 + 1e-12));
}

// The first three cases vary the tolerance over nine orders of magnitude on one model; the last
// repeats the loosest under overload, where the line keeps growing.
INSTANTIATE_TEST_SUITE_P(Cases, TheoryTruncation,
                         testing::Values(ToleranceCase{"DesignedLoosest", {}, 1e-3},
                                         ToleranceCase{"DesignedMiddling", {}, 1e-8},
                                         ToleranceCase{"DesignedDefault", {}, 1e-12},
                                         ToleranceCase{"OverloadedLoosest", FamilyModel(8, 10, 300), 1e-3}),
                         [](const auto& info) { return info.param.name; });

} // namespace
