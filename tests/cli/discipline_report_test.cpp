/*
 * Checks how the program's output reports the queue discipline, by running it with argument lists
 * and reading the exit code and text that come back in CliRun. One group runs a command twice,
 * with and without the default named, and compares the outputs; the rest look for the discipline's
 * name or its theoretical wait in particular formats. The seeds are fixed, so two runs that differ
 * in one option can be compared exactly.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/cli_run.hpp"

using namespace mm1sim;

namespace {

// std::getline gives no extra empty line after a final newline, so text ending in one still yields
// its last row; empty text yields an empty string.
std::string LastLine(const std::string& text)
{
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line))
        last = line;
    return last;
}

// Args must not be empty and must end with the format's value, since the test looks at Args.back()
// to tell JSON from text that is compared directly. The per-run case ends in "-" and so takes the
// direct comparison.
struct TFormatCase {
    const char* Name;
    std::vector<std::string> Args;
};

class DefaultDiscipline : public testing::TestWithParam<TFormatCase> {};

// Naming fcfs is not naming a discipline: every output, part files and
// per-run rows included, is the same to the byte (JSON but for its clock).
TEST_P(DefaultDiscipline, GivenChangesNoByteOfAnyOutput)
{
    std::vector<std::string> args{"--seed", "3", "--runs", "20", "--horizon", "3000", "--quiet"};
    args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const CliRun plain = RunWith(args);
    args.insert(args.end(), {"--discipline", "fcfs"});
    const CliRun named = RunWith(args);
    ASSERT_EQ(plain.code, 0) << plain.err;
    ASSERT_EQ(named.code, 0) << named.err;
    if (GetParam().Args.back() == "json") {
        nlohmann::json a = nlohmann::json::parse(plain.out), b = nlohmann::json::parse(named.out);
        a.erase("elapsed_seconds");
        b.erase("elapsed_seconds");
        EXPECT_EQ(a, b);
    } else {
        EXPECT_EQ(plain.out, named.out);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DefaultDiscipline,
    testing::Values(TFormatCase{"Lines", {"--format", "lines"}}, TFormatCase{"Table", {"--format", "table"}},
                    TFormatCase{"Json", {"--format", "json"}}, TFormatCase{"Tsv", {"--format", "tsv"}},
                    TFormatCase{"Partial", {"--format", "partial"}},
                    TFormatCase{"TransientTsv", {"--format", "transient-tsv"}},
                    TFormatCase{"PerRunRows", {"--servers", "2", "--per-run", "-"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Any other discipline is said once in each format that describes the
// model, after everything that was there before.
TEST(DisciplineReport, NamesItAfterWhatEachFormatAlwaysHeld)
{
    const std::vector<std::string> base{"--seed", "3", "--runs", "5", "--horizon", "2000", "--discipline", "siro"};
    const auto run = [&base](const char* format) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"--format", format});
        const CliRun r = RunWith(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    };
    const std::string table = run("table");
    // No service mean is given, so the rate is that of the default 45: 1/45 is 0.0222222 to six
    // significant digits.
    EXPECT_NE(table.find("service rate 0.0222222; discipline siro\n"), std::string::npos) << table;
    // ordered_json keeps the fields as printed, so back() is the last one written; plain json
    // sorts its keys and would hide the order.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(run("json"));
    EXPECT_EQ(json["parameters"].back(), "siro");
    EXPECT_EQ(json["parameters"]["discipline"], "siro");
    const std::string tsv = run("tsv");
    EXPECT_TRUE(tsv.substr(0, tsv.find('\n')).ends_with("\tdiscipline")) << tsv;
    EXPECT_TRUE(LastLine(tsv).ends_with("\tsiro")) << tsv;
    const std::string part = run("partial");
    EXPECT_NE(part.find("\nwarm_up 0\ndiscipline siro\nseed 3\n"), std::string::npos) << part;
}

// The theory column under ps at M/D/1 is the insensitive E[S] / (1 - rho)
// less the service: with gaps of 2 and services of 1, a wait of 1, where
// fcfs has Pollaczek-Khinchine's 1/2.
TEST(DisciplineReport, ShowsTheTheoryOfTheDiscipline)
{
    // Reads the theoretical figure and not a simulated mean, so two runs are enough. At load 1/2,
    // fcfs gives 0.5 * 1 / (2 * (1 - 0.5)) = 0.5, and ps gives 1 / (1 - 0.5) - 1 = 1.
    const auto wait = [](const char* discipline) {
        const CliRun r = RunWith({"--seed", "1", "--runs", "2", "--mean-interarrival", "2", "--mean-service", "1",
                                  "--service", "deterministic", "--discipline", discipline, "--format", "json"});
        EXPECT_EQ(r.code, 0) << r.err;
        return nlohmann::json::parse(r.out)["quantities"]["average_wait"]["steady_state"].get<double>();
    };
    EXPECT_DOUBLE_EQ(wait("fcfs"), 0.5);
    EXPECT_DOUBLE_EQ(wait("lcfs"), 0.5);
    EXPECT_DOUBLE_EQ(wait("siro"), 0.5);
    EXPECT_DOUBLE_EQ(wait("ps"), 1);
}

// A model file's station names its discipline in the table and in JSON.
TEST(DisciplineReport, AModelFilesStationCarriesItsOwn)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("mm1sim-discipline-" + std::to_string(::getpid()) + ".yaml");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the first run opens it.
    std::ofstream(path) << "stations:\n  cpu: { discipline: ps, service: deterministic }\n  disk: {}\n"
                           "arrivals:\n  cpu: { mean-interarrival: 60 }\nrouting:\n  cpu: { disk: 1 }\n";
    const CliRun table = RunWith({"--model", path.string(), "--seed", "2", "--runs", "3", "--horizon", "2000",
                                  "--format", "table"});
    const CliRun json = RunWith({"--model", path.string(), "--seed", "2", "--runs", "3", "--horizon", "2000",
                                 "--format", "json"});
    // Removed before the assertions, because a failed ASSERT returns from the test at once and
    // would leave the file behind.
    std::filesystem::remove(path);
    ASSERT_EQ(table.code, 0) << table.err;
    EXPECT_NE(table.out.find("station cpu: 1 server, mean service 45 (deterministic), discipline ps\n"),
              std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("station disk: 1 server, mean service 45 (exponential)\n"), std::string::npos);
    ASSERT_EQ(json.code, 0) << json.err;
    const nlohmann::json stations = nlohmann::json::parse(json.out)["model"]["stations"];
    EXPECT_EQ(stations["cpu"]["discipline"], "ps");
    EXPECT_FALSE(stations["disk"].contains("discipline"));
}

} // namespace
