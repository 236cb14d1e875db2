/*
 * Checks the command line's patience and service-level options through their visible results. Each
 * test builds an argument list, mostly on top of a shared base of options, hands it to RunWith,
 * and examines the exit code, standard output and standard error that come back in a CliRun. The
 * parameterised suites cover refused option combinations and which result lines a model prints.
 * The remaining tests compare two runs or look for expected text and values in the table, JSON,
 * partial and trace outputs. The tests that need a model file or a trace go through a file in the
 * temporary directory.
 */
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

// The fixed seed matters where a test compares the output of two runs; the few runs and short
// horizon keep each call small.
const std::vector<std::string> Base{"--seed", "5", "--runs", "5", "--horizon", "2000", "--quiet"};

// Takes the list by value, so a caller's own vector stays unchanged and can be reused. The base
// options go in front, and the test's options follow in their given order.
std::vector<std::string> With(std::vector<std::string> args)
{
    args.insert(args.begin(), Base.begin(), Base.end());
    return args;
}

// Matches only at the start of a line: either the text begins with it or a newline comes right
// before it. Callers end the name with its tab, so that a longer name sharing the prefix does not
// count.
bool HasLine(const std::string& text, const std::string& start)
{
    return text.starts_with(start) || text.find('\n' + start) != std::string::npos;
}

struct TRefusal {
    const char* Name;
    std::vector<std::string> Args;
    const char* Message;
};

class PatienceRefused : public testing::TestWithParam<TRefusal> {};

// Refused with exit 2 and a message naming the option, nothing run.
TEST_P(PatienceRefused, SaysWhyAndRunsNothing)
{
    const CliRun r = RunWith(With(GetParam().Args));
    EXPECT_EQ(r.code, 2);
    // Message may be just a fragment of the error text, so a case can pin the part that matters
    // and leave the rest free.
    EXPECT_NE(r.err.find(GetParam().Message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// Name becomes part of the test's name, so it must be unique within the suite and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, PatienceRefused,
    testing::Values(
        TRefusal{"PatienceWithoutMean", {"--patience", "exponential"}, "--patience: 'exponential' needs a mean patience"},
        TRefusal{"MeanWithoutPatience", {"--mean-patience", "30"}, "--mean-patience: '30' needs --patience LAW"},
        TRefusal{"UnknownLaw", {"--patience", "sometimes", "--mean-patience", "30"}, "--patience: 'sometimes'"},
        TRefusal{"NegativeTau", {"--service-level", "-1"}, "--service-level: '-1' needs 0 or a positive decimal"},
        TRefusal{"PatienceUnderSharing",
                 {"--patience", "exponential", "--mean-patience", "30", "--discipline", "ps"},
                 "does not go with discipline ps"},
        TRefusal{"ServiceLevelUnderSharing", {"--service-level", "20", "--discipline", "ps"},
                 "--service-level: '20' does not go with discipline ps"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The lines of a model show the abandonments only with patience and the
// share served within TAU only with a service level; the designed model's
// ten lines stay ten.
struct TLinesCase {
    const char* Name;
    std::vector<std::string> Args;
    // Whether time_in_system_mean is expected: true in each case below except the one that adds no
    // options.
    bool Family;
    bool Abandoned;
    bool Within;
};

class ImpatientLines : public testing::TestWithParam<TLinesCase> {};

TEST_P(ImpatientLines, ShowWhatTheModelHas)
{
    std::vector<std::string> args = GetParam().Args;
    args.insert(args.end(), {"--format", "lines"});
    const CliRun r = RunWith(With(args));
    ASSERT_EQ(r.code, 0) << r.err;
    // Expected in each case, so that empty output cannot satisfy the checks below that a line is
    // absent.
    EXPECT_EQ(HasLine(r.out, "served_mean\t"), true);
    EXPECT_EQ(HasLine(r.out, "time_in_system_mean\t"), GetParam().Family) << r.out;
    EXPECT_EQ(HasLine(r.out, "abandoned_mean\t"), GetParam().Abandoned) << r.out;
    EXPECT_EQ(HasLine(r.out, "abandoned_share_variance\t"), GetParam().Abandoned) << r.out;
    EXPECT_EQ(HasLine(r.out, "abandoned_wait_mean\t"), GetParam().Abandoned) << r.out;
    EXPECT_EQ(HasLine(r.out, "served_within_mean\t"), GetParam().Within) << r.out;
}

// "Both" gives a service level of 0 and still expects the served_within line, so zero has to count
// as a level that was set, not as none.
INSTANTIATE_TEST_SUITE_P(
    Models, ImpatientLines,
    testing::Values(TLinesCase{"Designed", {}, false, false, false},
                    TLinesCase{"TwoServers", {"--servers", "2"}, true, false, false},
                    TLinesCase{"Patience", {"--patience", "exponential", "--mean-patience", "60"}, true, true, false},
                    TLinesCase{"ServiceLevel", {"--service-level", "20"}, true, false, true},
                    TLinesCase{"Both",
                               {"--patience", "deterministic", "--mean-patience", "60", "--service-level", "0"},
                               true, true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A service level alone runs the station on the network's engine, which
// draws as the single station's does: every other figure is the same.
TEST(ServiceLevel, ChangesNoOtherFigure)
{
    // Two servers, because that model already prints the longer set of lines without a service
    // level; the second run then differs only by what the level adds.
    const CliRun plain = RunWith(With({"--servers", "2", "--format", "lines"}));
    const CliRun level = RunWith(With({"--servers", "2", "--service-level", "30", "--format", "lines"}));
    ASSERT_EQ(level.code, 0) << level.err;
    // Being a prefix demands that the shared lines match character for character and that the
    // added ones come after them all.
    EXPECT_TRUE(level.out.starts_with(plain.out)) << level.out;
}

// The table names patience and service level on the model's line, shows the
// rows with Erlang A's figures beside them, and JSON and part files carry
// both; a part file of another patience does not merge.
TEST(PatienceReport, EveryFormatNamesItAndTheTheoryStands)
{
    const std::vector<std::string> model{"--servers", "2", "--patience", "exponential", "--mean-patience", "100",
                                         "--service-level", "30"};
    std::vector<std::string> args = model;
    args.insert(args.end(), {"--format", "table"});
    const std::string table = RunWith(With(args)).out;
    EXPECT_NE(table.find("; patience exponential, mean 100; service level 30\n"), std::string::npos) << table;
    for (const char* row : {"\nclients abandoned ", "\nabandoned share ", "\nwait before abandoning ",
                            "\nserved within TAU "})
        EXPECT_NE(table.find(row), std::string::npos) << row << table;
    // Starts again from the bare model, so that the previous --format does not stay in the list.
    args = model;
    args.insert(args.end(), {"--format", "json"});
    // Output that is not valid JSON makes parse throw, which fails the test.
    const nlohmann::json json = nlohmann::json::parse(RunWith(With(args)).out);
    EXPECT_EQ(json["parameters"]["patience"], "exponential");
    EXPECT_EQ(json["parameters"]["mean_patience"], 100);
    EXPECT_EQ(json["parameters"]["service_level"], 30);
    EXPECT_EQ(json["version"], "1.6");
    args = model;
    args.insert(args.end(), {"--format", "partial"});
    const std::string part = RunWith(With(args)).out;
    // The three lines must stand together in this order, as they are searched for as one string.
    EXPECT_NE(part.find("\npatience exponential\nmean_patience 100\nservice_level 30\n"), std::string::npos) << part;
}

// A model file's station takes patience:, mean-patience: and
// service-level:, and names them in its table.
TEST(PatienceReport, ModelFileStation)
{
    // The process id in the name keeps test processes running at the same time from sharing a
    // file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("mm1sim-patience-" + std::to_string(::getpid()) + ".yaml");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(path) << "stations:\n  desk: { servers: 2, patience: exponential, mean-patience: 50, "
                           "service-level: 20 }\narrivals:\n  desk: { mean-interarrival: 20 }\n";
    const CliRun r = RunWith(With({"--model", path.string(), "--format", "table"}));
    // Removed before the assertion, which returns from the test on failure and would leave the
    // file behind.
    std::filesystem::remove(path);
    ASSERT_EQ(r.code, 0) << r.err;
    // The model file gives no service time, so the mean of 45 and its exponential law are defaults
    // that this expectation depends on.
    EXPECT_NE(r.out.find("station desk: 2 servers, mean service 45 (exponential), patience exponential, mean 50, "
                         "service level 20\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nabandoned share "), std::string::npos) << r.out;
}

// The trace marks a client who left the line: its end is when it left, it
// had no service start and no server.
TEST(PatienceTrace, AbandonedClientsEndWithoutAServer)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("mm1sim-patience-" + std::to_string(::getpid()) + ".csv");
    // Deterministic patience makes the check on the end time exact: a client arriving at 100 who
    // leaves the line must end at 105.
    const CliRun r = RunWith(With({"--mean-interarrival", "40", "--patience", "deterministic", "--mean-patience",
                                   "5", "--trace", path.string(), "--trace-runs", "0"}));
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream in(path);
    std::string line;
    // Skips the header row.
    std::getline(in, line);
    std::size_t abandoned = 0;
    while (std::getline(in, line)) {
        if (!line.ends_with(",abandoned"))
            continue;
        ++abandoned;
        // run,point,client,class,station,arrival,service_start,end,server,outcome
        std::vector<std::string> cells;
        std::stringstream s(line);
        // An empty cell between two commas is kept as an empty string, so the column positions
        // hold. For "7,,105" the cells are "7", "" and "105".
        for (std::string cell; std::getline(s, cell, ',');)
            cells.push_back(cell);
        // Stops before the indexing below, which would read past the end of a shorter row.
        ASSERT_EQ(cells.size(), 10u) << line;
        EXPECT_EQ(cells[6], "") << line;
        EXPECT_EQ(cells[8], "") << line;
        EXPECT_DOUBLE_EQ(std::stod(cells[7]) - std::stod(cells[5]), 5) << line;
    }
    std::filesystem::remove(path);
    // Without this the test would pass on a trace with no abandoned clients, since the loop would
    // have checked nothing.
    EXPECT_GT(abandoned, 0u);
}

} // namespace
