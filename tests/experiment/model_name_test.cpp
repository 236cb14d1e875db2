/*
 * Checks KendallNotation against a table: each case sets the laws, servers and capacity of an
 * otherwise default TModelParameters, and the whole name must match.
 */
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "experiment/model_name.hpp"

using namespace mm1sim;

namespace {

struct NameCase {
    std::string name;
    TLawKind interarrival;
    TLawKind service;
    double serviceParameter;
    std::int64_t servers;
    std::optional<std::int64_t> capacity;
    std::string expected;
};

class KendallName : public testing::TestWithParam<NameCase> {};

TEST_P(KendallName, NamesTheModel)
{
    const NameCase& c = GetParam();
    TModelParameters p;
    p.Interarrival.Kind = c.interarrival;
    p.Service.Kind = c.service;
    p.Service.Parameter = c.serviceParameter;
    p.Servers = c.servers;
    p.Capacity = c.capacity;
    EXPECT_EQ(KendallNotation(p), c.expected);
}

// Exponential reads M, deterministic D, hyperexponential H2, and Erlang takes its parameter, so 3
// gives E3; the lognormal, gamma, uniform and empirical laws here all read G. Capacity adds a
// fourth part only when set: nullopt gives M/M/1, while 1 gives H2/G/1/1.
INSTANTIATE_TEST_SUITE_P(
    Models, KendallName,
    testing::Values(
        NameCase{"Designed", TLawKind::Exponential, TLawKind::Exponential, 0, 1, std::nullopt, "M/M/1"},
        NameCase{"DeterministicWithCapacity", TLawKind::Exponential, TLawKind::Deterministic, 0, 2, 10, "M/D/2/10"},
        NameCase{"ErlangPhases", TLawKind::Lognormal, TLawKind::Erlang, 3, 4, std::nullopt, "G/E3/4"},
        NameCase{"Hyperexponential", TLawKind::Hyperexponential, TLawKind::Gamma, 0.5, 1, 1, "H2/G/1/1"},
        NameCase{"OtherLaws", TLawKind::Uniform, TLawKind::Empirical, 0, 64, std::nullopt, "G/G/64"}),
    [](const auto& info) { return info.param.name; });

} // namespace
