#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/statistics.hpp"

using namespace mm1sim;

namespace {

// One table for both overloads: an integer case's values are whole numbers,
// converted exactly to the int32 series it is run on.
struct SeriesCase {
    const char* name;
    bool integers;
    std::vector<double> series;
    int n;
    double mean;
    double variance;
};

class Statistics : public testing::TestWithParam<SeriesCase> {};

TEST_P(Statistics, GivesMeanAndPopulationVariance)
{
    const SeriesCase& c = GetParam();
    if (c.integers) {
        const std::vector<std::int32_t> series(c.series.begin(), c.series.end());
        EXPECT_EQ(Mean(series, c.n), c.mean);
        EXPECT_EQ(Variance(series, c.n), c.variance);
    } else {
        EXPECT_EQ(Mean(c.series, c.n), c.mean);
        EXPECT_EQ(Variance(c.series, c.n), c.variance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Statistics,
    testing::Values(SeriesCase{"IntegersAllEqual", true, {480, 480, 480, 480, 480}, 5, 480, 0},
                    SeriesCase{"DivisorIsNNotNMinusOne", true, {1, 2, 3, 4}, 4, 2.5, 1.25},
                    SeriesCase{"OnlyTheLeadingNCount", true, {1, 2, 3, 4, 1000}, 4, 2.5, 1.25},
                    SeriesCase{"SingleElement", true, {7}, 1, 7, 0},
                    SeriesCase{"ExtremesConvertExactly", true, {INT32_MIN, INT32_MAX}, 2, -0.5,
                               4611686016279904256.0},
                    SeriesCase{"TwoHalves", false, {0.5, 1.5}, 2, 1, 0.25},
                    SeriesCase{"DoublesAllEqual", false, {2.25, 2.25, 2.25}, 3, 2.25, 0},
                    // Deviations from the mean, not the mean of squares less
                    // the squared mean, which cancels away the spread here.
                    SeriesCase{"LargeMeanSmallSpread", false, {1e8 + 1, 1e8 + 2, 1e8 + 3, 1e8 + 4}, 4,
                               1e8 + 2.5, 1.25},
                    // Summed in index order: 1e16 + 1 + 1 loses both ones.
                    SeriesCase{"IndexOrderSum", false, {1e16, 1, 1, -1e16}, 4, 0, 5e31}),
    [](const auto& info) { return info.param.name; });

TEST(Statistics, CountOutsideTheSeriesIsRejected)
{
    const std::vector<double> d{1, 2};
    const std::vector<std::int32_t> i{1, 2};
    for (int n : {0, -1, 3}) {
        EXPECT_THROW(Mean(d, n), std::invalid_argument) << n;
        EXPECT_THROW(Variance(d, n), std::invalid_argument) << n;
        EXPECT_THROW(Mean(i, n), std::invalid_argument) << n;
        EXPECT_THROW(Variance(i, n), std::invalid_argument) << n;
    }
}

} // namespace
