#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "experiment/part_file.hpp"

using namespace mm1sim;

namespace {

TPartialResult Extreme()
{
    TPartialResult p;
    p.Plan = {TModelParameters{1e-300, 1.7976931348623157e308, 5e-324}, UINT64_MAX, UINT64_MAX - 4, 3};
    p.Events = UINT64_MAX;
    for (std::size_t q = 0; q < QuantityCount; ++q)
        for (double x : {1e70, 5e-324, 0.1 * static_cast<double>(q)}) {
            p.Moments[q].Add(x);
            p.Bins[q].Add(x);
        }
    return p;
}

// Two runs whose values lie just below 2^256, past which a fourth power
// overflows, of the same sign or of both: the largest sums two runs give.
TPartialResult LargestValues()
{
    const double largest = std::nextafter(0x1p256, 0.0);
    TPartialResult p;
    p.Plan = {TModelParameters{}, 1, 0, 2};
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        p.Moments[q].Add(largest);
        p.Moments[q].Add(q % 2 == 0 ? largest : -largest);
        p.Bins[q].Add(largest);
        p.Bins[q].Add(q % 2 == 0 ? largest : -largest);
    }
    return p;
}

// A sweep over a family model with an empirical law whose file name has a
// blank and a line end in it, with the grid of states.
TPartialResult SweepWithGrid()
{
    TExperimentPlan plan;
    plan.Parameters.Servers = 2;
    plan.Parameters.Capacity = 5;
    plan.Parameters.WarmUp = 100;
    plan.Parameters.Service = EmpiricalLaw({30, 45, 90}, "service times\n.txt");
    plan.Parameters.MeanService = 55;
    plan.Parameters.Horizon = 2000;
    plan.Seed = 9;
    plan.Runs = 20;
    plan.SweepOption = "--servers";
    plan.SweepValues = {"2", "3"};
    TModelParameters three = plan.Parameters;
    three.Servers = 3;
    plan.SweepPoints = {three};
    plan.Grid = true;
    return RunSeededExperiment(plan);
}

// The grid of two swept options, servers (outer) and capacity (inner), 2 x 2,
// with values that need hex: a blank and a byte past ASCII.
TPartialResult GridOfTwoOptions(std::uint64_t firstRun = 0, std::uint64_t runs = 12)
{
    TExperimentPlan plan;
    plan.Parameters.Capacity = 3;
    plan.Seed = 5;
    plan.FirstRun = firstRun;
    plan.Runs = runs;
    plan.SweepOption = "--servers";
    plan.SweepValues = {"1", "1", "2", "2"};
    plan.SweepOption2 = "--capacity";
    plan.SweepValues2 = {"3", "6 \xff", "3", "6 \xff"};
    for (const auto& [servers, capacity] : {std::pair{1, 6}, std::pair{2, 3}, std::pair{2, 6}}) {
        TModelParameters p = plan.Parameters;
        p.Servers = servers;
        p.Capacity = capacity;
        plan.SweepPoints.push_back(p);
    }
    return RunSeededExperiment(plan);
}

// A sweep of a station under processor sharing whose second point serves
// in random order: each model's discipline is on a line of its own.
TPartialResult SweepOfDisciplines()
{
    TExperimentPlan plan({60, 45, 2000}, 9, 4, 6);
    plan.Parameters.Discipline = TDiscipline::Ps;
    plan.SweepOption = "--servers";
    plan.SweepValues = {"1", "2"};
    TModelParameters two = plan.Parameters;
    two.Servers = 2;
    two.Discipline = TDiscipline::Siro;
    plan.SweepPoints = {two};
    plan.Grid = true;
    return RunSeededExperiment(plan);
}

// A sweep of an impatient station with a service level whose second point
// has deterministic patience of another mean and no service level.
TPartialResult SweepOfPatience()
{
    TExperimentPlan plan({60, 45, 2000}, 9, 4, 6);
    plan.Parameters.Patience = TLaw{};
    plan.Parameters.MeanPatience = 30;
    plan.Parameters.ServiceLevel = 20;
    plan.SweepOption = "--servers";
    plan.SweepValues = {"1", "2"};
    TModelParameters two = plan.Parameters;
    two.Servers = 2;
    two.Patience->Kind = TLawKind::Deterministic;
    two.MeanPatience = 50;
    two.ServiceLevel.reset();
    plan.SweepPoints = {two};
    plan.Grid = true;
    return RunSeededExperiment(plan);
}

TEST(PartFile, ReadsBackExactlyWhatItWrote)
{
    for (const TPartialResult& part :
         {RunSeededExperiment({TModelParameters{}, 3, 0, 50}),
          RunSeededExperiment({TModelParameters{10, 8, 500}, 0x8000000000000000u, 123456789, 7}), Extreme(),
          LargestValues(), SweepWithGrid(), GridOfTwoOptions(), SweepOfDisciplines(), SweepOfPatience()}) {
        const std::string text = PartText(part);
        EXPECT_TRUE(ReadPart(text) == part) << text;
        EXPECT_EQ(PartText(ReadPart(text)), text);
    }
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A part of a grid names both options and each point's values of both; two
// ranges of it join into the sums of the whole range.
TEST(PartFile, OfAGridNamesBothOptionsAndJoinsIntoTheWhole)
{
    const std::string text = PartText(GridOfTwoOptions());
    EXPECT_NE(text.find("\nsweep --servers 3 --capacity\nsweep_values 31 31 32 32\n"
                        "sweep_values_2 33 3620ff 33 3620ff\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(Join(GridOfTwoOptions(7, 5), GridOfTwoOptions(0, 7)) == GridOfTwoOptions());
    TPartialResult otherValues = GridOfTwoOptions(7, 5);
    otherValues.Plan.SweepValues2[1] = "6";
    EXPECT_THROW(static_cast<void>(Join(otherValues, GridOfTwoOptions(0, 7))), std::invalid_argument);
}

// ReadPart refuses `text` with a message that says `mentions`.
void ExpectRefused(const std::string& text, const char* mentions)
{
    try {
        static_cast<void>(ReadPart(text));
        FAIL() << "read: " << text;
    } catch (const EPartFile& e) {
        EXPECT_NE(std::string(e.what()).find(mentions), std::string::npos) << e.what();
    }
}

struct GridDamage {
    const char* name;
    // The sweep's lines of a 2 x 2 grid as they stand in the text, and in
    // their place.
    const char* from;
    const char* to;
    const char* mentions;
};

class PartFileGridDamage : public testing::TestWithParam<GridDamage> {};

TEST_P(PartFileGridDamage, IsRefusedWithAReason)
{
    ExpectRefused(Replace(PartText(GridOfTwoOptions()), GetParam().from, GetParam().to), GetParam().mentions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartFileGridDamage,
    testing::Values(GridDamage{"SecondValuesMissing", "sweep_values_2 33 3620ff 33 3620ff\n", "", "sweep_values_2"},
                    GridDamage{"SecondValueShort", "sweep_values_2 33 3620ff 33 3620ff\n",
                               "sweep_values_2 33 3620ff 33\n", "do not match its points"},
                    GridDamage{"SameOptionTwice", "sweep --servers 3 --capacity\n", "sweep --servers 3 --servers\n",
                               "not another option"},
                    GridDamage{"SecondWithoutAFirst", "sweep --servers 3 --capacity\n", "sweep - 3 --capacity\n",
                               "without a sweep"},
                    GridDamage{"FourWords", "sweep --servers 3 --capacity\n", "sweep --servers 3 --capacity x\n",
                               "sweep line"}),
    [](const auto& info) { return info.param.name; });

struct Damage {
    const char* name;
    std::string (*edit)(std::string);
    const char* mentions;
};

std::string ReplaceLine(std::string text, const std::string& key, const std::string& value)
{
    const std::size_t at = text.find("\n" + key + " ") + key.size() + 2;
    return text.replace(at, text.find('\n', at) - at, value);
}

class PartFileDamage : public testing::TestWithParam<Damage> {};

TEST_P(PartFileDamage, IsRefusedWithAReason)
{
    ExpectRefused(GetParam().edit(PartText(RunSeededExperiment({TModelParameters{}, 3, 0, 5}))), GetParam().mentions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartFileDamage,
    testing::Values(
        Damage{"Empty", [](std::string) { return std::string(); }, "not an mm1sim part file"},
        Damage{"CutInTheSums", [](std::string t) { return t.substr(0, t.find("max_wait_sum2")); }, "cut short"},
        Damage{"NoChecksum", [](std::string t) { return t.substr(0, t.find("checksum")); }, "cut short"},
        // The bins, which count the runs, see an edited run count first.
        Damage{"RunsEdited", [](std::string t) { return Replace(t, "runs 5\n", "runs 6\n"); }, "does not count 6 runs"},
        Damage{"EventsEdited", [](std::string t) { return ReplaceLine(t, "events", "1"); }, "checksum"},
        Damage{"OtherVersion", [](std::string t) { return Replace(t, "version " MM1SIM_VERSION, "version 9.9"); }, "9.9"},
        // The part files of 1.0 had one stream a run and five quantities.
        Damage{"FirstVersion", [](std::string t) { return Replace(t, "version " MM1SIM_VERSION, "version 1.0"); },
               "written by mm1sim 1.0"},
        // Those of 1.5 kept no grid for a network's stations.
        Damage{"VersionBeforeStationGrids",
               [](std::string t) { return Replace(t, "version " MM1SIM_VERSION, "version 1.5"); },
               "written by mm1sim 1.5, and this is " MM1SIM_VERSION},
        Damage{"GridCountMissing",
               [](std::string t) { return Replace(t, "grid no\n", "grid yes\ngrid_waiting 1 2\n"); }, "grid_waiting"},
        Damage{"SweepWithoutValues", [](std::string t) { return Replace(t, "sweep - 0\n", "sweep --servers 0\n"); },
               "sweep_values"},
        Damage{"UnknownDiscipline", [](std::string t) { return Replace(t, "\nseed 3\n", "\ndiscipline fifo\nseed 3\n"); },
               "discipline is not one this version knows"},
        // fcfs is what a part without the line holds; written, the same
        // model would have two texts.
        Damage{"DefaultDisciplineWritten",
               [](std::string t) { return Replace(t, "\nseed 3\n", "\ndiscipline fcfs\nseed 3\n"); }, "never written"},
        Damage{"TextAfterTheChecksum", [](std::string t) { return t + "more\n"; }, "form"},
        Damage{"LinesSwapped", [](std::string t) { return Replace(t, "seed 3\nfirst_run 0", "first_run 0\nseed 3"); }, "seed"},
        Damage{"UpperCaseHex", [](std::string t) {
                   const std::size_t at = t.find("served_sum1 ") + 12;
                   t.replace(at, 1, "A");
                   return t;
               }, "hex"},
        Damage{"ZeroRuns", [](std::string t) { return Replace(t, "runs 5\n", "runs 0\n"); }, "run range"},
        // 2^1360 - 1 units of 2^-1074, past 5 · 2^256: no five values sum to it,
        // and a merge of two such sums could overflow.
        Damage{"SumBeyondWhatTheRunsGive",
               [](std::string t) { return ReplaceLine(t, "max_queue_sum1", std::string(340, 'f')); }, "larger than"},
        Damage{"FourthPowersBeyondWhatTheRunsGive",
               [](std::string t) { return ReplaceLine(t, "served_sum4", "1" + std::string(532, '0')); }, "larger than"},
        // Bins: ffc00 is the edge of 1.0, 200000 that of -0, 1ffc00 that of infinity.
        Damage{"BinNotHex", [](std::string t) { return ReplaceLine(t, "served_bins", "ffc00=5"); }, "not hex"},
        Damage{"BinsCountOtherRuns", [](std::string t) { return ReplaceLine(t, "max_wait_bins", "ffc00:4"); },
               "does not count 5 runs"},
        Damage{"NegativeZeroBin", [](std::string t) { return ReplaceLine(t, "lost_bins", "200000:5"); },
               "no run could fill"},
        Damage{"InfiniteBin", [](std::string t) { return ReplaceLine(t, "lost_bins", "1ffc00:5"); },
               "no run could fill"},
        Damage{"EmptyBin", [](std::string t) { return ReplaceLine(t, "lost_bins", "0:0 ffc00:5"); },
               "no run could fill"}),
    [](const auto& info) { return info.param.name; });

} // namespace
