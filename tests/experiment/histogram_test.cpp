/*
 * Holds MakeHistogram to its binning rule over a table of samples. Each BinCase goes through two
 * tests: one recounts the values against the returned edges without knowing the rule, the other
 * compares the number of bins and, where given, the first edge and the width with expected
 * figures. Samples come from formulas or literals, nothing is drawn at random, so a case gives the
 * same result each time. A second table lists inputs that must end in EAssertionFailed.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/histogram.hpp"
#include "sim/errors.hpp"

using namespace mm1sim;

namespace {

// n values spread as the distribution with quantile function `quantile`:
// its quantiles at (i + ½) / n.
template <class F>
std::vector<double> Quantiles(int n, F quantile)
{
    std::vector<double> values;
    // The half step keeps p strictly inside (0, 1): for n = 1000 it runs from 0.0005 to 0.9995, so
    // quantile functions that are infinite at 0 or 1, such as -log(1 - p), still give finite
    // values.
    for (int i = 0; i < n; ++i)
        values.push_back(quantile((i + 0.5) / n));
    return values;
}

// Both ends are included: Range(0, 7) holds eight values. A first above last gives an empty
// vector.
std::vector<double> Range(int first, int last)
{
    std::vector<double> values;
    for (int v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

// Takes a by value, so the appended copy is returned and the caller's vector stays as it was.
std::vector<double> Concat(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct BinCase {
    const char* name;
    std::vector<double> values;
    TValueKind kind;
    // Compared in every case, while an empty first or width below skips that check.
    int bins;
    // The first edge and the width of every bin, where the rule fixes them.
    std::optional<double> first;
    std::optional<double> width;
};

class Histogram : public testing::TestWithParam<BinCase> {};

TEST_P(Histogram, CountsEveryValueOnceInBinsThatCoverThem)
{
    const BinCase& c = GetParam();
    const THistogram h = MakeHistogram(c.values, c.kind);
    // Fatal on failure, because the loops below read Edges[bin + 1] for each count and would run
    // past the end if there were not one edge more than counts.
    ASSERT_EQ(h.Edges.size(), h.Counts.size() + 1);
    for (std::size_t i = 0; i + 1 < h.Edges.size(); ++i)
        ASSERT_LT(h.Edges[i], h.Edges[i + 1]) << i;
    const auto [min, max] = std::minmax_element(c.values.begin(), c.values.end());
    EXPECT_LE(h.Edges.front(), *min);
    EXPECT_GE(h.Edges.back(), *max);
    // Counted again, value by value, against the edges the histogram names.
    for (std::size_t bin = 0; bin < h.Counts.size(); ++bin) {
        // Bins are closed below and open above, except the last, which also takes its upper edge.
        // With edges 0, 2, ..., 10 the value 2 counts in the second bin and 10 in the last;
        // without the exception the maximum would fall in no bin.
        const bool last = bin + 1 == h.Counts.size();
        const auto inside = std::count_if(c.values.begin(), c.values.end(), [&](double x) {
            return h.Edges[bin] <= x && (x < h.Edges[bin + 1] || (last && x == h.Edges[bin + 1]));
        });
        EXPECT_EQ(h.Counts[bin], static_cast<std::uint64_t>(inside)) << "bin " << bin;
    }
    // Together with the strictly rising edges this shows that no value is lost or counted twice.
    EXPECT_EQ(std::accumulate(h.Counts.begin(), h.Counts.end(), std::uint64_t{0}), c.values.size());
}

TEST_P(Histogram, TakesTheBinsOfTheRule)
{
    const BinCase& c = GetParam();
    const THistogram h = MakeHistogram(c.values, c.kind);
    EXPECT_EQ(h.Counts.size(), static_cast<std::size_t>(c.bins));
    // The difference of two edges keeps the rounding error of the larger one.
    const double tolerance = 1e-12 * std::max(std::abs(h.Edges.front()), std::abs(h.Edges.back()));
    if (c.first) {
        EXPECT_NEAR(h.Edges.front(), *c.first, tolerance);
    }
    if (c.width) {
        for (std::size_t i = 0; i + 1 < h.Edges.size(); ++i)
            EXPECT_NEAR(h.Edges[i + 1] - h.Edges[i], *c.width, tolerance) << i;
    }
    if (c.kind == TValueKind::Whole) {
        for (const double edge : h.Edges)
            EXPECT_EQ(edge + 0.5, std::floor(edge + 0.5)) << "edges lie halfway between whole numbers";
    }
}

const double Pi = std::numbers::pi;

// Columns are the values, kind, bins, first edge and width. UniformFreedmanDiaconis turns p back
// into i / 999, so its values reach 0 and 1 exactly. Sturges' rule gives 1000 values ceil(log2
// 1000) + 1 = 11 bins. Whole values 478 to 495 are 18 values, hence 18 bins from 477.5. Padding a
// lone 12 to five bins spans 9.5 to 14.5, two values either side, but {0, 1} is padded only above,
// so that no bin lies below zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, Histogram,
    testing::Values(
        // IQR 0.5005 of 1000 values in [0, 1]: h = 2 · 0.5005 / 10, 9.99 bins.
        BinCase{"UniformFreedmanDiaconis", Quantiles(1000, [](double p) { return (p * 1000 - 0.5) / 999; }),
                TValueKind::Real, 10, 0.0, 0.1},
        // Exponential quantiles: range 7.6 over h = 2 · ln 3 / 10 gives 34.6 bins.
        BinCase{"ExponentialFreedmanDiaconis", Quantiles(1000, [](double p) { return -std::log(1 - p); }),
                TValueKind::Real, 35, std::nullopt, std::nullopt},
        BinCase{"HeavyTailsStopAtTheMost", Quantiles(1000, [](double p) { return std::tan(Pi * (p - 0.5)); }),
                TValueKind::Real, MaxBins, std::nullopt, std::nullopt},
        // Eight values: range / IQR = 7 / 4 bins, raised to the fewest.
        BinCase{"FewBinsRaisedToTheFewest", Range(0, 7), TValueKind::Real, MinBins, 0.0, 7.0 / MinBins},
        BinCase{"ZeroInterquartileRangeTakesSturges",
                Concat(std::vector<double>(900, 0.0), Quantiles(100, [](double p) { return 1 + p; })),
                TValueKind::Real, 11, 0.0, std::nullopt},
        // Values on the inner edges 2, 4, 6 and 8 belong to the bin above.
        BinCase{"ValuesOnInnerEdges", Range(0, 10), TValueKind::Real, MinBins, 0.0, 2.0},
        BinCase{"ThreeValuesTakeSturges", {1, 2, 4}, TValueKind::Real, MinBins, 1.0, 3.0 / MinBins},
        BinCase{"AllEqualCentredOnTheValue", std::vector<double>(10, 135.5), TValueKind::Real, MinBins,
                135.5 * 0.95, 135.5 * 0.1 / MinBins},
        BinCase{"OneZero", {0.0}, TValueKind::Real, MinBins, -0.05, 0.1 / MinBins},
        BinCase{"TooCloseToSplit", {1e15, 1e15 + 0.125, 1e15 + 0.25}, TValueKind::Real, MinBins,
                std::nullopt, std::nullopt},
        // IQR 5 of 200 values: h = 10 / ∛200 = 1.71 over a range of 9.95.
        BinCase{"NegativeValues", Quantiles(200, [](double p) { return -50 + 10 * p; }), TValueKind::Real, 6,
                -50 + 0.025, 9.95 / 6},
        BinCase{"WholeOneBinPerValue", {478, 480, 480, 495}, TValueKind::Whole, 18, 477.5, 1.0},
        BinCase{"WholeSixtyValues", Range(0, 59), TValueKind::Whole, MaxBins, -0.5, 1.0},
        BinCase{"WholeOneValuePadded", {12, 12, 12}, TValueKind::Whole, MinBins, 9.5, 1.0},
        BinCase{"WholeTwoValuesPadded", {3, 4}, TValueKind::Whole, MinBins, 1.5, 1.0},
        BinCase{"WholeNearZeroPaddedAbove", {0, 1, 0}, TValueKind::Whole, MinBins, -0.5, 1.0},
        BinCase{"WholeNegativePaddedBelow", {-1, -1}, TValueKind::Whole, MinBins, -3.5, 1.0},
        // IQR 500 of 0..999: h = 100, 10 bins of 100 values each.
        BinCase{"WholeWideRange", Range(0, 999), TValueKind::Whole, 10, -0.5, 100.0},
        // IQR 31 of 0..60: h = 62 / ∛61 asks for 4 bins, raised to 5 of 13 values.
        BinCase{"WholeSixtyOneValuesShareBins", Range(0, 60), TValueKind::Whole, MinBins, -0.5, 13.0},
        // 60 bins over 10001 values: 167 each.
        BinCase{"WholeFarOutlier", Concat(Range(0, 60), {10000}), TValueKind::Whole, MaxBins, -0.5, 167.0}),
    [](const auto& info) { return info.param.name; });

struct RefusedCase {
    const char* name;
    std::vector<double> values;
    TValueKind kind;
};

// A fixture of its own, since these inputs have no bins to compare and the tests on Histogram
// would run on every case given to that suite.
class HistogramRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(HistogramRefuses, ValuesItCannotBin)
{
    EXPECT_THROW(static_cast<void>(MakeHistogram(GetParam().values, GetParam().kind)), EAssertionFailed);
}

// In WholeBeyondExactHalves, doubles just below 2^53 lie 1 apart and those above it 2 apart, so
// the edges half a unit either side of the value cannot be represented. FractionAsWhole is refused
// for its kind, not its size: 2.5 would be a valid Real value.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistogramRefuses,
    testing::Values(RefusedCase{"Empty", {}, TValueKind::Real},
                    RefusedCase{"NotANumber", {1, std::nan(""), 3}, TValueKind::Real},
                    RefusedCase{"Infinite", {1, HUGE_VAL}, TValueKind::Real},
                    RefusedCase{"FractionAsWhole", {1, 2.5}, TValueKind::Whole},
                    RefusedCase{"WholeBeyondExactHalves", {0x1p53}, TValueKind::Whole}),
    [](const auto& info) { return info.param.name; });

} // namespace
