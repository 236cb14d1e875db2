/*
 * Checks TExactSum as an accumulator that loses no bit of the doubles added and rounds only when
 * Value() turns the sum into a __float128. Cases worked by hand and random ones added in
 * __float128 fix the value; the grouping test then asks only that different ways of adding the
 * same numbers agree. The limb tests fix the representation and its way back through FromLimbs,
 * and the last two tests the input that must be refused with an exception. Each random test seeds
 * its own engine, so its draws repeat.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "sim/exact_sum.hpp"
#include "support/accumulate.hpp"

using namespace mm1sim;

namespace {

using TQuad = __float128;

constexpr double Max = std::numeric_limits<double>::max();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// 2^-1074, the smallest positive double and the unit of the lowest limb's lowest bit: a sum that
// drops anything at all drops this first.
constexpr double Tiny = std::numeric_limits<double>::denorm_min();

// ldexp gives powers of two exactly down to 2^-1074, so the addends built from it carry just the
// one bit a rounding case needs.
double TwoTo(int e)
{
    return std::ldexp(1.0, e);
}

TExactSum SumOf(const std::vector<double>& values)
{
    TExactSum sum;
    for (double x : values)
        sum.Add(x);
    return sum;
}

struct ValueCase {
    const char* name;
    std::vector<double> addends;
    // A __float128 because some expected sums fit no double: three times Max lies beyond the
    // range, and 1 + 2^-112 needs more than 53 bits.
    TQuad value;
};

class ExactSumValue : public testing::TestWithParam<ValueCase> {};

// A sum halfway between two __float128 values goes to the even one, but the smallest bit beyond
// the half decides otherwise: 1 + 2^-113 gives 1, while a further 2^-1000 makes it 1 + 2^-112.
// Just below 2 the spacing is 2^-112 as well, so 2 - 2^-113 is a tie too, and goes up to 2.
TEST_P(ExactSumValue, IsTheExactSumRoundedToNearestEven)
{
    const ValueCase& c = GetParam();
    const TExactSum sum = SumOf(c.addends);
    EXPECT_EQ(sum.Value(), c.value);
    // The difference of the two comparisons is 1, 0 or -1, so Sign() must return exactly these and
    // not just a number of the right sign.
    EXPECT_EQ(sum.Sign(), (c.value > 0) - (c.value < 0));
    EXPECT_EQ(sum.IsZero(), c.value == 0);
}

// Rounding cases sit at 1, where a __float128 ulp is 2^-112.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExactSumValue,
    testing::Values(ValueCase{"OnesSurviveBetweenBigValues", {1e16, 1, 1, -1e16}, 2},
                    ValueCase{"NoOverflowOnTheWay", {1e308, 1e308, -1e308}, 1e308},
                    ValueCase{"SmallestSubnormalThrice", {Tiny, Tiny, Tiny}, TQuad(Tiny) * 3},
                    ValueCase{"LargestDoublesCancel", {Max, -Max}, 0},
                    ValueCase{"BeyondTheLargestDouble", {Max, Max, Max}, TQuad(Max) * 3},
                    ValueCase{"TinyNegativeRemainder", {1, -Tiny, -1}, -TQuad(Tiny)},
                    ValueCase{"NothingAdded", {}, 0},
                    ValueCase{"ExactTieRoundsDownToEven", {1, TwoTo(-113)}, 1},
                    ValueCase{"ExactTieRoundsUpToEven",
                              {1, TwoTo(-112), TwoTo(-113)},
                              1 + TQuad(TwoTo(-111))},
                    ValueCase{"FarBelowTheTieStillRoundsUp",
                              {1, TwoTo(-113), TwoTo(-1000)},
                              1 + TQuad(TwoTo(-112))},
                    ValueCase{"RoundingUpCarriesIntoTheNextPower",
                              {2, -TwoTo(-112), TwoTo(-113)},
                              2},
                    ValueCase{"NegativeRoundsByMagnitude",
                              {-1, -TwoTo(-113), -TwoTo(-1000)},
                              -1 - TQuad(TwoTo(-112))}),
    [](const auto& info) { return info.param.name; });

TEST(ExactSum, ValueIsExactWhereQuadSumsAreExact)
{
    // k·2^e with |k| < 2^53 and -40 <= e <= 9: every bit of every partial sum
    // of a thousand lies between 2^-40 and 2^72, within __float128's 113, so
    // adding in __float128 is exact too. The values land at every offset
    // within a limb and straddle limb boundaries.
    std::mt19937_64 engine(11);
    TExactSum sum;
    TQuad reference = 0;
    for (int i = 0; i < 1000; ++i) {
        // The shift leaves 53 random bits, and taking 2^52 away centres them: k runs from -2^52 to
        // 2^52 - 1, so both signs occur and the conversion to double is exact.
        const auto k = static_cast<std::int64_t>(engine() >> 11) - (std::int64_t{1} << 52);
        const double x = std::ldexp(static_cast<double>(k), static_cast<int>(engine() % 50) - 40);
        sum.Add(x);
        reference += x;
    }
    EXPECT_EQ(sum.Value(), reference);
}

struct RandomCase {
    const char* name;
    std::uint64_t seed;
    // The fields bound the biased exponent of the doubles drawn: 0 holds the subnormals, 1023 the
    // numbers from 1 up to 2, and 2046 the largest finite ones. 2047 stays out, as it encodes
    // infinities and NaN, which Add refuses.
    unsigned minField;
    unsigned maxField;
};

class ExactSumGrouping : public testing::TestWithParam<RandomCase> {};

TEST_P(ExactSumGrouping, EveryOrderAndGroupingGivesTheSameSum)
{
    const RandomCase& c = GetParam();
    std::mt19937_64 engine(c.seed);
    std::vector<double> values(1000);
    for (double& x : values)
        x = RandomDouble(engine, c.minField, c.maxField);
    const auto ways = AccumulateInManyWays<TExactSum>(values, engine);
    // The first way is the yardstick for the others, so this shows agreement and not correctness,
    // which the value tests cover.
    for (const auto& [name, sum] : ways)
        EXPECT_EQ(sum, ways.front().second) << name;
    // Taking every value away again, in another order, leaves nothing.
    std::shuffle(values.begin(), values.end(), engine);
    TExactSum sum = ways.front().second;
    for (double x : values)
        sum.Add(-x);
    EXPECT_TRUE(sum.IsZero());
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactSumGrouping,
                         testing::Values(RandomCase{"AnyFiniteDouble", 1, 0, 2046},
                                         RandomCase{"SubnormalsAndSmallestNormals", 2, 0, 2},
                                         RandomCase{"AroundOne", 3, 1023 - 70, 1023 + 70},
                                         RandomCase{"LargestBinades", 4, 2040, 2046}),
                         [](const auto& info) { return info.param.name; });

struct LayoutCase {
    const char* name;
    double value;
    std::vector<std::uint64_t> limbs;
};

class ExactSumLayout : public testing::TestWithParam<LayoutCase> {};

// What gets written out must mean the same on every machine.
TEST_P(ExactSumLayout, LimbsAreTwosComplementFromTwoToTheMinus1074Up)
{
    const LayoutCase& c = GetParam();
    TExactSum sum;
    sum.Add(c.value);
    ASSERT_EQ(sum.Limbs().size(), TExactSum::LimbCount);
    EXPECT_EQ(std::vector<std::uint64_t>(sum.Limbs().begin(), sum.Limbs().end()), c.limbs);
}

// Limb 0 is the least significant; the limbs not set are zero, as the vector value-initialises
// them.
std::vector<std::uint64_t> LimbsWith(std::size_t index, std::uint64_t limb)
{
    std::vector<std::uint64_t> limbs(TExactSum::LimbCount);
    limbs[index] = limb;
    return limbs;
}

// Bit b of limb i weighs 2^(64i + b - 1074), so 1 is bit 50 of limb 16. Minus the smallest
// subnormal is -1 in units of the lowest bit, which two's complement writes as ones in every limb.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExactSumLayout,
    testing::Values(LayoutCase{"SmallestSubnormal", Tiny, LimbsWith(0, 1)},
                    // 1074 = 16·64 + 50.
                    LayoutCase{"One", 1, LimbsWith(16, std::uint64_t{1} << 50)},
                    LayoutCase{"MinusSmallestSubnormal", -Tiny,
                               std::vector<std::uint64_t>(TExactSum::LimbCount,
                                                          ~std::uint64_t{0})}),
    [](const auto& info) { return info.param.name; });

TEST(ExactSum, LimbsReadBackGiveTheSameSum)
{
    // One sum is positive and one negative, so the way back is tried with the sign bits clear and
    // with them set; each mixes magnitudes far apart, to fill limbs at both ends.
    for (const TExactSum& sum : {SumOf({0.1, 2e300, -Tiny}), SumOf({-3.5, 1e-300, -Max})}) {
        const TExactSum back = TExactSum::FromLimbs(sum.Limbs());
        EXPECT_EQ(back, sum);
        EXPECT_EQ(back.Value(), sum.Value());
    }
}

TEST(ExactSum, LimbsOfTheWrongCountAreRefused)
{
    for (std::size_t count : {std::size_t{0}, TExactSum::LimbCount - 1, TExactSum::LimbCount + 1}) {
        // The limbs are all zero, a valid sum at the right count, so only the count can be the
        // reason for refusal.
        const std::vector<std::uint64_t> limbs(count);
        EXPECT_THROW(TExactSum::FromLimbs(limbs), std::invalid_argument) << count;
    }
}

TEST(ExactSum, NaNAndInfinitiesAreRefusedAndLeaveTheSumAlone)
{
    // The sum starts out nonzero, so that a refusal which cleared it would show; each bad value
    // gets a fresh copy, so one failure cannot spoil the next check.
    const TExactSum before = SumOf({1e16, 1});
    for (double x : {NaN, Inf, -Inf}) {
        TExactSum sum = before;
        EXPECT_THROW(sum.Add(x), std::invalid_argument) << x;
        EXPECT_EQ(sum, before) << x;
    }
}

} // namespace
