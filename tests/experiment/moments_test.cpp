/*
 * Checks the count and the first four power sums kept by TMoments against __float128 figures,
 * whose 113-bit significand holds results that a double would round. The same values must also
 * give equal moments in whatever order or grouping they are added, and moments rebuilt from their
 * own parts must compare equal. Values, counts and powers out of range must throw, and a refused
 * Add must leave the object unchanged.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/moments.hpp"
#include "support/accumulate.hpp"

using namespace mm1sim;

namespace {

using TQuad = __float128;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TMoments MomentsOf(const std::vector<double>& values)
{
    TMoments m;
    for (double x : values)
        m.Add(x);
    return m;
}

struct PowerSumCase {
    const char* name;
    std::vector<double> values;
    std::array<TQuad, 4> sums;
};

// The powers of one double x, correctly rounded to __float128: x² is exact
// there, and x³ = x²·x and x⁴ = x²·x² round once each.
PowerSumCase PowersOf(const char* name, double x)
{
    // Converting x first makes the product a __float128 one: two 53-bit significands need at most
    // 106 bits. Multiplying as doubles would round before the conversion.
    const TQuad square = TQuad(x) * x;
    return {name, {x}, {x, square, square * x, square * square}};
}

class MomentsPowerSums : public testing::TestWithParam<PowerSumCase> {};

TEST_P(MomentsPowerSums, AreTheExactPowerSums)
{
    const PowerSumCase& c = GetParam();
    const TMoments m = MomentsOf(c.values);
    EXPECT_EQ(m.Count(), static_cast<std::int64_t>(c.values.size()));
    // Powers count from 1 but the array from 0, hence k - 1.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(m.PowerSum(k).Value(), c.sums[static_cast<std::size_t>(k - 1)]) << "k = " << k;
}

// (1e8 + 4)⁴ needs 107 bits and (2^27 + 1)⁴ 109, beyond any double but exact
// in __float128, as are the sums of a few of them.
constexpr double Big = 1e8;
constexpr TQuad QBig = Big;
constexpr double Odd = 134217729; // 2^27 + 1
constexpr TQuad QOdd = Odd;

// The sums are written out by hand: {-3, 2} gives -1, 9 + 4 = 13, -27 + 8 = -19 and 81 + 16 = 97.
// LargeIntegers expands (Big + i)^k over i = 1 to 4, so its constant terms are the sums of
// OneToFour.
INSTANTIATE_TEST_SUITE_P(
    Cases, MomentsPowerSums,
    testing::Values(
        PowerSumCase{"OneToFour", {1, 2, 3, 4}, {10, 30, 100, 354}},
        PowerSumCase{"OddPowersKeepTheSign", {-3, 2}, {-1, 13, -19, 97}},
        PowerSumCase{"LargeIntegers",
                     {Big + 1, Big + 2, Big + 3, Big + 4},
                     {4 * QBig + 10, 4 * QBig * QBig + 20 * QBig + 30,
                      4 * QBig * QBig * QBig + 30 * QBig * QBig + 90 * QBig + 100,
                      4 * QBig * QBig * QBig * QBig + 40 * QBig * QBig * QBig + 180 * QBig * QBig +
                          400 * QBig + 354}},
        PowerSumCase{"SquareNeedsMoreThanADouble",
                     {Odd},
                     {QOdd, QOdd * QOdd, QOdd * QOdd * QOdd, QOdd * QOdd * QOdd * QOdd}},
        PowersOf("FullSignificand", 0.1),
        PowersOf("NegativeFullSignificand", -std::numbers::pi),
        PowersOf("SmallButAboveTheUnderflowBound", 1e-60)),
    [](const auto& info) { return info.param.name; });

struct RandomCase {
    const char* name;
    std::uint64_t seed;
    unsigned minField;
    unsigned maxField;
};

class MomentsGrouping : public testing::TestWithParam<RandomCase> {};

TEST_P(MomentsGrouping, EveryOrderAndGroupingGivesTheSameMoments)
{
    const RandomCase& c = GetParam();
    // A fixed seed makes both the values and the groupings repeat from run to run.
    std::mt19937_64 engine(c.seed);
    std::vector<double> values(500);
    for (double& x : values)
        x = RandomDouble(engine, c.minField, c.maxField);
    const auto ways = AccumulateInManyWays<TMoments>(values, engine);
    // Compared with ==, not within a tolerance, so a single rounding that depends on the order
    // would fail.
    for (const auto& [name, m] : ways)
        EXPECT_EQ(m, ways.front().second) << name;
    EXPECT_EQ(ways.front().second.Count(), 500);
}

// Exponent field 1023 + e holds [2^e, 2^(e+1)). Below about 2^-216 the split
// terms of x⁴ underflow and the sums are no longer exact, but they must still
// not depend on the order.
INSTANTIATE_TEST_SUITE_P(Cases, MomentsGrouping,
                         testing::Values(RandomCase{"WaitLike", 1, 1023 - 4, 1023 + 10},
                                         RandomCase{"WideRange", 2, 1023 - 200, 1023 + 250},
                                         RandomCase{"PartsUnderflow", 3, 1023 - 320, 1023 - 260}),
                         [](const auto& info) { return info.param.name; });

TEST(Moments, ValuesWithoutAFiniteFourthPowerAreRefusedAndChangeNothing)
{
    const TMoments before = MomentsOf({1, 2.5});
    // The limit is on the fourth power, not on x: 3e77 to the fourth is 8.1e309, past the largest
    // double of about 1.8e308, while 1e77 gives 1e308 and is accepted below.
    for (double x : {NaN, Inf, -Inf, 1e300, -3e77}) {
        TMoments m = before;
        EXPECT_THROW(m.Add(x), std::invalid_argument) << x;
        EXPECT_EQ(m, before) << x;
    }
    TMoments m;
    EXPECT_NO_THROW(m.Add(1e77));
}

TEST(Moments, PartsReadBackGiveTheSameMoments)
{
    // Mixes signs and sizes far apart, so the parts have to carry both very high and very low
    // bits.
    const TMoments m = MomentsOf({0.1, -7, 1e70, 3e-200});
    const std::array<TExactSum, 4> sums{m.PowerSum(1), m.PowerSum(2), m.PowerSum(3), m.PowerSum(4)};
    EXPECT_EQ(TMoments::FromParts(m.Count(), sums), m);
}

TEST(Moments, BadPartsAndPowersAreRefused)
{
    const TMoments m = MomentsOf({1, 2});
    EXPECT_THROW(TMoments::FromParts(-1, {}), std::invalid_argument);
    for (int k : {0, 5, -1})
        EXPECT_THROW(m.PowerSum(k), std::invalid_argument) << k;
}

} // namespace
