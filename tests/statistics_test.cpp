/*
 * Checks the mean and the population variance of the first n elements of a series, for 32-bit
 * integers and for doubles. Each table row drives one parameterized test that passes the same
 * series and count to both functions. A separate test passes counts that do not fit the series and
 * expects std::invalid_argument.
 */
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "app/statistics.hpp"

namespace {

struct IntCase {
    const char* name;
    std::vector<std::int32_t> series;
    int n;
    double mean;
    double variance;
};

class StatisticsOfIntegers : public testing::TestWithParam<IntCase> {};

TEST_P(StatisticsOfIntegers, GivesMeanAndPopulationVariance)
{
    const IntCase& c = GetParam();
    // Compared without a tolerance, so a change in summation order or rounding can fail a row.
    EXPECT_EQ(Mean(c.series, c.n), c.mean);
    EXPECT_EQ(Variance(c.series, c.n), c.variance);
}

// For 1, 2, 3, 4 the squared deviations sum to 5, and 5 / 4 = 1.25, where n - 1 would give 1.67.
// The two extremes lie 2147483647.5 from their mean; a difference taken in 32 bits would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatisticsOfIntegers,
    testing::Values(IntCase{"AllEqual", {480, 480, 480, 480, 480}, 5, 480, 0},
                    IntCase{"DivisorIsNNotNMinusOne", {1, 2, 3, 4}, 4, 2.5, 1.25},
                    IntCase{"OnlyTheLeadingNCount", {1, 2, 3, 4, 1000}, 4, 2.5, 1.25},
                    IntCase{"SingleElement", {7}, 1, 7, 0},
                    IntCase{"ExtremesConvertExactly", {INT32_MIN, INT32_MAX}, 2, -0.5, 4611686016279904256.0}),
    [](const auto& info) { return info.param.name; });

struct DoubleCase {
    const char* name;
    std::vector<double> series;
    int n;
    double mean;
    double variance;
};

class StatisticsOfDoubles : public testing::TestWithParam<DoubleCase> {};

TEST_P(StatisticsOfDoubles, GivesMeanAndPopulationVariance)
{
    const DoubleCase& c = GetParam();
    EXPECT_EQ(Mean(c.series, c.n), c.mean);
    EXPECT_EQ(Variance(c.series, c.n), c.variance);
}

// In IndexOrderSum the mean is 0, so the variance is (1e32 + 1 + 1 + 1e32) / 4 = 5e31.
INSTANTIATE_TEST_SUITE_P(Cases, StatisticsOfDoubles,
                         testing::Values(DoubleCase{"TwoHalves", {0.5, 1.5}, 2, 1, 0.25},
                                         DoubleCase{"AllEqual", {2.25, 2.25, 2.25}, 3, 2.25, 0},
                                         // Summed in index order: 1e16 + 1 + 1 loses both ones.
                                         DoubleCase{"IndexOrderSum", {1e16, 1, 1, -1e16}, 4, 0, 5e31}),
                         [](const auto& info) { return info.param.name; });

TEST(Statistics, CountOutsideTheSeriesIsRejected)
{
    const std::vector<double> d{1, 2};
    const std::vector<std::int32_t> i{1, 2};
    // Zero, a negative count and one past the two elements.
    for (int n : {0, -1, 3}) {
        EXPECT_THROW(Mean(d, n), std::invalid_argument) << n;
        EXPECT_THROW(Variance(d, n), std::invalid_argument) << n;
        EXPECT_THROW(Mean(i, n), std::invalid_argument) << n;
        EXPECT_THROW(Variance(i, n), std::invalid_argument) << n;
    }
}

} // namespace
