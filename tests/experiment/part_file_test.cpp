#include <cmath>
#include <limits>
#include <string>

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

TEST(PartFile, ReadsBackExactlyWhatItWrote)
{
    for (const TPartialResult& part :
         {RunSeededExperiment({TModelParameters{}, 3, 0, 50}),
          RunSeededExperiment({TModelParameters{10, 8, 500}, 0x8000000000000000u, 123456789, 7}), Extreme(),
          LargestValues(), SweepWithGrid()}) {
        const std::string text = PartText(part);
        EXPECT_TRUE(ReadPart(text) == part) << text;
        EXPECT_EQ(PartText(ReadPart(text)), text);
    }
}

struct Damage {
    const char* name;
    std::string (*edit)(std::string);
    const char* mentions;
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string ReplaceLine(std::string text, const std::string& key, const std::string& value)
{
    const std::size_t at = text.find("\n" + key + " ") + key.size() + 2;
    return text.replace(at, text.find('\n', at) - at, value);
}

class PartFileDamage : public testing::TestWithParam<Damage> {};

TEST_P(PartFileDamage, IsRefusedWithAReason)
{
    const std::string text = GetParam().edit(PartText(RunSeededExperiment({TModelParameters{}, 3, 0, 5})));
    try {
        static_cast<void>(ReadPart(text));
        FAIL() << "read: " << text;
    } catch (const EPartFile& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().mentions), std::string::npos) << e.what();
    }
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
        Damage{"GridCountMissing",
               [](std::string t) { return Replace(t, "grid no\n", "grid yes\ngrid_waiting 1 2\n"); }, "grid_waiting"},
        Damage{"SweepWithoutValues", [](std::string t) { return Replace(t, "sweep - 0\n", "sweep --servers 0\n"); },
               "sweep_values"},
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
