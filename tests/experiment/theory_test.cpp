#include <limits>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "experiment/theory.hpp"

using namespace mm1sim;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct SteadyCase {
    const char* name;
    TModelParameters p;
    std::optional<TSteadyStateTheory> expected;
};

class SteadyStateFigures : public testing::TestWithParam<SteadyCase> {};

TEST_P(SteadyStateFigures, MatchTheFormulas)
{
    const SteadyCase& c = GetParam();
    const std::optional<TSteadyStateTheory> theory = SteadyState(c.p);
    ASSERT_EQ(theory.has_value(), c.expected.has_value());
    if (!c.expected)
        return;
    EXPECT_NEAR(theory->Served, c.expected->Served, 1e-12 * c.expected->Served);
    EXPECT_NEAR(theory->AverageWait, c.expected->AverageWait, 1e-12 * c.expected->AverageWait);
    EXPECT_NEAR(theory->AverageQueueLength, c.expected->AverageQueueLength,
                1e-12 * c.expected->AverageQueueLength);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SteadyStateFigures,
    testing::Values(SteadyCase{"Designed", {}, TSteadyStateTheory{480, 135, 2.25}},
                    SteadyCase{"HalfLoad", {10, 5, 1000}, TSteadyStateTheory{100, 5, 0.5}},
                    SteadyCase{"NinetyPercent", {10, 9, 100}, TSteadyStateTheory{10, 81, 8.1}},
                    SteadyCase{"LoadOne", {45, 45, 28800}, std::nullopt},
                    SteadyCase{"LoadOneAndAHalf", {40, 60, 28800}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct BadParametersCase {
    const char* name;
    TModelParameters p;
};

class BadParameters : public testing::TestWithParam<BadParametersCase> {};

TEST_P(BadParameters, AreRefused)
{
    EXPECT_THROW(SteadyState(GetParam().p), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadParameters,
                         testing::Values(BadParametersCase{"ZeroInterarrival", {0, 45, 28800}},
                                         BadParametersCase{"NegativeService", {60, -45, 28800}},
                                         BadParametersCase{"ZeroHorizon", {60, 45, 0}},
                                         BadParametersCase{"NegativeHorizon", {60, 45, -1}},
                                         BadParametersCase{"NaNInterarrival", {NaN, 45, 28800}},
                                         BadParametersCase{"NaNService", {60, NaN, 28800}},
                                         BadParametersCase{"InfiniteService", {60, Inf, 28800}},
                                         BadParametersCase{"InfiniteHorizon", {60, 45, Inf}}),
                         [](const auto& info) { return info.param.name; });

} // namespace
