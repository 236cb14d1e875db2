/*
 * Checks that TPercentileBins, which counts values in bins instead of keeping them, gives the
 * percentiles of the values put in. BinsOf fills the bins for the tests; the answers are held to
 * hand-worked cases for whole numbers, and to OrderStatistic, which sorts the values, for real
 * ones. The remaining tests cover merging, the round trip through Sorted and FromSorted, equality,
 * and the input that must be refused.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/percentile_bins.hpp"

using namespace mm1sim;

namespace {

TPercentileBins BinsOf(const std::vector<double>& values)
{
    TPercentileBins bins;
    for (const double x : values)
        bins.Add(x);
    return bins;
}

// The p-th percentile as defined, from the sorted values themselves: the
// smallest value with at least p % of them at or below it.
double OrderStatistic(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const double n = static_cast<double>(values.size());
    // Compares i + 1 times 100 with p · n, so no rank is rounded up by hand: for p = 5 and n = 21,
    // 100 falls short of 105 and 200 does not, giving the second value.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (static_cast<double>(i + 1) * 100 >= p * n)
            return values[i];
    // For p up to 100 the loop has returned by the largest value at the latest. The values must
    // not be empty.
    return values.back();
}

struct WholeCase {
    const char* name;
    std::vector<double> values;
    double p;
    double expected;
};

class PercentileOfWholeValues : public testing::TestWithParam<WholeCase> {};

// Worked by hand: the rank is ⌈p · n / 100⌉, counted from the smallest.
TEST_P(PercentileOfWholeValues, IsTheRunValueAtItsRank)
{
    const WholeCase& c = GetParam();
    // Compared without tolerance: with true the bin's lower edge comes back, while the false used
    // for real values gives its middle.
    EXPECT_EQ(BinsOf(c.values).Percentile(c.p, true), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PercentileOfWholeValues,
    testing::Values(WholeCase{"OneValue", {7}, 5, 7}, WholeCase{"OneValueTop", {7}, 100, 7},
                    // 20 values: 5 % is exactly the first, 95 % exactly the 19th.
                    WholeCase{"OnABoundaryLow", {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
                              5, 1},
                    WholeCase{"OnABoundaryHigh", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
                              95, 19},
                    // 21 values: 5 % of 21 is 1.05, so the second.
                    WholeCase{"PastABoundary", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
                              5, 1},
                    WholeCase{"MedianOfAnEvenCountTakesTheLower", {4, 1, 3, 2}, 50, 2},
                    WholeCase{"RepeatedValues", {0, 0, 0, 5, 5}, 60, 0},
                    WholeCase{"LargestBelowExactRange", {2047, 2047, 3}, 50, 2047},
                    // Past 2^11 a bin holds two whole numbers: its lower edge stands for both.
                    WholeCase{"PastExactRange", {2049, 2049, 3}, 50, 2048},
                    WholeCase{"Negative", {-3, -1, -2}, 50, -2}),
    [](const auto& info) { return info.param.name; });

TEST(PercentileBins, RealValuesLieWithinTheResolutionOfTheirOrderStatistic)
{
    std::mt19937_64 engine(11);
    // The median is e^3, about 20, and the spread covers many powers of two, so bins of very
    // different widths are tried.
    std::lognormal_distribution<double> law(3, 2);
    std::vector<double> values(5001);
    for (double& x : values)
        x = law(engine);
    // Makes zero the smallest value, for the last check: 0.01 % of 5001 is about 0.5, so rank 1.
    values[17] = 0;
    const TPercentileBins bins = BinsOf(values);
    for (const double p : {0.1, 5.0, 33.3, 50.0, 95.0, 100.0}) {
        // The middle is at most half a width from any value in its bin: near 1024 the width is 1
        // and the bound 0.5.
        const double exact = OrderStatistic(values, p);
        // The middle of a bin of relative width at most 2^-10.
        EXPECT_LE(std::abs(bins.Percentile(p, false) - exact), std::ldexp(exact, -11)) << p;
    }
    EXPECT_EQ(bins.Percentile(0.01, false), 0) << "zero has a bin of its own";
}

TEST(PercentileBins, CountsAddToTheSameInAnyOrderAndSplit)
{
    std::mt19937_64 engine(5);
    std::exponential_distribution<double> law(0.01);
    std::vector<double> values(3000);
    for (double& x : values)
        x = law(engine);
    const TPercentileBins whole = BinsOf(values);
    std::shuffle(values.begin(), values.end(), engine);
    // The last 2000 values first, then the first 1000, so the merge order differs from the
    // shuffled order too.
    TPercentileBins parts = BinsOf({values.begin() + 1000, values.end()});
    parts += BinsOf({values.begin(), values.begin() + 1000});
    EXPECT_EQ(parts, whole);
    EXPECT_EQ(parts.Count(), 3000u);
    EXPECT_EQ(TPercentileBins::FromSorted(whole.Sorted()), whole);
    for (const double p : ReportedPercentiles)
        EXPECT_EQ(parts.Percentile(p, false), whole.Percentile(p, false));
}

// Bins are equal only with the same counts in the same bins, however they
// were filled.
TEST(PercentileBins, EqualOnlyWithTheSameCountsInTheSameBins)
{
    const TPercentileBins base = BinsOf({1, 2, 2, 5000.5, 0});
    struct {
        const char* name;
        std::vector<double> values;
        bool equal;
    } const cases[] = {
        {"SameInAnotherOrder", {5000.5, 2, 0, 1, 2}, true},
        {"OneCountMoved", {1, 1, 2, 5000.5, 0}, false},
        {"OtherBinSameTotal", {1, 2, 2, 6000.5, 0}, false},
        {"OneMore", {1, 2, 2, 5000.5, 0, 3}, false},
        {"OneLess", {1, 2, 2, 5000.5}, false},
    };
    for (const auto& c : cases) {
        const TPercentileBins other = BinsOf(c.values);
        // Asked both ways round, since a bin filled on one side alone, as the 3 in OneMore, could
        // be missed by a comparison that walks only the other side's bins.
        EXPECT_EQ(other == base, c.equal) << c.name;
        EXPECT_EQ(base == other, c.equal) << c.name;
    }
}

TEST(PercentileBins, RefusesWhatNoRunGives)
{
    TPercentileBins bins;
    EXPECT_THROW(bins.Percentile(50, false), std::invalid_argument);
    EXPECT_THROW(bins.Add(NAN), std::invalid_argument);
    EXPECT_THROW(bins.Add(INFINITY), std::invalid_argument);
    EXPECT_EQ(bins.Count(), 0u);
    // With one value held, the refusals of 0 and 100.5 come from the percentage and not from
    // emptiness.
    bins.Add(1);
    EXPECT_THROW(bins.Percentile(0, false), std::invalid_argument);
    EXPECT_THROW(bins.Percentile(100.5, false), std::invalid_argument);
    EXPECT_THROW(TPercentileBins::FromSorted({{-0.0, 1}}), std::invalid_argument);
    EXPECT_THROW(TPercentileBins::FromSorted({{1.0, 0}}), std::invalid_argument);
    // The next double above 1 falls inside the bin that starts at 1, so it cannot stand for a bin
    // itself.
    EXPECT_THROW(TPercentileBins::FromSorted({{std::nextafter(1.0, 2.0), 1}}), std::invalid_argument);
    EXPECT_THROW(TPercentileBins::FromSorted({{INFINITY, 1}}), std::invalid_argument);
}

} // namespace
