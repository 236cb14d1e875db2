#include <charconv>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/report.hpp"
#include "experiment/seeded_experiment.hpp"
#include "support/cli_run.hpp"
#include "support/models.hpp"

using namespace mm1sim;

namespace {

const std::vector<std::string> Columns{"time",          "waiting_mean",  "waiting_half_width", "busy_mean",
                                       "busy_half_width", "waiting_exact", "busy_exact"};

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

struct TransientCase {
    const char* name;
    std::vector<std::string> args;
    // The columns missing in every row (NA) and in JSON (null); the rest are
    // numbers throughout.
    std::set<std::string> missing;
};

class TransientFormats : public testing::TestWithParam<TransientCase> {};

// The TSV has a header and a row per grid time; JSON's last key holds the
// same numbers, column by column, with null for a whole missing column.
TEST_P(TransientFormats, TsvAndJsonHoldTheSameSeries)
{
    const TransientCase& c = GetParam();
    std::vector<std::string> args{"--seed", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--format", "transient-tsv"});
    const CliRun tsv = RunWith(args);
    ASSERT_EQ(tsv.code, 0) << tsv.err;
    args.back() = "json";
    const CliRun json = RunWith(args);
    ASSERT_EQ(json.code, 0) << json.err;

    const std::vector<std::string> lines = Split(tsv.out, '\n');
    ASSERT_EQ(lines.size(), GridPoints + 1);
    EXPECT_EQ(Split(lines[0], '\t'), Columns);
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(json.out);
    // After every older key; only the runs included come after it.
    ASSERT_EQ(std::prev(j.end(), 2).key(), "transient");
    ASSERT_EQ(std::prev(j.end()).key(), "runs_included");
    const nlohmann::ordered_json& transient = j["transient"];
    ASSERT_EQ(transient.size(), Columns.size());
    for (std::size_t k = 0; k < Columns.size(); ++k) {
        const std::string& column = Columns[k];
        const bool missing = c.missing.contains(column);
        const nlohmann::ordered_json& values = transient[column];
        ASSERT_EQ(values.is_null(), missing) << column;
        if (!missing) {
            ASSERT_EQ(values.size(), GridPoints) << column;
        }
        for (std::size_t row = 1; row < lines.size(); ++row) {
            const std::vector<std::string> cells = Split(lines[row], '\t');
            ASSERT_EQ(cells.size(), Columns.size()) << lines[row];
            if (missing) {
                EXPECT_EQ(cells[k], "NA") << column << " row " << row;
                continue;
            }
            double value = 0;
            const auto read = std::from_chars(cells[k].data(), cells[k].data() + cells[k].size(), value);
            ASSERT_EQ(read.ptr, cells[k].data() + cells[k].size()) << cells[k];
            EXPECT_EQ(value, values[row - 1].get<double>()) << column << " row " << row;
        }
    }
    // The grid counts from the run's start: the first time is a 200th of
    // the run, warm-up included, the last its end.
    const double end = j["parameters"]["warm_up"].get<double>() + j["parameters"]["horizon"].get<double>();
    EXPECT_EQ(transient["time"].front().get<double>(), end / GridPoints);
    EXPECT_EQ(transient["time"].back().get<double>(), end);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransientFormats,
    testing::Values(TransientCase{"ManyRunsOfMM1", {"--runs", "20"}, {}},
                    TransientCase{"OneRun", {"--runs", "1"}, {"waiting_half_width", "busy_half_width"}},
                    TransientCase{"ErlangGapsAfterAWarmUp",
                                  {"--runs", "20", "--interarrival", "erlang:2", "--warm-up", "1000"},
                                  {"waiting_exact", "busy_exact"}}),
    [](const auto& info) { return info.param.name; });

// A sweep's grid is its first point's: the same series as that model alone.
TEST(TransientFormats, ASweepsSeriesIsItsFirstPoints)
{
    const CliRun sweep = RunWith({"--seed", "4", "--runs", "6", "--sweep", "warm-up=1000,0", "--format", "json"});
    const CliRun first = RunWith({"--seed", "4", "--runs", "6", "--warm-up", "1000", "--format", "json"});
    ASSERT_EQ(sweep.code, 0) << sweep.err;
    ASSERT_EQ(first.code, 0) << first.err;
    const nlohmann::json transient = nlohmann::json::parse(sweep.out)["transient"];
    EXPECT_EQ(transient, nlohmann::json::parse(first.out)["transient"]);
    EXPECT_EQ(transient["time"].back(), 29800.0);
}

struct NetworkCase {
    const char* name;
    const char* model;
    std::vector<std::string> stations;
};

class NetworkTransientFormats : public testing::TestWithParam<NetworkCase> {};

// A network's TSV has the station first, then a single station's columns,
// and a row per grid time of each station in the model's order; JSON's
// transient is an object by station of a single station's series, with null
// exact curves. Each station's block gives its own suggested warm-up, in
// JSON and as the last column of the TSV.
TEST_P(NetworkTransientFormats, HoldEachStationsSeries)
{
    const NetworkCase& c = GetParam();
    std::vector<std::string> args{"--seed", "3", "--runs", "20", "--horizon", "2000", "--model", c.model,
                                  "--format", "transient-tsv"};
    const CliRun tsv = RunWith(args);
    ASSERT_EQ(tsv.code, 0) << tsv.err;
    args.back() = "json";
    const CliRun json = RunWith(args);
    ASSERT_EQ(json.code, 0) << json.err;
    args.back() = "tsv";
    const CliRun summary = RunWith(args);
    ASSERT_EQ(summary.code, 0) << summary.err;

    const std::vector<std::string> lines = Split(tsv.out, '\n');
    ASSERT_EQ(lines.size(), c.stations.size() * GridPoints + 1);
    std::vector<std::string> header{"station"};
    header.insert(header.end(), Columns.begin(), Columns.end());
    EXPECT_EQ(Split(lines[0], '\t'), header);
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(json.out);
    ASSERT_EQ(std::prev(j.end()).key(), "transient");
    const nlohmann::ordered_json& transient = j["transient"];
    ASSERT_EQ(transient.size(), c.stations.size());
    const std::vector<std::string> summaryLines = Split(summary.out, '\n');
    ASSERT_EQ(Split(summaryLines[0], '\t').back(), "suggested_warm_up");
    for (std::size_t i = 0; i < c.stations.size(); ++i) {
        const std::string& station = c.stations[i];
        ASSERT_EQ(std::next(transient.begin(), static_cast<std::ptrdiff_t>(i)).key(), station);
        const nlohmann::ordered_json& series = transient[station];
        ASSERT_EQ(series.size(), Columns.size()) << station;
        for (std::size_t k = 0; k < Columns.size(); ++k) {
            const bool exact = Columns[k].ends_with("_exact");
            ASSERT_EQ(series[Columns[k]].is_null(), exact) << station << ' ' << Columns[k];
            for (std::size_t row = 0; row < GridPoints; ++row) {
                const std::vector<std::string> cells = Split(lines[1 + i * GridPoints + row], '\t');
                ASSERT_EQ(cells.size(), header.size());
                ASSERT_EQ(cells[0], station);
                if (exact) {
                    EXPECT_EQ(cells[k + 1], "NA");
                    continue;
                }
                double value = 0;
                const auto read = std::from_chars(cells[k + 1].data(), cells[k + 1].data() + cells[k + 1].size(), value);
                ASSERT_EQ(read.ptr, cells[k + 1].data() + cells[k + 1].size()) << cells[k + 1];
                EXPECT_EQ(value, series[Columns[k]][row].get<double>()) << station << ' ' << Columns[k] << ' ' << row;
            }
        }
        EXPECT_EQ(series["time"].back().get<double>(), 2000.0);
        // The station's warm-up, in JSON and on its row of the summary TSV.
        const nlohmann::ordered_json& warmUp = j["stations"][station]["warm_up"];
        ASSERT_TRUE(warmUp["suggested"].is_number()) << station;
        const std::vector<std::string> row = Split(summaryLines[1 + i], '\t');
        ASSERT_EQ(row.front(), station);
        EXPECT_EQ(std::stod(row.back()), warmUp["suggested"].get<double>()) << station;
    }
    // The network's own row has no warm-up.
    EXPECT_EQ(Split(summaryLines[1 + c.stations.size()], '\t').back(), "NA");
}

INSTANTIATE_TEST_SUITE_P(
    Networks, NetworkTransientFormats,
    testing::Values(NetworkCase{"OpenClinic", MM1SIM_EXAMPLES_DIR "/clinic.yaml", {"reception", "doctor", "lab"}},
                    NetworkCase{"ClosedMachineRepair", MM1SIM_EXAMPLES_DIR "/machine-repair.yaml", {"working", "repair"}}),
    [](const auto& info) { return info.param.name; });

// A plan without a grid (that of the bare lines) has no series: JSON says
// null and the TSV is its header alone.
TEST(TransientFormats, APlanWithoutAGridHasNoSeries)
{
    TExperimentPlan plan(FamilyModel(60, 45, 28800), 5, 0, 4);
    plan.Grid = false;
    const TReport report = MakeReport(RunSeededExperiment(plan), 0.95, 0);
    std::ostringstream json, tsv;
    PrintReport(json, TOutputFormat::Json, report);
    PrintReport(tsv, TOutputFormat::TransientTsv, report);
    const nlohmann::json j = nlohmann::json::parse(json.str());
    ASSERT_TRUE(j.contains("transient"));
    EXPECT_TRUE(j["transient"].is_null());
    std::string header;
    for (const std::string& column : Columns)
        header += (header.empty() ? "" : "\t") + column;
    EXPECT_EQ(tsv.str(), header + '\n');
}

} // namespace
