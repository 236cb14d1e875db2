#include <array>
#include <charconv>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.hpp"
#include "experiment/experiment.hpp"
#include "support/fixed_source.hpp"

using namespace mm1sim;

namespace {

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

CliRun RunWith(std::vector<std::string_view> args)
{
    std::ostringstream out, err;
    const int code = RunCli(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(Cli, PrintsTheTenValuesByName)
{
    TFixedSource source({0.31, 0.62, 0.93, 0.17, 0.48, 0.79, 0.05});
    source.RestartOnReseed = true;
    TScopedUniformSource scope(source);
    const CliRun r = RunWith({"--runs", "3"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(source.Reseeds, 3);
    std::istringstream lines(r.out);
    std::vector<std::string> names;
    std::string name, value;
    while (std::getline(lines, name, '\t') && std::getline(lines, value)) {
        names.push_back(name);
        if (name.ends_with("_variance")) {
            EXPECT_EQ(value, "0") << name;
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "served_mean", "served_variance", "average_wait_mean", "average_wait_variance",
                         "max_wait_mean", "max_wait_variance", "average_queue_length_mean",
                         "average_queue_length_variance", "max_queue_mean", "max_queue_variance"}));
}

TEST(Cli, DefaultsToOneHundredRunsAndAcceptsTheEqualsForm)
{
    TFixedSource source({0.5, 0.2});
    TScopedUniformSource scope(source);
    EXPECT_EQ(RunWith({}).code, 0);
    EXPECT_EQ(source.Reseeds, 100);
    EXPECT_EQ(RunWith({"--runs=2"}).code, 0);
    EXPECT_EQ(source.Reseeds, 102);
}

TEST(Cli, ValuesReadBackToExactlyTheExperimentsDoubles)
{
    TFixedSource source({0.31, 0.62, 0.93, 0.17});
    source.RestartOnReseed = true;
    TScopedUniformSource scope(source);
    const std::array<double, 10> expected = RunExperiment(4).Values();
    const CliRun r = RunWith({"--runs", "4"});
    ASSERT_EQ(r.code, 0);
    std::istringstream lines(r.out);
    std::string name, value;
    for (double e : expected) {
        ASSERT_TRUE(std::getline(lines, name, '\t') && std::getline(lines, value));
        double read = 0;
        const auto parsed = std::from_chars(value.data(), value.data() + value.size(), read);
        EXPECT_EQ(parsed.ptr, value.data() + value.size()) << value;
        EXPECT_EQ(read, e) << name;
    }
}

TEST(Cli, HelpExitsZero)
{
    const CliRun r = RunWith({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("usage: mm1sim-cli [--runs N]"), std::string::npos);
}

struct BadArgs {
    const char* name;
    std::vector<std::string_view> args;
};

class CliUsageError : public testing::TestWithParam<BadArgs> {};

TEST_P(CliUsageError, PrintsOneLineAndTheUsageAndExitsTwo)
{
    const CliRun r = RunWith(GetParam().args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("mm1sim-cli: ")) << r.err;
    EXPECT_NE(r.err.find("\nusage: mm1sim-cli [--runs N]"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Args, CliUsageError,
                         testing::Values(BadArgs{"MissingValue", {"--runs"}},
                                         BadArgs{"Zero", {"--runs", "0"}},
                                         BadArgs{"Negative", {"--runs", "-3"}},
                                         BadArgs{"NotANumber", {"--runs", "ten"}},
                                         BadArgs{"TrailingText", {"--runs", "10x"}},
                                         BadArgs{"Empty", {"--runs="}},
                                         BadArgs{"TooLarge", {"--runs", "99999999999"}},
                                         BadArgs{"UnknownOption", {"--fast"}},
                                         BadArgs{"StrayArgument", {"100"}}),
                         [](const auto& info) { return info.param.name; });

TEST(Cli, FailureOfTheExperimentExitsOneWithItsMessage)
{
    TFixedSource source({0.0});
    TScopedUniformSource scope(source);
    const CliRun r = RunWith({"--runs", "2"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "mm1sim-cli: Floating point division by zero\n");
}

} // namespace
