/*
 * Runs the command line through RunWith with --trace and checks both what it writes and what it
 * refuses. One test reads the trace back with ReadCsv, adds its client rows up by run and sweep
 * point, and holds the sums to the --per-run file of the same command. The parameterised test
 * takes option sets that must be refused and checks the exit code, the message and that no file
 * appears. Each test works in a Scratch folder of its own, so the files of one test can't meet
 * those of another.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/cli_run.hpp"

namespace mm1sim {
namespace {

// A temporary folder that lives as long as the object. Held as a local, it is removed even when an
// ASSERT leaves the test early.
class Scratch {
public:
    Scratch()
    {
        // mkdtemp replaces the six X's in place to get an unused name, so it needs a writable
        // buffer and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "mm1sim-trace-XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    ~Scratch() { std::filesystem::remove_all(Path); }
    std::string File(const std::string& name) const { return (Path / name).string(); }

    std::filesystem::path Path;
};

// A CSV file's rows as maps from its header's names to the cells.
std::vector<std::map<std::string, std::string>> ReadCsv(const std::string& path)
{
    std::ifstream in(path);
    // Splits at every comma and knows no quoting, so a cell that held a comma would come out as
    // two.
    const auto split = [](const std::string& line) {
        std::vector<std::string> cells;
        std::stringstream s(line);
        for (std::string cell; std::getline(s, cell, ',');)
            cells.push_back(cell);
        // getline gives no empty cell after a final comma: "a,b," would yield two cells, and this
        // adds the third. An empty line yields none.
        if (!line.empty() && line.back() == ',')
            cells.emplace_back();
        return cells;
    };
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = split(line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = split(line);
        // An EXPECT, because ASSERT can't be used in a function that returns a value. The loop
        // below therefore stops at the shorter of the two sizes, and a short row lacks its last
        // names.
        EXPECT_EQ(cells.size(), header.size()) << line;
        std::map<std::string, std::string>& row = rows.emplace_back();
        for (std::size_t i = 0; i < std::min(cells.size(), header.size()); ++i)
            row[header[i]] = cells[i];
    }
    return rows;
}

// The traced runs, at each point of a sweep, hold the clients whose count
// and waits the per-run rows of the same command report.
TEST(TraceOption, RecordsTheVeryRunsThePerRunRowsShow)
{
    Scratch dir;
    const std::string perRun = dir.File("runs.csv"), trace = dir.File("trace.csv");
    // Two sweep points and runs 0 to 3, of which the trace asks for 3, 1 and 3 again: out of order
    // and with a repeat, yet each run should be traced once at each point.
    const CliRun r = RunWith({"--seed", "42", "--runs", "4", "--horizon", "3000", "--capacity", "4", "--sweep",
                              "servers=1,2", "--per-run", perRun, "--trace", trace, "--trace-runs", "3,1,3", "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream in(trace);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "run,point,client,class,station,arrival,service_start,end,server,outcome");

    // Starts at zero, so the first row of a run and point can add to a fresh map entry.
    struct TFigures {
        std::int64_t Served = 0, Lost = 0;
        double TotalWait = 0, MaxWait = 0;
    };
    std::map<std::pair<std::string, std::string>, TFigures> traced;
    std::map<std::pair<std::string, std::string>, double> lastArrival;
    for (const auto& row : ReadCsv(trace)) {
        const std::pair key{row.at("run"), row.at("point")};
        TFigures& f = traced[key];
        const double arrival = std::stod(row.at("arrival"));
        // Time order is asked only within one run and point. A new key starts from 0, and a run
        // written twice would step back in time here.
        EXPECT_LE(lastArrival[key], arrival) << "rows out of time order";
        lastArrival[key] = arrival;
        // A client is lost, or started service, or was still waiting when the run ended. The last
        // kind has an empty service_start without being lost and counts in neither figure.
        if (row.at("outcome") == "lost") {
            ++f.Lost;
            EXPECT_EQ(row.at("service_start"), "");
            EXPECT_EQ(row.at("server"), "");
        } else if (!row.at("service_start").empty()) {
            const double wait = std::stod(row.at("service_start")) - arrival;
            ++f.Served;
            f.TotalWait += wait;
            f.MaxWait = std::max(wait, f.MaxWait);
        }
    }
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& [key, figures] : traced)
        keys.push_back(key);
    // The map sorts its keys as text, which for these one-digit numbers is also the order of the
    // numbers.
    const std::vector<std::pair<std::string, std::string>> want{{"1", "0"}, {"1", "1"}, {"3", "0"}, {"3", "1"}};
    EXPECT_EQ(keys, want);
    for (const auto& row : ReadCsv(perRun)) {
        // Runs 0 and 2 have per-run rows but were not traced, so they are skipped. The check of
        // the keys above keeps this from hiding a traced run that is missing.
        const auto at = traced.find({row.at("run"), row.at("point")});
        if (at == traced.end())
            continue;
        SCOPED_TRACE("run " + row.at("run") + " point " + row.at("point"));
        const TFigures& f = at->second;
        EXPECT_EQ(std::to_string(f.Served), row.at("served"));
        EXPECT_EQ(std::to_string(f.Lost), row.at("lost"));
        // A sum of many waits may round differently, hence the tolerance. The longest wait is a
        // single difference, so it is held to a few units in the last place.
        EXPECT_NEAR(f.TotalWait / static_cast<double>(f.Served), std::stod(row.at("average_wait")), 1e-9);
        EXPECT_DOUBLE_EQ(f.MaxWait, std::stod(row.at("max_wait")));
    }
}

// Name becomes part of the test's name, so it must be unique and hold only letters and digits.
// Message need only be a part of the error output.
struct TRefusal {
    const char* Name;
    std::vector<std::string> Args;
    int Code;
    const char* Message;
};

class TraceRefused : public testing::TestWithParam<TRefusal> {};

// Nothing is run and no trace is left, whatever is refused.
TEST_P(TraceRefused, SaysWhyAndWritesNothing)
{
    Scratch dir;
    std::vector<std::string> args = GetParam().Args;
    // The folder is known only at run time, so the cases write TRACE for the file. Only an
    // argument that is exactly this word is replaced.
    for (std::string& arg : args)
        if (arg == "TRACE")
            arg = dir.File("trace.csv");
    const CliRun r = RunWith(args);
    EXPECT_EQ(r.code, GetParam().Code);
    EXPECT_NE(r.err.find(GetParam().Message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path));
}

// Code 2 goes with options refused as they stand, code 1 with a file that can't be opened. The run
// numbers sit just outside the range: 3 runs from 0 end at 2, so 3 is refused, and 3 runs from 10
// begin at 10, so 9 is.
INSTANTIATE_TEST_SUITE_P(
    Options, TraceRefused,
    testing::Values(
        TRefusal{"RunBeyondTheRuns", {"--seed", "1", "--runs", "3", "--trace", "TRACE", "--trace-runs", "0,3"}, 2,
                 "--trace-runs: '0,3' names run 3, which is not among the runs 0 to 2 of this experiment"},
        TRefusal{"RunBeforeTheFirst",
                 {"--seed", "1", "--runs", "3", "--first-run", "10", "--trace", "TRACE", "--trace-runs", "9"}, 2,
                 "not among the runs 10 to 12"},
        TRefusal{"NotARunNumber", {"--seed", "1", "--trace", "TRACE", "--trace-runs", "1,x"}, 2, "--trace-runs: '1,x'"},
        TRefusal{"RunsWithoutTrace", {"--seed", "1", "--trace-runs", "1"}, 2, "--trace-runs: needs --trace"},
        TRefusal{"EmptyName", {"--seed", "1", "--trace", ""}, 2, "--trace: '' needs a file name"},
        TRefusal{"WithMerge", {"--merge", "part", "--trace", "TRACE"}, 2, "--merge: --trace does not go with --merge"},
        TRefusal{"FolderMissing", {"--seed", "1", "--runs", "2", "--trace", "/nonexistent-mm1sim/trace.csv"}, 1,
                 "--trace: '/nonexistent-mm1sim/trace.csv' cannot be written"}),
    [](const testing::TestParamInfo<TRefusal>& info) { return info.param.Name; });

} // namespace
} // namespace mm1sim
