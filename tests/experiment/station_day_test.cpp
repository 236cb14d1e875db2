/*
 * Traces one station's day within a run and checks it against the same run made by the experiment,
 * then checks which stations are refused a trace. The first test takes the experiment's figures as
 * the reference, compares the traced record with them, and rebuilds those figures from the service
 * starts and the line changes. That works only if the seed and run number alone fix every draw.
 * The second test changes a network in memory where a case asks for it and looks for a word of the
 * reason given, or for no reason at all.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/seeded_experiment.hpp"
#include "experiment/station_day.hpp"
#include "network/model_file.hpp"

using namespace mm1sim;

namespace {

struct StationDayCase {
    const char* name;
    const char* model;
    const char* station;
    std::uint64_t seed;
    std::uint64_t run;
};

// The example model `file` over a shorter day, so that each case is quick.
TNetworkModel Example(const std::string& file)
{
    TNetworkModel network = ReadModelFile(std::string(MM1SIM_EXAMPLES_DIR) + "/" + file);
    network.Horizon = 3000;
    return network;
}

class StationDay : public testing::TestWithParam<StationDayCase> {};

// The day of a network's station is its run in the experiment: the row's
// results at the station, and service starts that add up to them.
TEST_P(StationDay, AddsUpToTheStationsResultsInTheExperimentsRow)
{
    const StationDayCase& c = GetParam();
    const TNetworkModel network = Example(c.model);
    // The index is dereferenced without a check, so a case must name a station that its model has.
    const std::size_t station = *network.StationIndex(c.station);
    ASSERT_EQ(StationDayRefusal(network, station), "");

    TExperimentPlan plan;
    plan.Network = network;
    plan.Seed = c.seed;
    plan.FirstRun = c.run;
    TRunResult row;
    TRunOptions options;
    // Each reported run overwrites the row, so the comparison below relies on the last one
    // reported being c.run.
    options.PerRun = [&](const TRunRow& r) { row = ResultAtStation(r, station); };
    RunSeededExperiment(plan, options);

    const TDayTrace day = TraceStationDay(network, station, c.seed, c.run);
    EXPECT_EQ(day.Record.Run, c.run);
    const TRunResult& result = ResultAtStation(day.Record, station);
    // The averages are compared exactly too, with no tolerance: both sides must make the same
    // draws and sum them alike, so a stray extra draw in either shows up here.
    EXPECT_EQ(result.Served, row.Served);
    EXPECT_EQ(result.AverageWait, row.AverageWait);
    EXPECT_EQ(result.MaxWait, row.MaxWait);
    EXPECT_EQ(result.AverageQueueLength, row.AverageQueueLength);
    EXPECT_EQ(result.MaxQueue, row.MaxQueue);
    EXPECT_EQ(result.PeakQueue, row.PeakQueue);
    EXPECT_EQ(result.Lost, row.Lost);

    ASSERT_EQ(day.Services.size(), static_cast<std::size_t>(result.Served));
    // With nobody served the loop below would check nothing and the average would divide by zero.
    ASSERT_GT(result.Served, 0);
    double total = 0, longest = 0;
    std::int64_t most = 0;
    for (const TServiceStart& s : day.Services) {
        total += s.Wait;
        longest = std::max(longest, s.Wait);
        most = std::max(most, s.Waiting);
    }
    // Summing the waits again may round differently, hence a tolerance relative to the average.
    // The two maxima below involve no rounding and must match exactly.
    EXPECT_NEAR(total / static_cast<double>(result.Served), result.AverageWait, 1e-12 * result.AverageWait);
    EXPECT_EQ(longest, result.MaxWait);
    // MaxQueue is the longest line seen at a service start, whereas PeakQueue, checked further
    // down, is the longest at any moment up to the horizon.
    EXPECT_EQ(most, result.MaxQueue);

    // The line moves a client at a time, and peaks within the window where
    // the run says it does.
    std::int64_t waiting = 0, peak = 0;
    double last = 0;
    for (const TLineChange& change : day.Line) {
        ASSERT_GE(change.Time, last);
        // Counting starts from an empty line, so the first change must be to 1. A line of 0, 1, 2,
        // 1 passes, while a jump from 0 to 2 fails. Changes at equal times are allowed.
        ASSERT_EQ(std::abs(change.Waiting - waiting), 1) << "at " << change.Time;
        last = change.Time;
        waiting = change.Waiting;
        // Changes after the horizon are still checked for order and step, but a longer line there
        // must not count towards the peak.
        if (change.Time <= network.Horizon)
            peak = std::max(peak, waiting);
    }
    EXPECT_EQ(peak, result.PeakQueue);
    EXPECT_GT(day.End, network.Horizon);
    EXPECT_LE(last, day.End);
}

// A case's name becomes part of the test's name, so it must be unique within the suite and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationDay,
    testing::Values(StationDayCase{"ClinicDoctorsWithAFullLine", "clinic.yaml", "doctor", 7, 3},
                    StationDayCase{"ClinicLab", "clinic.yaml", "lab", 2, 0},
                    StationDayCase{"ClinicReception", "clinic.yaml", "reception", 5, 4},
                    StationDayCase{"TandemPainters", "tandem.yaml", "painting", 2, 0},
                    StationDayCase{"LastComeFirstServedPrinter", "time-sharing.yaml", "printer", 3, 1},
                    StationDayCase{"RandomOrderDisk", "time-sharing.yaml", "disk", 3, 1},
                    StationDayCase{"CallCentreAgents", "call-centre.yaml", "agents", 1, 0},
                    StationDayCase{"ClosedRepairCrew", "machine-repair.yaml", "repair", 4, 2},
                    StationDayCase{"PrioritiesWithoutPreemption", "emergency.yaml", "doctor", 4, 2}),
    [](const auto& info) { return info.param.name; });

// What a refusal case changes at its station before asking.
enum class TChange { None, Preemptive, Impatient };

struct RefusalCase {
    const char* name;
    const char* model;
    const char* station;
    // A word of the reason; empty where the day is told.
    const char* mentions;
    TChange change = TChange::None;
};

class StationDayRefused : public testing::TestWithParam<RefusalCase> {};

TEST_P(StationDayRefused, SaysWhyTheVisitsDoNotTellTheLine)
{
    const RefusalCase& c = GetParam();
    TNetworkModel network = Example(c.model);
    const std::size_t station = *network.StationIndex(c.station);
    if (c.change == TChange::Preemptive)
        network.Stations[station].PriorityRule = TPriorityRule::PreemptiveResume;
    // The same station without this change is accepted in the LimitedLine case, so the refusal can
    // only come from the patience set here.
    if (c.change == TChange::Impatient) {
        network.Stations[station].Patience = TLaw{};
        network.Stations[station].MeanPatience = 10;
    }
    const std::string why = StationDayRefusal(network, station);
    // An empty word is found at position 0 of any string, so a search would accept every reason.
    // The empty case therefore needs its own comparison.
    if (std::string(c.mentions).empty())
        EXPECT_EQ(why, "");
    else
        EXPECT_NE(why.find(c.mentions), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StationDayRefused,
    testing::Values(RefusalCase{"DelayStation", "call-centre.yaml", "menu", "infinite servers"},
                    RefusalCase{"ClosedNetworksDelay", "machine-repair.yaml", "working", "infinite servers"},
                    RefusalCase{"SharedProcessor", "time-sharing.yaml", "cpu", "processor sharing"},
                    RefusalCase{"ImpatientClients", "clinic.yaml", "doctor", "limited patience", TChange::Impatient},
                    RefusalCase{"PreemptionAmongPriorities", "emergency.yaml", "doctor", "preempts",
                                TChange::Preemptive},
                    // Without classes of different priorities nobody is
                    // preempted, whatever the station's rule.
                    RefusalCase{"PreemptiveRuleWithoutClasses", "clinic.yaml", "doctor", "", TChange::Preemptive},
                    RefusalCase{"NonPreemptivePriorities", "emergency.yaml", "doctor", ""},
                    RefusalCase{"LimitedLine", "clinic.yaml", "doctor", ""}),
    [](const auto& info) { return info.param.name; });

} // namespace
