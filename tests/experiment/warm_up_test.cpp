/*
 * Checks Mser5Truncation against known cuts: each case pairs a series with the expected number of
 * leading values to drop, or no value when the series is too short to decide.
 */
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/warm_up.hpp"

using namespace mm1sim;

namespace {

struct Mser5Case {
    const char* name;
    std::vector<double> series;
    std::optional<std::size_t> truncation;
};

class Mser5 : public testing::TestWithParam<Mser5Case> {};

// The expected cuts come from a separate exact computation of the rule in
// rational arithmetic (Python's fractions), on the same series.
TEST_P(Mser5, CutsWhereTheRuleSays)
{
    EXPECT_EQ(Mser5Truncation(GetParam().series), GetParam().truncation);
}

// Falls 20, 19, ..., 1, then repeats 4, 2, 3. The cut of 15 keeps the batch 5, 4, 3, 2, 1, since
// its mean of 3 equals the cycle's.
std::vector<double> RampThenCycle()
{
    std::vector<double> y;
    for (int i = 0; i < 60; ++i)
        y.push_back(i < 20 ? 20 - i : 2 + i % 3);
    return y;
}

std::vector<double> DecayWithNoise()
{
    std::vector<double> y;
    for (int i = 0; i < 100; ++i)
        y.push_back(std::exp(-i / 15.0) * 10 + (i % 2 != 0 ? 0.3 : -0.3));
    return y;
}

// Zero means nothing is cut; nullopt means no answer, as for nine values, which fill only one
// batch of five.
INSTANTIATE_TEST_SUITE_P(
    Series, Mser5,
    testing::Values(Mser5Case{"RampThenCycle", RampThenCycle(), 15},
                    Mser5Case{"FlatKeepsEverything", std::vector<double>(30, 5.0), 0},
                    Mser5Case{"DecayWithNoise", DecayWithNoise(), 45},
                    Mser5Case{"OneBatchIsTooFew", {1, 2, 3, 4, 5, 6, 7, 8, 9}, std::nullopt},
                    Mser5Case{"Empty", {}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

} // namespace
