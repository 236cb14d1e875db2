/*
 * Checks the drawing of random times from a law and a mean. A TLawSampler is built from the two,
 * refuses bad ones in its constructor, and then gives one time for each call with an engine.
 * Statistical tests compare samples with the law's moments, counts or ends; others want exact
 * values, such as the mean itself from a deterministic law. The engines start from fixed seeds, so
 * the samples are the same in each run of the tests. SquaredCv and LawText are checked beside the
 * sampler.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/law_sampler.hpp"
#include "sim/model_parameters.hpp"
#include "sim/run_stream.hpp"
#include "support/sample_moments.hpp"
#include "support/models.hpp"

using namespace mm1sim;

namespace {


TLaw Empirical(std::vector<double> values)
{
    // An empty list goes straight into the law, so that the refusal under test is the sampler's;
    // the pointer is set and the vector behind it is empty.
    if (values.empty())
        return TLaw{TLawKind::Empirical, 0, std::make_shared<const std::vector<double>>(), "values.txt"};
    return EmpiricalLaw(std::move(values), "values.txt");
}

struct LawCase {
    const char* name;
    TLaw law;
    // Handed to the sampler; for the empirical case it is the values' own mean, (1 + 2 + 3 + 10) /
    // 4 = 4.
    double mean;
    // CV^2 of the law, by its textbook formula.
    double squaredCv;
    friend void PrintTo(const LawCase& c, std::ostream* os) { *os << c.name; }
};

class LawSamples : public testing::TestWithParam<LawCase> {};

// 10^5 draws: the sample mean within 5 standard errors of the law's mean, and
// the population variance within 5 of its own standard errors (estimated
// from the sample's fourth central moment) of CV^2 * mean^2.
TEST_P(LawSamples, HaveTheLawsMeanAndCv)
{
    const LawCase& c = GetParam();
    EXPECT_DOUBLE_EQ(SquaredCv(c.law), c.squaredCv);
    TLawSampler sample(c.law, c.mean);
    EXPECT_EQ(sample.Mean(), c.mean);
    TRunEngine engine = RunEngine(2026, 1);
    constexpr int n = 100'000;
    std::vector<double> draws(n);
    for (double& x : draws) {
        x = sample(engine);
        ASSERT_TRUE(x > 0 && std::isfinite(x)) << x;
    }
    const auto [mean, m2, m4] = MomentsOf(draws);
    // The standard error of the mean is mean * CV / sqrt(n): for the exponential law of mean 60 it
    // is 0.19, so the sample mean must lie within 0.95 of 60.
    EXPECT_NEAR(mean, c.mean, 5 * c.mean * std::sqrt(c.squaredCv / n));
    // The variance of a sample variance is about (m4 - m2^2) / n. For the uniform law of mean 1e70
    // the fourth moment stays below 1e280, still a finite double.
    EXPECT_NEAR(m2, c.squaredCv * c.mean * c.mean, 5 * std::sqrt((m4 - m2 * m2) / n));
}

// The next draws are a function of the engine's state alone: a sampler that
// has drawn before and a fresh one agree from the same state.
TEST_P(LawSamples, DependOnTheEngineAlone)
{
    const LawCase& c = GetParam();
    TLawSampler used(c.law, c.mean);
    TRunEngine engine = RunEngine(7, 3);
    // An odd number of draws: a sampler that made normal variates in pairs and kept the second
    // would hold one now and disagree with the fresh one.
    for (int i = 0; i < 17; ++i)
        used(engine);
    TRunEngine copy = engine;
    TLawSampler fresh(c.law, c.mean);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(used(engine), fresh(copy)) << "draw " << i;
    // Equal draws do not show that equally much was taken from the engines; equal states at the
    // end do.
    EXPECT_TRUE(engine == copy);
}

const double MaxUniformCvSquared = MaxUniformCv * MaxUniformCv;

// The deterministic law has its own test below: with a CV of 0 the tolerance on the mean would be
// 0 and leave no room for rounding.
INSTANTIATE_TEST_SUITE_P(
    Laws, LawSamples,
    testing::Values(LawCase{"exponential", Law(TLawKind::Exponential), 60, 1},
                    LawCase{"erlang_3", Law(TLawKind::Erlang, 3), 45, 1.0 / 3},
                    LawCase{"gamma_half", Law(TLawKind::Gamma, 0.5), 45, 0.25},
                    LawCase{"gamma_two", Law(TLawKind::Gamma, 2), 10, 4},
                    LawCase{"lognormal_half", Law(TLawKind::Lognormal, 0.5), 45, 0.25},
                    LawCase{"lognormal_one", Law(TLawKind::Lognormal, 1), 1e-3, 1},
                    LawCase{"uniform_tenth", Law(TLawKind::Uniform, 0.1), 45, 0.01},
                    LawCase{"uniform_widest", Law(TLawKind::Uniform, MaxUniformCv), 1e70, MaxUniformCvSquared},
                    LawCase{"hyperexponential_one", Law(TLawKind::Hyperexponential, 1), 60, 1},
                    LawCase{"hyperexponential_two", Law(TLawKind::Hyperexponential, 2), 60, 4},
                    // Mean 4, population variance (9 + 4 + 1 + 36) / 4.
                    LawCase{"empirical", Empirical({1, 2, 3, 10}), 4, 12.5 / 16}),
    [](const testing::TestParamInfo<LawCase>& info) { return std::string(info.param.name); });

TEST(LawSampler, DeterministicDrawsTheMeanExactly)
{
    TRunEngine engine = RunEngine(1, 0);
    for (const double mean : {60.0, 0.1, 1e75, std::numeric_limits<double>::denorm_min()}) {
        TLawSampler sample(Law(TLawKind::Deterministic), mean);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(sample(engine), mean);
    }
}

TEST(LawSampler, UniformStaysWithinItsEnds)
{
    TRunEngine engine = RunEngine(2, 0);
    for (const double cv : {1e-3, 0.3, MaxUniformCv}) {
        const double mean = 45;
        // A uniform law of half-width h has standard deviation h / sqrt(3), so its ends are mean *
        // (1 -+ sqrt(3) * CV): 21.62 and 68.38 for CV 0.3. At MaxUniformCv the low end is 0 but
        // for rounding, and max keeps it from going below.
        const double low = mean * std::max(0.0, 1 - std::sqrt(3.0) * cv), high = mean * (1 + std::sqrt(3.0) * cv);
        TLawSampler sample(Law(TLawKind::Uniform, cv), mean);
        double least = high, most = low;
        for (int i = 0; i < 100'000; ++i) {
            const double x = sample(engine);
            ASSERT_TRUE(x > 0 && x >= low && x <= high) << "CV " << cv << ": " << x;
            least = std::min(least, x);
            most = std::max(most, x);
        }
        // 10^5 draws come within 10^-4 of the width of either end.
        EXPECT_LT(least - low, 1e-4 * (high - low)) << "CV " << cv;
        // The chance that 10^5 even draws all miss such a strip is (1 - 10^-4)^(10^5), about e^-10
        // or 1 in 22,000; the fixed seed makes the outcome the same each time.
        EXPECT_LT(high - most, 1e-4 * (high - low)) << "CV " << cv;
    }
}

TEST(LawSampler, UniformNarrowerThanADoubleDrawsTheMean)
{
    TRunEngine engine = RunEngine(2, 1);
    // Both ends, 45 * (1 -+ 1.7e-300), round to 45, so no other double lies between them.
    TLawSampler sample(Law(TLawKind::Uniform, 1e-300), 45);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(sample(engine), 45);
}

TEST(LawSampler, EmpiricalDrawsItsValuesEvenly)
{
    const std::vector<double> values = {0.5, 2, 7, 7.25, 100};
    TLawSampler sample(Empirical(values), 23.35);
    TRunEngine engine = RunEngine(3, 0);
    constexpr int n = 100'000;
    std::map<double, int> counts;
    for (int i = 0; i < n; ++i)
        ++counts[sample(engine)];
    // Draws must be the stored doubles unchanged, or they would count under other keys. The size
    // is checked first because counts[v] below adds a missing value with count 0.
    ASSERT_EQ(counts.size(), values.size());
    // A count is binomial with n = 10^5 and chance 1/5: 20000 expected with standard deviation
    // 126.5, so 19368 to 20632 passes.
    const double expected = n / 5.0, sd = std::sqrt(n * 0.2 * 0.8);
    for (const double v : values)
        EXPECT_NEAR(counts[v], expected, 5 * sd) << v;
}

// Erlang with one phase is Boost's gamma of shape 1, which draws the same
// unit exponential as the exponential law: the same times, not only the same
// law.
TEST(LawSampler, ErlangOfOnePhaseDrawsAsExponential)
{
    TLawSampler erlang(Law(TLawKind::Erlang, 1), 45), exponential(Law(TLawKind::Exponential), 45);
    // Both engines start in the same state, and the draws stay in step as long as both laws take
    // the same amount from them.
    TRunEngine a = RunEngine(4, 0), b = RunEngine(4, 0);
    for (int i = 0; i < 10'000; ++i)
        ASSERT_EQ(erlang(a), exponential(b)) << "draw " << i;
}

struct ExtremeCase {
    const char* name;
    TLaw law;
    friend void PrintTo(const ExtremeCase& c, std::ostream* os) { *os << c.name; }
};

class ExtremeLaws : public testing::TestWithParam<ExtremeCase> {};

// At the ends of the parameters' ranges, and with the smallest and largest
// means, draws that underflow are raised above 0 and none overflows.
TEST_P(ExtremeLaws, DrawPositiveFiniteTimes)
{
    TRunEngine engine = RunEngine(5, 0);
    // Times the smallest positive double, a unit draw below 1/2 rounds to 0, which the sampler
    // must raise; at MaxParameter the long tails are what could overflow.
    for (const double mean : {std::numeric_limits<double>::denorm_min(), 1e-300, 1.0, MaxParameter}) {
        TLawSampler sample(GetParam().law, mean);
        for (int i = 0; i < 20'000; ++i) {
            const double x = sample(engine);
            ASSERT_TRUE(x > 0 && std::isfinite(x)) << "mean " << mean << ": " << x;
        }
    }
}

// lognormal_least takes the smallest positive double as its CV, whose square is 0 in doubles.
INSTANTIATE_TEST_SUITE_P(
    Ends, ExtremeLaws,
    testing::Values(ExtremeCase{"exponential", Law(TLawKind::Exponential)},
                    ExtremeCase{"erlang_most", Law(TLawKind::Erlang, static_cast<double>(MaxErlangPhases))},
                    ExtremeCase{"gamma_least", Law(TLawKind::Gamma, MinGammaCv)},
                    ExtremeCase{"gamma_most", Law(TLawKind::Gamma, MaxLawCv)},
                    ExtremeCase{"lognormal_least", Law(TLawKind::Lognormal, std::numeric_limits<double>::denorm_min())},
                    ExtremeCase{"lognormal_most", Law(TLawKind::Lognormal, MaxLawCv)},
                    ExtremeCase{"uniform_widest", Law(TLawKind::Uniform, MaxUniformCv)},
                    ExtremeCase{"hyperexponential_most", Law(TLawKind::Hyperexponential, MaxLawCv)}),
    [](const testing::TestParamInfo<ExtremeCase>& info) { return std::string(info.param.name); });

// Each case has one fault: the first five have a bad mean and a good law, the others mean 1 and a
// bad law.
struct RefusedCase {
    const char* name;
    TLaw law;
    double mean;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedLaws : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLaws, RaiseInvalidArgument)
{
    EXPECT_THROW(TLawSampler(GetParam().law, GetParam().mean), std::invalid_argument);
}

// NaN fails comparisons, so a check of the form mean <= 0 would let it through; the range must be
// tested so that NaN falls outside. The laws here are built in code and never passed ReadLaw, so
// the sampler has to check them itself.
INSTANTIATE_TEST_SUITE_P(
    Refused, RefusedLaws,
    testing::Values(RefusedCase{"mean_zero", Law(TLawKind::Exponential), 0},
                    RefusedCase{"mean_negative", Law(TLawKind::Deterministic), -1},
                    RefusedCase{"mean_nan", Law(TLawKind::Exponential), std::nan("")},
                    RefusedCase{"mean_infinite", Law(TLawKind::Exponential), std::numeric_limits<double>::infinity()},
                    RefusedCase{"mean_above_most", Law(TLawKind::Exponential), 1.0000000000000001e75},
                    RefusedCase{"erlang_zero", Law(TLawKind::Erlang, 0), 1},
                    RefusedCase{"erlang_fraction", Law(TLawKind::Erlang, 2.5), 1},
                    RefusedCase{"erlang_above_most", Law(TLawKind::Erlang, MaxErlangPhases + 1.0), 1},
                    RefusedCase{"gamma_below_least", Law(TLawKind::Gamma, 0.00099), 1},
                    RefusedCase{"gamma_above_most", Law(TLawKind::Gamma, 1000.5), 1},
                    RefusedCase{"lognormal_zero", Law(TLawKind::Lognormal, 0), 1},
                    RefusedCase{"lognormal_nan", Law(TLawKind::Lognormal, std::nan("")), 1},
                    RefusedCase{"uniform_above_most", Law(TLawKind::Uniform, 0.5773502691896258), 1},
                    RefusedCase{"hyperexponential_below_one", Law(TLawKind::Hyperexponential, 0.99), 1},
                    RefusedCase{"empirical_without_values", Law(TLawKind::Empirical), 1},
                    RefusedCase{"empirical_empty", Empirical({}), 1}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(LawSampler, SquaredCvOfEmpiricalValuesHoldsAtAnyScale)
{
    // Mean 2e-200, deviations of half the mean: CV^2 = 1/4, though the
    // values' squares underflow.
    EXPECT_NEAR(SquaredCv(Empirical({1e-200, 3e-200})), 0.25, 1e-15);
    EXPECT_NEAR(SquaredCv(Empirical({1e75, 3e75})), 0.25, 1e-15);
    EXPECT_EQ(SquaredCv(Empirical({7, 7, 7})), 0);
}

TEST(LawSampler, LawTextIsTheCommandLinesText)
{
    EXPECT_EQ(LawText(Law(TLawKind::Exponential)), "exponential");
    EXPECT_EQ(LawText(Law(TLawKind::Deterministic)), "deterministic");
    EXPECT_EQ(LawText(Law(TLawKind::Erlang, 3)), "erlang:3");
    EXPECT_EQ(LawText(Law(TLawKind::Gamma, 0.1)), "gamma:0.1");
    EXPECT_EQ(LawText(Law(TLawKind::Lognormal, 1000)), "lognormal:1000");
    // Numbers are written short yet exact: 0.1 above has no further digits, and these 16 are
    // enough for ReadLaw to return the same double.
    EXPECT_EQ(LawText(Law(TLawKind::Uniform, MaxUniformCv)), "uniform:0.5773502691896257");
    EXPECT_EQ(LawText(Law(TLawKind::Hyperexponential, 2.5)), "hyperexponential:2.5");
    EXPECT_EQ(LawText(Empirical({1})), "empirical:values.txt");
}

} // namespace
