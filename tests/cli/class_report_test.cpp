#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/cli_run.hpp"

namespace mm1sim {
namespace {

constexpr const char* Emergency = MM1SIM_EXAMPLES_DIR "/emergency.yaml";

// The cells of a tab- or comma-separated text, row by row.
std::vector<std::vector<std::string>> Cells(const std::string& text, char separator)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string>& row = rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, separator);)
            row.push_back(cell);
    }
    return rows;
}

std::size_t Column(const std::vector<std::string>& header, const std::string& name)
{
    const auto it = std::find(header.begin(), header.end(), name);
    EXPECT_NE(it, header.end()) << name;
    return static_cast<std::size_t>(it - header.begin());
}

// Each class of the emergency department in every format: a class column
// last in TSV and the per-run rows, a classes object beside the station's
// quantities in JSON, lines and a table block per class; the classes'
// served add up to the station's, and the same figures stand everywhere.
TEST(ClassReport, EveryFormatShowsEachClassBesideTheTotals)
{
    const std::vector<std::string> base{"--model", Emergency, "--seed", "3", "--runs", "40"};
    const auto run = [&base](std::vector<std::string> more) {
        std::vector<std::string> args = base;
        args.insert(args.end(), more.begin(), more.end());
        const CliRun r = RunWith(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    };
    const nlohmann::json j = nlohmann::json::parse(run({"--format", "json"}));
    const nlohmann::json& doctor = j["stations"]["doctor"];
    const double urgent = doctor["classes"]["urgent"]["quantities"]["served"]["mean"];
    const double routine = doctor["classes"]["routine"]["quantities"]["served"]["mean"];
    EXPECT_DOUBLE_EQ(urgent + routine, doctor["quantities"]["served"]["mean"].get<double>());
    // Cobham's figures beside the urgent class.
    EXPECT_NEAR(doctor["classes"]["urgent"]["quantities"]["average_wait"]["steady_state"].get<double>(), 20.5 / 0.85,
                1e-9);

    const auto tsv = Cells(run({"--format", "tsv"}), '\t');
    ASSERT_EQ(tsv.size(), 5u);
    EXPECT_EQ(tsv[0].back(), "class");
    const std::size_t served = Column(tsv[0], "served_mean");
    std::vector<std::string> classes;
    for (std::size_t r = 1; r < tsv.size(); ++r)
        classes.push_back(tsv[r][0] + "/" + tsv[r].back());
    EXPECT_EQ(classes, (std::vector<std::string>{"doctor/NA", "doctor/urgent", "doctor/routine", "network/NA"}));
    EXPECT_EQ(std::stod(tsv[2][served]), urgent);

    const auto rows = Cells(run({"--per-run", "-", "--quiet"}), ',');
    EXPECT_EQ(rows[0].back(), "class");
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(std::stoll(rows[1][2]), std::stoll(rows[2][2]) + std::stoll(rows[3][2]));
    EXPECT_EQ(rows[2].back(), "urgent");

    const std::string lines = run({});
    EXPECT_NE(lines.find("\ndoctor.urgent.average_wait_mean\t"), std::string::npos);
    const std::string table = run({"--format", "table"});
    EXPECT_NE(table.find("station doctor, class urgent: priority 1, mean service 30 (exponential)"),
              std::string::npos);
    EXPECT_NE(table.find("steady state by Cobham"), std::string::npos);
}

// --precision-of names one class's quantity; the runs line says what was
// judged, and a class the model does not have is refused.
TEST(ClassReport, PrecisionJudgesOneClass)
{
    const CliRun r = RunWith({"--model", Emergency, "--seed", "3", "--runs", "20", "--precision", "0.05",
                              "--precision-of", "doctor.urgent.average_wait", "--max-runs", "5000", "--format",
                              "table"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("doctor.urgent.average_wait"), std::string::npos) << r.out;
    const CliRun bad = RunWith({"--model", Emergency, "--precision", "0.05", "--precision-of",
                                "doctor.walk-in.average_wait"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("names no class of the model: 'walk-in'"), std::string::npos) << bad.err;
}

// A sweep varies a class by its path into the file; each class gets its
// paired differences, and a path to no class, or no key of one, is refused.
TEST(ClassReport, SweepsAClassByItsPath)
{
    const CliRun r = RunWith({"--model", Emergency, "--seed", "3", "--runs", "30", "--sweep",
                              "classes.urgent.arrivals.doctor.mean-interarrival=200,100", "--format", "json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["points"].size(), 2u);
    const nlohmann::json& second = j["points"][1]["stations"]["doctor"]["classes"];
    // Twice the urgent patients: more of them served, and the routine ones
    // wait longer behind them.
    EXPECT_GT(second["urgent"]["paired_difference"]["served"]["mean"].get<double>(), 0);
    EXPECT_GT(second["routine"]["paired_difference"]["average_wait"]["mean"].get<double>(), 0);
    for (const char* path : {"classes.walk-in.priority=1,2", "classes.urgent.service.doctor.speed=1,2",
                             "classes.routine.arrivals.nowhere.mean-interarrival=1,2"}) {
        const CliRun bad = RunWith({"--model", Emergency, "--sweep", path});
        EXPECT_EQ(bad.code, 2) << path;
        EXPECT_NE(bad.err.find("--sweep"), std::string::npos) << bad.err;
    }
}

// A model of one class is the model without classes, byte for byte.
TEST(ClassReport, OneClassPrintsTheSameBytesAsNone)
{
    const auto folder = std::filesystem::temp_directory_path() / ("mm1sim-classes-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "plain.yaml") << "stations:\n  doctor: { mean-service: 40 }\n"
                                            "arrivals:\n  doctor: { mean-interarrival: 70 }\n";
    std::ofstream(folder / "one.yaml") << "stations:\n  doctor: { mean-service: 40 }\n"
                                          "classes:\n  everyone: { arrivals: { doctor: { mean-interarrival: 70 } } }\n";
    for (const char* format : {"json", "tsv", "lines"}) {
        const auto run = [&](const char* file) {
            return RunWith({"--model", (folder / file).string(), "--seed", "5", "--runs", "10", "--format", format})
                .out;
        };
        std::string plain = run("plain.yaml"), one = run("one.yaml");
        // JSON names the model's file and its classes; the figures follow.
        if (std::string(format) == "json") {
            nlohmann::json a = nlohmann::json::parse(plain), b = nlohmann::json::parse(one);
            EXPECT_EQ(a["stations"], b["stations"]);
            EXPECT_EQ(a["network"], b["network"]);
        } else {
            EXPECT_EQ(plain, one) << format;
        }
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace mm1sim
