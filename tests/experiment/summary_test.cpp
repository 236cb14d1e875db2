/*
 * Feeds small series into moments one value at a time and checks the summary made from them. Exact
 * comparisons cover the mean, the population variance and series without spread, where rounding in
 * the power sums must not show. Further tests fix how many values each optional part needs,
 * compare the intervals with hand computations, and expect an exception for a bad confidence or an
 * empty series. Most tests build their input through the same helper, so accumulation and
 * summarizing are tested together.
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/summary.hpp"

using namespace mm1sim;

namespace {

// Values are added in the order given. Their order and size matter to the rounding tests, so they
// are not sorted or scaled first.
TMoments MomentsOf(const std::vector<double>& values)
{
    TMoments m;
    for (double x : values)
        m.Add(x);
    return m;
}

struct MeanCase {
    const char* name;
    std::vector<double> values;
    double mean;
    double variance;
};

class SummaryMean : public testing::TestWithParam<MeanCase> {};

TEST_P(SummaryMean, GivesMeanAndPopulationVariance)
{
    const MeanCase& c = GetParam();
    const TSummary s = Summarize(MomentsOf(c.values), 0.95);
    EXPECT_EQ(s.Count, static_cast<std::int64_t>(c.values.size()));
    // Equality is exact on purpose. For 1e16, 1, 1, -1e16 a plain sum in double loses both ones
    // and gives a mean of 0, while the expected mean is 2 / 4 = 0.5.
    EXPECT_EQ(s.Mean, c.mean);
    EXPECT_EQ(s.Variance, c.variance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryMean,
    testing::Values(MeanCase{"DivisorIsN", {1, 2, 3, 4}, 2.5, 1.25},
                    // Power sums near 4e32 must still leave the spread intact.
                    MeanCase{"LargeMeanSmallSpread",
                             {1e8 + 1, 1e8 + 2, 1e8 + 3, 1e8 + 4},
                             1e8 + 2.5,
                             1.25},
                    MeanCase{"SingleValue", {-7.25}, -7.25, 0},
                    MeanCase{"BigOnesCancel", {1e16, 1, 1, -1e16}, 0.5, 5e31}),
    [](const auto& info) { return info.param.name; });

// A count must be at least 4, since the test expects both intervals to exist and the variance
// interval needs that many values.
struct EqualCase {
    const char* name;
    double value;
    int count;
};

class SummaryOfEqualValues : public testing::TestWithParam<EqualCase> {};

TEST_P(SummaryOfEqualValues, HasZeroSpreadAndPointIntervals)
{
    const EqualCase& c = GetParam();
    const std::vector<double> values(static_cast<std::size_t>(c.count), c.value);
    const TSummary s = Summarize(MomentsOf(values), 0.99);
    EXPECT_EQ(s.Mean, c.value);
    EXPECT_EQ(s.Variance, 0);
    // An empty optional does not equal 0.0, so this also checks that the standard error is
    // present. The same holds for the two intervals below.
    EXPECT_EQ(s.StandardError, 0.0);
    EXPECT_EQ(s.MeanInterval, (TInterval{c.value, c.value}));
    EXPECT_EQ(s.VarianceInterval, (TInterval{0, 0}));
}

// n·x² beyond 113 bits makes the power sums round; the variance must not.
INSTANTIATE_TEST_SUITE_P(Cases, SummaryOfEqualValues,
                         testing::Values(EqualCase{"Tenths", 0.1, 7},
                                         // Σx² − (Σx)²/n would leave 1.6e-27 here.
                                         EqualCase{"SquaredSumRoundsOtherwise", 976.10466469950768, 13},
                                         EqualCase{"ManyFullSignificands", std::numbers::pi, 5000},
                                         EqualCase{"NegativeAndLarge", -1e8 - 0.5, 1001},
                                         EqualCase{"TinyWithUnderflowingFourthPowers", 3e-100, 4}),
                         [](const auto& info) { return info.param.name; });

// The standard error and the mean interval share one flag because they appear together, from two
// values on. The variance interval starts at four, so the case of three has the first two but not
// the last.
struct PartsCase {
    const char* name;
    std::vector<double> values;
    bool hasMeanInterval;
    bool hasVarianceInterval;
};

class SummaryParts : public testing::TestWithParam<PartsCase> {};

TEST_P(SummaryParts, ExistWhenThereAreEnoughValues)
{
    const PartsCase& c = GetParam();
    const TSummary s = Summarize(MomentsOf(c.values), 0.95);
    EXPECT_EQ(s.StandardError.has_value(), c.hasMeanInterval);
    EXPECT_EQ(s.MeanInterval.has_value(), c.hasMeanInterval);
    EXPECT_EQ(s.VarianceInterval.has_value(), c.hasVarianceInterval);
}

INSTANTIATE_TEST_SUITE_P(Cases, SummaryParts,
                         testing::Values(PartsCase{"One", {5}, false, false},
                                         PartsCase{"Two", {5, 6}, true, false},
                                         PartsCase{"Three", {5, 6, 8}, true, false},
                                         PartsCase{"Four", {5, 6, 8, 11}, true, true}),
                         [](const auto& info) { return info.param.name; });

struct IntervalCase {
    const char* name;
    std::vector<double> values;
    double confidence;
    double standardError;
    TInterval mean;
    TInterval variance;
};

class SummaryIntervals : public testing::TestWithParam<IntervalCase> {};

TEST_P(SummaryIntervals, MatchTheHandComputation)
{
    const IntervalCase& c = GetParam();
    const TSummary s = Summarize(MomentsOf(c.values), c.confidence);
    // The checks below dereference all three, which is undefined for an empty optional, so the
    // test must stop here if one is missing.
    ASSERT_TRUE(s.StandardError && s.MeanInterval && s.VarianceInterval);
    // The tolerance is absolute. The largest figure compared is about 42, where neighbouring
    // doubles lie about 7e-15 apart, so a few roundings fit within it.
    const double tolerance = 1e-13;
    EXPECT_NEAR(*s.StandardError, c.standardError, tolerance);
    // For 1 to 5 at 0.95 the half-width is 2.7764 · 0.7071 = 1.9632, which gives 3 − 1.9632 =
    // 1.0368.
    EXPECT_NEAR(s.MeanInterval->Lower, c.mean.Lower, tolerance);
    EXPECT_NEAR(s.MeanInterval->Upper, c.mean.Upper, tolerance);
    // The interval is centred on s², with divisor n − 1, not on the population variance in the
    // summary. For 1 to 5 that is 2.5 − 1.96 · √0.735 = 0.8197, whereas the population variance is
    // 2.
    EXPECT_NEAR(s.VarianceInterval->Lower, c.variance.Lower, tolerance);
    EXPECT_NEAR(s.VarianceInterval->Upper, c.variance.Upper, tolerance);
}

// Worked with t(4) quantiles 2.7764451051977944 (0.975) and 2.1318467863266503
// (0.95), normal ones 1.9599639845400542 (0.975) and 1.6448536269514727 (0.95).
// 1..5: mean 3, s² = 2.5, SE = √0.5, m₄ = 34/5, Var(s²) = (6.8 − 2.5²/2)/5 = 0.735.
// 0,0,0,0,10: mean 2, s² = 20, SE = 2, m₄ = 832, Var(s²) = (832 − 20²/2)/5 = 126.4.
INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryIntervals,
    testing::Values(IntervalCase{"OneToFive", {1, 2, 3, 4, 5}, 0.95, 0.70710678118654752,
                                 {1.0367568385224423, 4.9632431614775577},
                                 {0.81968091327564139, 4.1803190867243586}},
                    IntervalCase{"SkewedAtNinety", {0, 0, 0, 0, 10}, 0.90, 2,
                                 {-2.2636935726533006, 6.2636935726533006},
                                 {1.5072800108350637, 38.492719989164936}},
                    // 20 − 1.96·√126.4 is below 0.
                    IntervalCase{"SkewedVarianceClampedAtZero", {0, 0, 0, 0, 10}, 0.95, 2,
                                 {-3.5528902103955887, 7.5528902103955887},
                                 {0, 42.035434984037359}}),
    [](const auto& info) { return info.param.name; });

TEST(Summary, ConfidenceOutsideZeroToOneIsRefused)
{
    const TMoments m = MomentsOf({1, 2, 3, 4});
    // Both ends are excluded. NaN compares false with everything, so a check that only asks
    // whether the value is too low or too high would let it through.
    for (double c : {0.0, 1.0, -0.5, 1.5, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
        EXPECT_THROW(Summarize(m, c), std::invalid_argument) << c;
}

TEST(Summary, NoValuesIsRefused)
{
    // Having no values is an error, unlike having too few for an interval, which just leaves the
    // optional parts empty.
    EXPECT_THROW(Summarize(TMoments{}, 0.95), std::invalid_argument);
}

} // namespace
