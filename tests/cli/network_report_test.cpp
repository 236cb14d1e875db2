/*
 * Runs a small simulated queueing network, once open and once closed, and checks that its report
 * says the same thing in JSON, key-value lines, TSV and a table. A case's flag picks the model,
 * which is simulated afresh and rendered to a string for each format. The JSON is parsed first and
 * then serves as the reference for the other three. Comparing separate runs works only because the
 * seeded experiment repeats exactly, so anything that makes a run vary breaks these checks.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/report.hpp"

namespace mm1sim {
namespace {

TStation Station(std::string name, std::int64_t servers, double mean)
{
    TStation s;
    s.Name = std::move(name);
    s.Servers = servers;
    s.MeanService = mean;
    return s;
}

// Reception, then doctors, a tenth of whose patients see the lab and come
// back; or the machines and their repairer, closed.
TNetworkModel Model(bool closed)
{
    // Routing[i][j] is the chance of going from station i to station j, and whatever a row lacks
    // to reach 1 is the chance of leaving. The closed rows each sum to 1, so its 3 customers
    // circulate forever and it needs no source. In the open model the doctor's row sums to 0.1, so
    // nine patients in ten leave there.
    TNetworkModel m;
    if (closed) {
        m.Stations = {Station("working", InfiniteServers, 100), Station("repair", 1, 20)};
        m.Routing = {{0, 1}, {1, 0}};
        m.Population = 3;
    } else {
        // With arrivals entering at reception every 6 time units, doctors see (1/6)/0.9 = 0.185
        // patients per unit, which at mean 12 over 3 servers is a load of about 0.74. All stations
        // stay below 1, as a steady state requires.
        m.Stations = {Station("reception", 1, 2), Station("doctor", 3, 12), Station("lab", 1, 8)};
        TSource source;
        source.MeanInterarrival = 6;
        m.Sources.push_back(source);
        m.Routing = {{0, 1, 0}, {0, 0, 0.1}, {0, 1, 0}};
    }
    m.Horizon = 3000;
    return m;
}

std::string Printed(bool closed, TOutputFormat format)
{
    TExperimentPlan plan(TModelParameters(), 4, 0, 30);
    plan.Network = Model(closed);
    // The horizon is held both in the network and in the plan's parameters, so it is copied to
    // keep the two equal.
    plan.Parameters.Horizon = plan.Network->Horizon;
    std::ostringstream out;
    PrintReport(out, format, MakeReport(RunSeededExperiment(plan), 0.95, 0));
    return out.str();
}

// Stations must be listed in the order the model declares them, since names and rows are compared
// by position.
struct TShapeCase {
    std::string Name;
    bool Closed;
    std::vector<std::string> Stations;
    // The exact theory's method.
    std::string Method;
};

class NetworkReport : public testing::TestWithParam<TShapeCase> {};

// Every format has a block per station, in the model's order, and one for
// the network, whose cycle time only a closed network shows; the formats
// agree on the figures.
TEST_P(NetworkReport, EveryFormatHasEachStationAndTheNetwork)
{
    const TShapeCase& c = GetParam();
    // The ordered variant keeps keys as they were written. Plain json would sort them, giving
    // doctor, lab, reception, and the order check below would fail.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(Printed(c.Closed, TOutputFormat::Json));
    std::vector<std::string> names;
    for (const auto& [name, station] : j["stations"].items()) {
        names.push_back(name);
        EXPECT_EQ(station["quantities"].size(), QuantityCount) << name;
    }
    EXPECT_EQ(names, c.Stations);
    EXPECT_EQ(j["network"]["quantities"].contains("cycle_time"), c.Closed);
    // The network's theory stands beside each station's figures and the
    // network's own, as a single station's does.
    EXPECT_EQ(j["theory"]["steady_state"]["method"], c.Method);
    EXPECT_TRUE(j["stations"][c.Stations.back()]["quantities"]["average_wait"]["steady_state"].is_number());
    EXPECT_TRUE(j["network"]["quantities"]["throughput"]["steady_state"].is_number());
    // The count includes cycle_time, so an open network has one quantity fewer.
    EXPECT_EQ(j["network"]["quantities"].size(), NetworkQuantityCount - (c.Closed ? 0 : 1));

    std::istringstream lines(Printed(c.Closed, TOutputFormat::Lines));
    std::map<std::string, double> values;
    // Tokens are read in pairs, so neither keys nor values may contain spaces, and std::stod
    // throws on a value that is not a number.
    for (std::string key, value; lines >> key >> value;)
        values[key] = std::stod(value);
    // Equality is exact, so the lines must print enough digits to restore the same double.
    for (const std::string& name : c.Stations)
        EXPECT_EQ(values.at(name + ".average_wait_mean"),
                  j["stations"][name]["quantities"]["average_wait"]["mean"].get<double>());
    EXPECT_EQ(values.at("network.time_in_network_mean"),
              j["network"]["quantities"]["time_in_network"]["mean"].get<double>());

    std::istringstream tsv(Printed(c.Closed, TOutputFormat::Tsv));
    std::vector<std::string> rows;
    for (std::string row; std::getline(tsv, row);)
        rows.push_back(row);
    // One header, a row per station and the network's row: 5 for the open case. This is an
    // assertion because the code below indexes into rows.
    ASSERT_EQ(rows.size(), c.Stations.size() + 2);
    // Counting tabs rather than splitting also counts empty cells at the end of a row.
    const auto cells = [](const std::string& row) { return std::count(row.begin(), row.end(), '\t'); };
    for (const std::string& row : rows)
        EXPECT_EQ(cells(row), cells(rows.front())) << row;
    for (std::size_t i = 0; i < c.Stations.size(); ++i)
        EXPECT_EQ(rows[i + 1].substr(0, rows[i + 1].find('\t')), c.Stations[i]);
    EXPECT_EQ(rows.back().substr(0, rows.back().find('\t')), "network");

    // Each TSV cell stands under its own header: a station's theory and the
    // network's, as JSON gives them.
    std::vector<std::string> header;
    {
        std::istringstream cells(rows.front());
        for (std::string cell; std::getline(cells, cell, '\t');)
            header.push_back(cell);
    }
    // Finds the column's position in the header, then reads that many cells plus one: index 2
    // takes three reads. Empty cells still count as reads, so positions hold.
    const auto cell = [&](const std::string& row, const std::string& column) {
        std::istringstream cells(row);
        std::string value;
        const auto at = std::find(header.begin(), header.end(), column) - header.begin();
        for (auto k = 0; k <= at; ++k)
            std::getline(cells, value, '\t');
        return value;
    };
    const std::string& last = c.Stations.back();
    // Row 0 is the header, so the last station sits at index Stations.size(), which is 3 for the
    // lab.
    EXPECT_EQ(std::stod(cell(rows[c.Stations.size()], "average_wait_steady_state")),
              j["stations"][last]["quantities"]["average_wait"]["steady_state"].get<double>());
    EXPECT_EQ(std::stod(cell(rows.back(), "network_throughput_steady_state")),
              j["network"]["quantities"]["throughput"]["steady_state"].get<double>());
    EXPECT_EQ(std::stod(cell(rows.back(), "network_number_in_network_mean")),
              j["network"]["quantities"]["number_in_network"]["mean"].get<double>());

    const std::string table = Printed(c.Closed, TOutputFormat::Table);
    // The network's rows give the mean first, to six digits.
    char mean[32];
    std::snprintf(mean, sizeof mean, "%.6g", j["network"]["quantities"]["throughput"]["mean"].get<double>());
    // The leading newline ties the match to the start of a line. The pattern is 12 characters
    // long, so row + 12 is just past it, and the search from there skips the column padding.
    const std::size_t row = table.find("\nthroughput ");
    ASSERT_NE(row, std::string::npos) << table;
    const std::size_t first = table.find_first_not_of(' ', row + 12);
    EXPECT_EQ(table.substr(first, std::string(mean).size()), mean) << table;
    for (const std::string& name : c.Stations)
        EXPECT_NE(table.find("\nstation " + name + ": "), std::string::npos) << table;
    EXPECT_NE(table.find("\nnetwork\n"), std::string::npos);
    EXPECT_EQ(table.find("cycle time") != std::string::npos, c.Closed);
}

// Each case's Name becomes the suffix of its test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Networks, NetworkReport,
                         testing::Values(TShapeCase{"Open", false, {"reception", "doctor", "lab"}, "Jackson"},
                                         TShapeCase{"Closed", true, {"working", "repair"}, "MVA"}),
                         [](const auto& info) { return info.param.Name; });

} // namespace
} // namespace mm1sim
