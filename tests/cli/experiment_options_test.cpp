/*
 * Drives the program through its experiment options and checks what it refuses, prints and
 * computes. A typical test builds an argument list, runs it through RunWith or the Json helper,
 * and reads the report back as JSON, as TSV rows keyed by column, or as per-run rows split at
 * commas. Sweeps and grids are checked against separate plain runs at the same seed, and paired
 * intervals and percentiles are worked out again here from per-run rows. The refusal suite makes
 * its input files once, before its first case, and removes them after the last.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <boost/math/distributions/students_t.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/cli.hpp"
#include "cli/sweep_option.hpp"
#include "support/cli_run.hpp"

using namespace mm1sim;
using nlohmann::json;

namespace {

// The format, --quiet and the job count are added here, so callers leave those out. A failed run
// is recorded with EXPECT, since ASSERT cannot return from a function that yields a value, and
// gives back an empty object; a caller's at() then throws, which ends that test instead of letting
// it read absent figures.
json Json(const std::vector<std::string>& args)
{
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--format", "json", "--quiet", "--jobs", "1"});
    const CliRun r = RunWith(all);
    EXPECT_EQ(r.code, 0) << r.err;
    return r.code == 0 ? json::parse(r.out) : json::object();
}

// Looked up both under a point's quantities and under its paired_difference, so a name here has to
// exist in both objects. The list leaves out some quantities that the program also reports, such
// as peak_queue and time_in_system.
const char* const QuantityKeys[] = {"served",    "average_wait", "max_wait", "average_queue_length",
                                    "max_queue", "utilisation",  "lost"};

// One command line that must be turned down. The texts keep their "@" unexpanded, because the list
// of cases is built before the suite's folder exists; the test expands both args and starts when
// it runs.
struct Refusal {
    // Becomes the end of the test's name, so it has to be unique within the list and made of
    // letters, digits or underscores.
    const char* name;
    std::vector<std::string> args;
    // The start of the message's first line, after the program's name: the
    // option, the value and, where it tells what is wrong, more.
    const char* starts;
};

// Empirical files for the refusals, in a folder of their own that goes with
// the suite; "@" in an argument stands for that folder.
class ModelOptionRefusal : public testing::TestWithParam<Refusal> {
public:
    static void SetUpTestSuite()
    {
        // mkdtemp overwrites the six X in place and needs a writable, null-terminated buffer,
        // which pattern.data() gives. A fresh name lets several test processes run at the same
        // time without sharing files.
        std::string pattern = (std::filesystem::temp_directory_path() / "mm1sim-options-XXXXXX").string();
        Dir = mkdtemp(pattern.data());
        // Opening the stream is enough to create a file with no bytes, the case of a law without
        // values.
        std::ofstream(Dir / "empty.txt");
        std::ofstream(Dir / "bad.txt") << "# service times\n30\n\n45.5\nfast\n60\n";
        std::ofstream(Dir / "good.txt") << "30\n60\n";
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(Dir); }

    static std::string Expand(std::string text)
    {
        const std::string dir = Dir.string();
        // The search resumes past the inserted folder, so an "@" in the folder's own name is not
        // replaced again, which would keep the loop going without end. Text with two marks, such
        // as a message that quotes the argument and then names the file, has both replaced.
        for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.size()))
            text.replace(at, 1, dir);
        return text;
    }

    // Static, because SetUpTestSuite fills it once while GoogleTest makes a new fixture object for
    // each case; inline lets the class body define it.
    static inline std::filesystem::path Dir;
};

// The message is checked in two parts: its first line as far as the case's words go, and the rest
// of standard error in full. The empty standard output shows that no figures were printed before
// the refusal.
TEST_P(ModelOptionRefusal, ExitsTwoWithOneLineNamingTheOption)
{
    std::vector<std::string> args{"--seed", "1"};
    for (const std::string& a : GetParam().args)
        args.push_back(Expand(a));
    const CliRun r = RunWith(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    const std::string first = r.err.substr(0, r.err.find('\n'));
    // A prefix is enough because the tail may hold a list of names or the system's own words, as
    // for the missing file.
    EXPECT_TRUE(first.starts_with("mm1sim-cli: " + Expand(GetParam().starts))) << r.err;
    // What is left begins at the first newline, so equality with the hint shows that the message
    // itself took one line.
    EXPECT_EQ(r.err.substr(first.size()), "\nRun 'mm1sim-cli --help' for the options.\n") << r.err;
}

// Several cases sit just past a limit: 1000001 servers against 1000000, a rate of 9e-76 against
// 1e-75. A uniform law from 0 to twice its mean has a CV of 1/sqrt(3), about 0.577, and a larger
// one would need negative times, so 0.6 is turned down. In the oversized grid the capacities start
// at 100, above the 40 servers, so no point is impossible and the count, 40 x 30, is what gets
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelOptionRefusal,
    testing::Values(
        Refusal{"ServersZero", {"--servers", "0"}, "--servers: '0' needs a whole number from 1 to 1000000"},
        Refusal{"ServersPastTheMost", {"--servers", "1000001"}, "--servers: '1000001' needs a whole number"},
        Refusal{"CapacityBelowServers", {"--capacity", "1", "--servers", "2"},
                "--capacity: '1' needs at least as many places as the 2 servers"},
        Refusal{"UnknownLaw", {"--interarrival", "bogus"}, "--interarrival: 'bogus' needs one of exponential"},
        Refusal{"GammaCvZero", {"--service", "gamma:0"}, "--service: 'gamma:0' needs a CV from 0.001 to 1000"},
        Refusal{"UniformCvPastOneOverRootThree", {"--service", "uniform:0.6"},
                "--service: 'uniform:0.6' needs a CV above 0, up to 0.5773502691896257"},
        Refusal{"HyperexponentialCvBelowOne", {"--service", "hyperexponential:0.5"},
                "--service: 'hyperexponential:0.5' needs a CV from 1 to 1000"},
        Refusal{"ErlangNotWhole", {"--service", "erlang:1.5"},
                "--service: 'erlang:1.5' needs a whole K from 1 to 1000000"},
        Refusal{"EmpiricalMissing", {"--service", "empirical:@/missing.txt"},
                "--service: 'empirical:@/missing.txt' needs a readable file: @/missing.txt: No such file"},
        Refusal{"EmpiricalEmpty", {"--service", "empirical:@/empty.txt"},
                "--service: 'empirical:@/empty.txt' needs at least one value: @/empty.txt has none"},
        Refusal{"EmpiricalBadLine", {"--service", "empirical:@/bad.txt"},
                "--service: 'empirical:@/bad.txt' needs a positive decimal on every line: @/bad.txt line 5: "
                "'fast' is not a positive decimal"},
        Refusal{"MeanBesideEmpirical", {"--mean-service", "45", "--service", "empirical:@/good.txt"},
                "--mean-service: does not go with --service 'empirical:@/good.txt'"},
        Refusal{"MeanBelowTheLeast", {"--mean-service", "1e-76"},
                "--mean-service: '1e-76' needs a positive decimal number of at least 1e-75"},
        Refusal{"ArrivalRateBesideItsMean", {"--mean-interarrival", "50", "--arrival-rate", "0.02"},
                "--arrival-rate: '0.02' does not go with --mean-interarrival '50'"},
        Refusal{"ServiceRateBesideItsMean", {"--service-rate", "0.02", "--mean-service", "50"},
                "--service-rate: '0.02' does not go with --mean-service '50'"},
        Refusal{"ServiceRateZero", {"--service-rate", "0"}, "--service-rate: '0' needs a positive finite decimal"},
        Refusal{"ArrivalRatePastTheMost", {"--arrival-rate", "1.1e75"},
                "--arrival-rate: '1.1e75' needs a positive decimal number from 1e-75 to 1e75"},
        Refusal{"ServiceRateBelowTheLeast", {"--service-rate", "9e-76"},
                "--service-rate: '9e-76' needs a positive decimal number from 1e-75 to 1e75"},
        Refusal{"RateBesideEmpirical", {"--service-rate", "0.02", "--service", "empirical:@/good.txt"},
                "--service-rate: does not go with --service 'empirical:@/good.txt'"},
        Refusal{"RateBesideASweptEmpiricalPoint",
                {"--arrival-rate", "0.02", "--sweep", "interarrival=exponential,empirical:@/good.txt"},
                "--arrival-rate: does not go with the sweep's point interarrival=empirical:@/good.txt"},
        Refusal{"PrecisionZero", {"--precision", "0"}, "--precision: '0' needs a relative half-width strictly"},
        Refusal{"PrecisionOne", {"--precision", "1"}, "--precision: '1' needs a relative half-width strictly"},
        Refusal{"MaxRunsBelowRuns", {"--precision", "0.1", "--runs", "10", "--max-runs", "5"},
                "--max-runs: '5' needs at least the 10 runs of --runs"},
        Refusal{"MaxRunsWithoutPrecision", {"--max-runs", "500"}, "--max-runs: needs --precision"},
        Refusal{"HalfWidthWithPrecision", {"--precision", "0.01", "--half-width", "0.5"},
                "--half-width: '0.5' does not go with --precision '0.01'"},
        Refusal{"HalfWidthZero", {"--half-width", "0"}, "--half-width: '0' needs a positive finite decimal half-width"},
        Refusal{"HalfWidthNegative", {"--half-width", "-0.5"},
                "--half-width: '-0.5' needs a positive finite decimal half-width"},
        Refusal{"HalfWidthInfinite", {"--half-width", "inf"}, "--half-width: 'inf' needs a positive finite decimal"},
        Refusal{"MaxRunsBelowRunsOfAHalfWidth", {"--half-width", "1", "--runs", "10", "--max-runs", "5"},
                "--max-runs: '5' needs at least the 10 runs of --runs"},
        Refusal{"PrecisionOfNothing", {"--precision", "0.1", "--precision-of", "nothing"},
                "--precision-of: 'nothing' needs quantities among served, average_wait"},
        Refusal{"PrecisionOfOneUnknown", {"--precision", "0.1", "--precision-of", "average_wait,unknown"},
                "--precision-of: 'average_wait,unknown' needs quantities among"},
        Refusal{"PrecisionOfEmpty", {"--precision", "0.1", "--precision-of", ""},
                "--precision-of: '' needs quantities among"},
        Refusal{"WarmUpNegative", {"--warm-up", "-1"}, "--warm-up: '-1' needs 0 or a positive decimal"},
        Refusal{"WarmUpInfinite", {"--warm-up", "inf"}, "--warm-up: 'inf' needs 0 or a positive decimal"},
        Refusal{"SweepUnknownOption", {"--sweep", "bogus=1,2"},
                "--sweep: 'bogus=1,2' needs a model option to sweep"},
        Refusal{"SweepNoValues", {"--sweep", "servers="}, "--sweep: 'servers=' needs at least one value"},
        Refusal{"SweepStepOfTheWrongSign", {"--sweep", "mean-service=50:40:5"},
                "--sweep: 'mean-service=50:40:5' needs a STEP of the sign that leads from FROM to TO, not 5"},
        Refusal{"SweepStepZero", {"--sweep", "mean-service=40:50:0"},
                "--sweep: 'mean-service=40:50:0' needs a STEP of the sign that leads from FROM to TO, not 0"},
        Refusal{"SweepBadPoint", {"--sweep", "servers=1,x"},
                "--sweep: 'servers=1,x' has the point servers=x, which needs a whole number"},
        Refusal{"SweepPastTheCapacity", {"--sweep", "servers=1,2", "--capacity", "1"},
                "--sweep: 'servers=1,2' has the point servers=2, which needs at most as many servers as the "
                "capacity 1"},
        Refusal{"SweepOfOneOptionTwice", {"--sweep", "servers=1,2", "--sweep", "servers=3"},
                "--sweep: 'servers=1,2' 'servers=3' sweeps servers a second time; two sweeps need two options"},
        // Each --sweep takes one text, as it did before it could be given twice.
        Refusal{"SweepWithTwoTexts", {"--sweep", "servers=1,2", "capacity=4"},
                "The following argument was not expected: capacity=4"},
        Refusal{"SweepThreeTimes", {"--sweep", "servers=1,2", "--sweep", "capacity=4", "--sweep", "horizon=9"},
                "--sweep: given 3 times, 'servers=1,2' then 'capacity=4' then 'horizon=9'; give it once, or "
                "twice for the grid of two options"},
        Refusal{"SweepGridPastTheMost", {"--sweep", "servers=1:40:1", "--sweep", "capacity=100:129:1"},
                "--sweep: 'servers=1:40:1' 'capacity=100:129:1' makes a grid of 40 x 30 = 1200 points; at most "
                "1000 are taken"},
        Refusal{"SweepGridPointNoModel", {"--sweep", "servers=1,3", "--sweep", "capacity=2,4"},
                "--sweep: 'servers=1,3' 'capacity=2,4' has the point servers=3,capacity=2, which needs at least as "
                "many places as the 3 servers"},
        Refusal{"SweepGridOfAMeanAndAFile",
                {"--sweep", "mean-service=40,50", "--sweep", "service=exponential,empirical:@/good.txt"},
                "--sweep: 'mean-service=40,50' 'service=exponential,empirical:@/good.txt' has the point "
                "mean-service=40,service=empirical:@/good.txt, which sweeps a mean that an empirical law's values "
                "set"}),
    [](const auto& info) { return info.param.name; });

// Equal points draw the same numbers, so their paired differences are 0
// exactly, with an interval of width 0.
TEST(SweepDifferences, OfEqualPointsAreExactlyZero)
{
    // Naming one value twice is accepted and still makes two points, so point 1 has a point 0 to
    // be compared with.
    const json j = Json({"--seed", "3", "--runs", "200", "--sweep", "servers=1,1"});
    const json& d = j.at("points").at(1).at("paired_difference");
    for (const char* key : QuantityKeys) {
        EXPECT_EQ(d.at(key).at("mean").get<double>(), 0) << key;
        // The array is compared whole and exactly: a half-width that came out as a tiny rounding
        // residue instead of 0 would fail.
        EXPECT_EQ(d.at(key).at("interval"), json::array({0.0, 0.0})) << key;
    }
}

// Takes an interval written as [low, high]; a reversed pair would give a negative width, and at()
// throws when an end is missing.
double Width(const json& interval) { return interval.at(1).get<double>() - interval.at(0).get<double>(); }

// A service a second longer moves every wait the same way run by run, so the
// paired interval is far narrower than two independent experiments give.
TEST(SweepDifferences, OfASmallChangeArePairedFarMoreNarrowly)
{
    const json j = Json({"--seed", "4", "--runs", "400", "--sweep", "mean-service=45,46"});
    const json& points = j.at("points");
    // These three grow when service takes longer, which the two sign checks at the end of the loop
    // rely on.
    for (const char* key : {"average_wait", "average_queue_length", "utilisation"}) {
        const json& d = points.at(1).at("paired_difference").at(key);
        // Three times the paired width must fit in the unpaired one. An interval's width shrinks
        // with the root of the run count, so this gain is worth about nine times as many runs.
        EXPECT_LE(3 * Width(d.at("interval")), Width(d.at("unpaired_interval"))) << key;
        const double a = points.at(0).at("quantities").at(key).at("mean").get<double>();
        const double b = points.at(1).at("quantities").at(key).at("mean").get<double>();
        // The mean of the differences equals the difference of the means except for rounding,
        // since both come from the same runs; hence a tolerance scaled to the figure and not exact
        // equality.
        EXPECT_NEAR(d.at("mean").get<double>(), b - a, 1e-12 * std::abs(b)) << key;
        EXPECT_GT(d.at("mean").get<double>(), 0) << key;
        // An interval wholly above 0 means that 400 paired runs settle the sign of a change of one
        // second.
        EXPECT_GT(d.at("interval").at(0).get<double>(), 0) << key;
    }
}

// A sweep and the plain command lines it must equal. alone has one entry per point, in the sweep's
// order. sweep may also hold an option that is not swept, such as the mean of 100 in the Servers
// case, which the entries of alone then repeat.
struct SweepCase {
    const char* name;
    // Options given with the sweep alone.
    std::vector<std::string> sweep;
    // The options that give each point alone.
    std::vector<std::vector<std::string>> alone;
};

class SweepPoints : public testing::TestWithParam<SweepCase> {};

// Comparing JSON values compares their doubles exactly, so a point has to draw the same random
// numbers as the plain run of its model, whatever its neighbours in the sweep draw. Comparing the
// parameters as well shows that the swept value reached the model and its report.
TEST_P(SweepPoints, EqualThePlainExperimentAtEachModelBitForBit)
{
    const SweepCase& c = GetParam();
    const std::vector<std::string> args{"--seed", "8", "--runs", "60", "--capacity", "4"};
    std::vector<std::string> swept = args;
    swept.insert(swept.end(), c.sweep.begin(), c.sweep.end());
    // Held by value because at() returns a reference into the temporary report, which is destroyed
    // when this statement ends.
    const json points = Json(swept).at("points");
    // Stops here on a wrong count, because operator[] on a const JSON array does not check its
    // index.
    ASSERT_EQ(points.size(), c.alone.size());
    for (std::size_t k = 0; k < c.alone.size(); ++k) {
        std::vector<std::string> plain = args;
        plain.insert(plain.end(), c.alone[k].begin(), c.alone[k].end());
        const json j = Json(plain);
        EXPECT_EQ(points[k].at("quantities"), j.at("quantities")) << k;
        EXPECT_EQ(points[k].at("events"), j.at("events")) << k;
        EXPECT_EQ(points[k].at("parameters"), j.at("parameters")) << k;
    }
}

// The range 40:50:5 gives 40, 45 and 50, matched by three entries. The servers go up to 4, which
// equals the common capacity, so that point has no waiting places. Sweeping service-parameter
// replaces the number in gamma:1, so its points equal gamma:0.5 and gamma:2, and the 1 is not
// among them.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, SweepPoints,
    testing::Values(SweepCase{"MeanServiceRange", {"--sweep", "mean-service=40:50:5"},
                              {{"--mean-service", "40"}, {"--mean-service", "45"}, {"--mean-service", "50"}}},
                    SweepCase{"Servers", {"--mean-service", "100", "--sweep", "servers=1,2,4"},
                              {{"--mean-service", "100", "--servers", "1"},
                               {"--mean-service", "100", "--servers", "2"},
                               {"--mean-service", "100", "--servers", "4"}}},
                    SweepCase{"ServiceLaw", {"--sweep", "service=exponential,erlang:3,lognormal:2"},
                              {{"--service", "exponential"}, {"--service", "erlang:3"}, {"--service", "lognormal:2"}}},
                    SweepCase{"ServiceParameter", {"--service", "gamma:1", "--sweep", "service-parameter=0.5,2"},
                              {{"--service", "gamma:0.5"}, {"--service", "gamma:2"}}},
                    SweepCase{"WarmUp", {"--sweep", "warm-up=0,1000"}, {{"--warm-up", "0"}, {"--warm-up", "1000"}}}),
    [](const auto& info) { return info.param.name; });

// One grid with the points it must give. sweeps holds four words, the option and its text twice
// over, and the test reads the texts at positions 1 and 3. values and alone run in parallel, one
// entry a point, and have to be the same length.
struct GridCase {
    const char* name;
    // The two sweeps, in the order given.
    std::vector<std::string> sweeps;
    // Each point's value of the first option and of the second, in order.
    std::vector<std::pair<std::string, std::string>> values;
    // The options that give each point alone.
    std::vector<std::vector<std::string>> alone;
};

class SweepGrid : public testing::TestWithParam<GridCase> {};

// The first sweep's values change slowest; each point is the plain experiment
// of its model, whichever option was given first.
TEST_P(SweepGrid, RunsEveryPointOfTheGridInOrder)
{
    const GridCase& c = GetParam();
    const std::vector<std::string> args{"--seed", "6", "--runs", "30"};
    std::vector<std::string> swept = args;
    swept.insert(swept.end(), c.sweeps.begin(), c.sweeps.end());
    const json j = Json(swept);
    const json& points = j.at("points");
    ASSERT_EQ(points.size(), c.values.size());
    // The option's name is the part before "=": "servers=1,2" gives servers. The report puts the
    // first sweep in fields without a suffix and the second in fields ending in _2.
    const std::string first = c.sweeps[1].substr(0, c.sweeps[1].find('='));
    const std::string second = c.sweeps[3].substr(0, c.sweeps[3].find('='));
    EXPECT_EQ(j.at("sweep").at("option"), first);
    EXPECT_EQ(j.at("sweep").at("option_2"), second);
    // For two values by three, point k takes value k / 3 of the first sweep and k % 3 of the
    // second: k = 4 is servers=2 with mean-service=50. The sweep object lists both values per
    // point, so its arrays follow the grid's length and not that of either sweep.
    for (std::size_t k = 0; k < c.values.size(); ++k) {
        EXPECT_EQ(points[k].at("value"), c.values[k].first) << k;
        EXPECT_EQ(points[k].at("value_2"), c.values[k].second) << k;
        EXPECT_EQ(j.at("sweep").at("values").at(k), c.values[k].first) << k;
        EXPECT_EQ(j.at("sweep").at("values_2").at(k), c.values[k].second) << k;
        std::vector<std::string> plain = args;
        plain.insert(plain.end(), c.alone[k].begin(), c.alone[k].end());
        const json alone = Json(plain);
        EXPECT_EQ(points[k].at("quantities"), alone.at("quantities")) << k;
        EXPECT_EQ(points[k].at("parameters"), alone.at("parameters")) << k;
        // Theory depends on the model and not on the draws; equality here shows that it was worked
        // out for this point and not once for the whole grid.
        EXPECT_EQ(points[k].at("theory"), alone.at("theory")) << k;
        // Point 0 is what the others are compared with, so it has no difference of its own.
        EXPECT_EQ(points[k].contains("paired_difference"), k > 0) << k;
    }
}

// In ParameterBeforeItsLaw, applying the sweeps in the order given would set 0.5 and then put back
// the 1 of gamma:1; the expected gamma:0.5 rules that out. The first WarmUpByServers point needs
// no options when run alone, because no warm-up and one server are the defaults.
INSTANTIATE_TEST_SUITE_P(
    Grids, SweepGrid,
    testing::Values(
        GridCase{"TwoByThree",
                 {"--sweep", "servers=1,2", "--sweep", "mean-service=40:60:10"},
                 {{"1", "40"}, {"1", "50"}, {"1", "60"}, {"2", "40"}, {"2", "50"}, {"2", "60"}},
                 {{"--mean-service", "40"},
                  {"--mean-service", "50"},
                  {"--mean-service", "60"},
                  {"--servers", "2", "--mean-service", "40"},
                  {"--servers", "2", "--mean-service", "50"},
                  {"--servers", "2", "--mean-service", "60"}}},
        // A capacity is checked against the servers of its own point, even
        // when the capacity is swept first.
        GridCase{"CapacityBeforeItsServers",
                 {"--sweep", "capacity=2,4", "--sweep", "servers=1,2"},
                 {{"2", "1"}, {"2", "2"}, {"4", "1"}, {"4", "2"}},
                 {{"--capacity", "2"},
                  {"--capacity", "2", "--servers", "2"},
                  {"--capacity", "4"},
                  {"--capacity", "4", "--servers", "2"}}},
        // A law's parameter is set after the law, whichever sweep names it.
        GridCase{"ParameterBeforeItsLaw",
                 {"--sweep", "service-parameter=0.5,2", "--sweep", "service=gamma:1,lognormal:1"},
                 {{"0.5", "gamma:1"}, {"0.5", "lognormal:1"}, {"2", "gamma:1"}, {"2", "lognormal:1"}},
                 {{"--service", "gamma:0.5"},
                  {"--service", "lognormal:0.5"},
                  {"--service", "gamma:2"},
                  {"--service", "lognormal:2"}}},
        GridCase{"WarmUpByServers",
                 {"--sweep", "warm-up=0,500", "--sweep", "servers=1,2"},
                 {{"0", "1"}, {"0", "2"}, {"500", "1"}, {"500", "2"}},
                 {{}, {"--servers", "2"}, {"--warm-up", "500"}, {"--warm-up", "500", "--servers", "2"}}}),
    [](const auto& info) { return info.param.name; });

struct RangeCase {
    std::string name;
    std::string text;
    // Kept as text and not as numbers, so that a point written 0.30000000000000004 does not pass
    // for 0.3.
    std::vector<std::string> values;
};

class SweepRange : public testing::TestWithParam<RangeCase> {};

// FROM:TO:STEP takes TO itself when the steps land on it, stops short of a TO
// between two steps, and runs down as well as up.
TEST_P(SweepRange, ListsItsPoints)
{
    // Calls the reader directly without running a simulation, so values too extreme for a model,
    // such as a mean of 1e-300, can be listed as well.
    const TSweepSpec sweep = ReadSweep(GetParam().text);
    EXPECT_EQ(sweep.Values, GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SweepRange,
    testing::Values(RangeCase{"EndOnAStep", "mean-service=40:50:5", {"40", "45", "50"}},
                    RangeCase{"EndBetweenSteps", "mean-service=40:52:5", {"40", "45", "50"}},
                    RangeCase{"Downwards", "mean-service=50:40:-5", {"50", "45", "40"}},
                    RangeCase{"OnePoint", "horizon=100:100:7", {"100"}},
                    RangeCase{"Fractions", "warm-up=0:1:0.25", {"0", "0.25", "0.5", "0.75", "1"}},
                    // Tenths have no exact double: the points are the decimals
                    // written, not their sums rounded in binary.
                    RangeCase{"TenthsUpToTo", "mean-service=0.1:0.3:0.1", {"0.1", "0.2", "0.3"}},
                    RangeCase{"TenthsPastOnePointSeven", "horizon=0.7:0.9:0.1", {"0.7", "0.8", "0.9"}},
                    RangeCase{"TenthsDownToZero", "warm-up=0.3:0:-0.1", {"0.3", "0.2", "0.1", "0"}},
                    RangeCase{"FromFinerThanTheStep", "mean-service=0.05:0.3:0.1", {"0.05", "0.15", "0.25"}},
                    RangeCase{"ToJustBelowAStep", "warm-up=0:0.9999999999:0.5", {"0", "0.5"}},
                    RangeCase{"WholeNumbers", "capacity=100000:300000:100000", {"100000", "200000", "300000"}},
                    RangeCase{"WrittenWithExponents", "mean-service=1e-3:3e-3:1e-3", {"0.001", "0.002", "0.003"}},
                    RangeCase{"TinyBeyondPlainDecimals", "mean-service=1e-300:3e-300:1e-300",
                              {"1e-300", "2e-300", "3e-300"}},
                    RangeCase{"HugeBeyondPlainDecimals", "horizon=1e21:3e21:1e21", {"1e+21", "2e+21", "3e+21"}}),
    [](const auto& info) { return info.param.name; });

// The cells of one line of TSV or CSV.
std::vector<std::string> split(const std::string& line, char separator = '\t')
{
    // An empty cell between two separators is kept, but one after the last separator is not:
    // "a,,b" gives three cells and "a,b," gives two. Quoting is not handled, so a cell must not
    // contain the separator.
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, separator);)
        cells.push_back(cell);
    return cells;
}

// The rows of a TSV summary as maps from column to text.
std::vector<std::map<std::string, std::string>> TsvRows(const std::string& text)
{
    // The first line becomes the keys, so callers find a figure by name and do not depend on where
    // its column stands. Text with a header alone gives no rows.
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = split(line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = split(line);
        // emplace_back returns a reference to the new map; it is filled before the next row is
        // added, since growth of the vector would invalidate it.
        std::map<std::string, std::string>& row = rows.emplace_back();
        // A short row leaves its missing columns out of the map, so a caller's at() throws instead
        // of taking an absent cell for a figure. Cells beyond the header are dropped.
        for (std::size_t k = 0; k < header.size() && k < cells.size(); ++k)
            row[header[k]] = cells[k];
    }
    return rows;
}

// One point of a range, followed through the formats. point counts from 0, so 2 in
// mean-service=0.1:0.3:0.1 is the third point, 0.3.
struct RangeTextCase {
    std::string name;
    std::string sweep;
    std::size_t point;
    // The point as written, and its parameter in JSON.
    std::string text;
    // JSON names a parameter with underscores where the option has hyphens, as in mean_service and
    // mean-service, so the key is given separately.
    std::string parameter;
};

class SweepRangeText : public testing::TestWithParam<RangeTextCase> {};

// A range's point carries the text a person writes for it into every format,
// and the model runs at the decimal that text reads as.
TEST_P(SweepRangeText, IsThePointInEveryFormat)
{
    const RangeTextCase& c = GetParam();
    const std::vector<std::string> args{"--seed", "2", "--runs", "3", "--sweep", c.sweep};
    // The formats come from separate runs of one command, and the fixed seed makes them describe
    // the same experiment. The checks concern a point's label and parameter, not its figures, so
    // three runs are enough.
    const auto print = [&args](const char* format) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--quiet", "--jobs", "1", "--format", format});
        const CliRun r = RunWith(all);
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    };
    const std::string option = c.sweep.substr(0, c.sweep.find('='));
    const std::string lines = print("lines");
    // The leading newline and the dot after the text pin both ends: a line for
    // mean-service=0.30000000000000004 would not match the one sought for 0.3.
    EXPECT_NE(lines.find('\n' + option + '=' + c.text + ".served_mean\t"), std::string::npos) << lines;
    const json point = Json(args).at("points").at(c.point);
    EXPECT_EQ(point.at("value"), c.text);
    // stod gives the double nearest to the written decimal, and the comparison is exact. 0.1 + 0.2
    // is a different double from 0.3, so a parameter summed in binary would fail.
    EXPECT_EQ(point.at("parameters").at(c.parameter).get<double>(), std::stod(c.text));
    EXPECT_EQ(TsvRows(print("tsv")).at(c.point).at("sweep_value"), c.text);
    const std::string table = print("table");
    // A row of the table begins with the point's text and at least two spaces, so a longer text
    // with the same start does not match.
    EXPECT_NE(table.find('\n' + c.text + "  "), std::string::npos) << table;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SweepRangeText,
    testing::Values(RangeTextCase{"WholeCapacity", "capacity=100000:300000:100000", 1, "200000", "capacity"},
                    RangeTextCase{"TenthsOfAMean", "mean-service=0.1:0.3:0.1", 2, "0.3", "mean_service"},
                    RangeTextCase{"TenthsOfAHorizon", "horizon=0.7:0.9:0.1", 1, "0.8", "horizon"}),
    [](const auto& info) { return info.param.name; });

// The paired interval of a sweep's second point, worked out here from the
// per-run rows: the mean of the runs' differences in clients served, plus or
// minus Student's t for n - 1 degrees of freedom times their standard error;
// and the unpaired interval beside it in JSON.
TEST(SweepTsv, PairedColumnsHoldTheIntervalOfTheRunsDifferences)
{
    // These options fix the numbers used further down: 40 runs at each of two points give 40
    // differences, hence 39 degrees of freedom.
    const std::vector<std::string> common{"--seed", "3", "--runs", "40", "--mean-service", "80", "--sweep",
                                          "servers=1,2"};
    std::vector<std::string> perRun = common;
    perRun.insert(perRun.end(), {"--per-run", "-"});
    const CliRun rows = RunWith(perRun);
    ASSERT_EQ(rows.code, 0) << rows.err;
    std::istringstream in(rows.out);
    std::string line;
    std::getline(in, line);
    // The point's column stands where it always did; later quantities follow it.
    EXPECT_EQ(line, "run,served,average_wait,max_wait,average_queue_length,max_queue,events,utilisation,lost,point,"
                    "peak_queue,servers,time_in_system,abandoned,abandoned_share,abandoned_wait,served_within");
    const std::vector<std::string> header = split(line, ',');
    const std::size_t pointColumn = static_cast<std::size_t>(
        std::find(header.begin(), header.end(), "point") - header.begin());
    // find gives end() for an absent column, which makes the index equal to the header's length,
    // so this stops the test before a row is read with it.
    ASSERT_LT(pointColumn, header.size()) << line;
    std::vector<double> first, second, differences;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = split(line, ',');
        const std::string& served = cells.at(1);
        const char point = cells.at(pointColumn).at(0);
        (point == '0' ? first : second).push_back(std::stod(served));
        // The nth row of point 1 is matched with the nth row of point 0, so both must come in run
        // order and point 0's row must have been read first; at() throws if it has not.
        if (point != '0')
            differences.push_back(second.back() - first.at(differences.size()));
    }
    ASSERT_EQ(differences.size(), 40u);
    // The mean of `x` and the standard error of that mean.
    const auto meanAndError = [](const std::vector<double>& x) {
        const auto n = static_cast<double>(x.size());
        double mean = 0;
        for (const double v : x)
            mean += v / n;
        double squares = 0;
        for (const double v : x)
            squares += (v - mean) * (v - mean);
        // Dividing by n - 1 gives the sample variance, and by n again the variance of the mean.
        // For the values 1 and 3 the mean is 2, the squares add up to 2, and the error is sqrt(2 /
        // 1 / 2) = 1.
        return std::pair{mean, std::sqrt(squares / (n - 1) / n)};
    };
    // A 95% interval leaves 2.5% in each tail, hence 0.975; for 39 degrees of freedom t is about
    // 2.02. The compiler finds quantile in boost::math through the type of its argument.
    const double t = quantile(boost::math::students_t(39), 0.975);
    const auto [mean, error] = meanAndError(differences);
    const double half = t * error;
    // Two independent experiments of as many runs: the same t on the two
    // means' standard errors combined.
    const double unpairedHalf = t * std::hypot(meanAndError(first).second, meanAndError(second).second);

    std::vector<std::string> tsv = common;
    tsv.insert(tsv.end(), {"--format", "tsv"});
    const CliRun summary = RunWith(tsv);
    ASSERT_EQ(summary.code, 0) << summary.err;
    const auto table = TsvRows(summary.out);
    ASSERT_EQ(table.size(), 2u);
    // The first point is the one compared with, so its paired columns hold NA, a text that stod
    // would refuse.
    EXPECT_EQ(table[0].at("served_paired_difference"), "NA");
    EXPECT_EQ(table[0].at("served_paired_low"), "NA");
    // Sums taken in another order round differently, so the comparisons allow a billionth of the
    // mean difference.
    EXPECT_NEAR(std::stod(table[1].at("served_paired_difference")), mean, 1e-9 * std::abs(mean));
    EXPECT_NEAR(std::stod(table[1].at("served_paired_low")), mean - half, 1e-9 * std::abs(mean));
    EXPECT_NEAR(std::stod(table[1].at("served_paired_high")), mean + half, 1e-9 * std::abs(mean));

    // The unpaired interval has the same centre as the paired one, and its half-width comes from
    // the two points' separate errors, so both ends are measured from the same mean.
    const json unpaired = Json(common).at("points").at(1).at("paired_difference").at("served").at("unpaired_interval");
    EXPECT_NEAR(unpaired.at(0).get<double>(), mean - unpairedHalf, 1e-9 * std::abs(mean));
    EXPECT_NEAR(unpaired.at(1).get<double>(), mean + unpairedHalf, 1e-9 * std::abs(mean));
}

// A grid's paired differences are from its first point, run by run: the
// average wait at servers=2,mean-service=80 less that at servers=1,
// mean-service=60 in each run's per-run rows, averaged here, with Student's
// interval, is what TSV and JSON say of that point.
TEST(SweepGridDifferences, AreTheRunsDifferencesFromTheFirstPoint)
{
    // Both options change between the two points compared, so the test fails if differences are
    // taken from a neighbour such as servers=2,mean-service=60 and not from the grid's first
    // point.
    const std::vector<std::string> common{"--seed", "12", "--runs", "30", "--sweep", "servers=1,2",
                                          "--sweep", "mean-service=60,80"};
    std::vector<std::string> perRun = common;
    perRun.insert(perRun.end(), {"--per-run", "-"});
    const CliRun rows = RunWith(perRun);
    ASSERT_EQ(rows.code, 0) << rows.err;
    std::istringstream in(rows.out);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = split(line, ',');
    // Gives the header's length for an absent name, so a later at() throws instead of reading some
    // other column.
    const auto column = [&header](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    ASSERT_LT(column("mean-service"), header.size()) << line;
    // Each run's average wait at the first point and at the point compared.
    std::map<std::string, double> first, compared;
    // Runs are matched by the text of their run cell, so the order of the rows does not matter
    // here. The grid's other two points are read and passed over.
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = split(line, ',');
        const std::string& run = cells.at(column("run"));
        const std::string point = cells.at(column("servers")) + "," + cells.at(column("mean-service"));
        if (point == "1,60")
            first[run] = std::stod(cells.at(column("average_wait")));
        if (point == "2,80") {
            compared[run] = std::stod(cells.at(column("average_wait")));
            // The pair 2,80 is the second value of both sweeps, and each sweep has two values: 1 *
            // 2 + 1 = 3. The same index picks the TSV row and the JSON point below.
            EXPECT_EQ(cells.at(column("point")), "3") << line;
        }
    }
    // The sums below divide by a fixed 30 and look each run up in both maps, so a missing run has
    // to stop the test here.
    ASSERT_EQ(first.size(), 30u);
    ASSERT_EQ(compared.size(), 30u);
    double mean = 0;
    for (const auto& [run, wait] : compared)
        mean += (wait - first.at(run)) / 30;
    double squares = 0;
    for (const auto& [run, wait] : compared)
        squares += std::pow(wait - first.at(run) - mean, 2);
    // The squares over 29 are the sample variance of the differences, and over 30 again that of
    // their mean. t has 29 degrees of freedom here and is about 2.05.
    const double half = quantile(boost::math::students_t(29), 0.975) * std::sqrt(squares / 29 / 30);

    std::vector<std::string> tsv = common;
    tsv.insert(tsv.end(), {"--format", "tsv"});
    const CliRun summary = RunWith(tsv);
    ASSERT_EQ(summary.code, 0) << summary.err;
    const auto table = TsvRows(summary.out);
    ASSERT_EQ(table.size(), 4u);
    const auto& row = table[3];
    // The labels are checked ahead of the figures, so a grid printed in another order shows up as
    // such and not just as a wrong mean.
    EXPECT_EQ(row.at("sweep_value"), "2");
    EXPECT_EQ(row.at("sweep_option_2"), "mean-service");
    EXPECT_EQ(row.at("sweep_value_2"), "80");
    const double tolerance = 1e-9 * std::abs(mean);
    EXPECT_NEAR(std::stod(row.at("average_wait_paired_difference")), mean, tolerance);
    EXPECT_NEAR(std::stod(row.at("average_wait_paired_low")), mean - half, tolerance);
    EXPECT_NEAR(std::stod(row.at("average_wait_paired_high")), mean + half, tolerance);
    const json d = Json(common).at("points").at(3).at("paired_difference").at("average_wait");
    EXPECT_NEAR(d.at("mean").get<double>(), mean, tolerance);
}

// The texts in added and cells begin with a comma, so they join onto the header as they stand and
// are empty when nothing is swept. cells has one entry a point, and the test takes the number of
// points from it.
struct PerRunColumnsCase {
    const char* name;
    std::vector<std::string> sweeps;
    // The header's columns after the older ones, and the added cells of the
    // rows of run 0, one row a point.
    std::string added;
    std::vector<std::string> cells;
};

class PerRunColumns : public testing::TestWithParam<PerRunColumnsCase> {};

// The older columns keep their places; each swept option's value follows
// them, under the option's name, in every row of each point.
TEST_P(PerRunColumns, CarryEachSweptValueAtTheEnd)
{
    const PerRunColumnsCase& c = GetParam();
    std::vector<std::string> args{"--seed", "3", "--runs", "2", "--jobs", "1", "--per-run", "-"};
    args.insert(args.end(), c.sweeps.begin(), c.sweeps.end());
    const CliRun r = RunWith(args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);
    const std::string older = "run,served,average_wait,max_wait,average_queue_length,max_queue,events,utilisation,lost";
    // The point column appears from two points on. A sweep of one value, horizon=900, still gets
    // its horizon column but no index.
    const bool pointed = c.cells.size() > 1;
    EXPECT_EQ(line, older + (pointed ? ",point" : "") + ",peak_queue" + c.added +
                        ",time_in_system,abandoned,abandoned_share,abandoned_wait,served_within");
    // The header sets the number of cells a row must have, so a missing or extra cell is caught
    // before the positions below are used.
    const std::size_t width = split(line, ',').size();
    // Reads as many rows as there are points, which relies on the rows of run 0 at every point
    // coming before those of run 1.
    for (std::size_t k = 0; k < c.cells.size(); ++k) {
        ASSERT_TRUE(std::getline(in, line)) << k;
        const std::vector<std::string> cells = split(line, ',');
        ASSERT_EQ(cells.size(), width) << line;
        EXPECT_EQ(cells.front(), "0") << line;
        // The point's index stands after `lost`, the ninth column from 0.
        if (pointed) {
            EXPECT_EQ(cells.at(9), std::to_string(k)) << line;
        }
        std::string added;
        // The swept values stand just before the time in system and the
        // four quantities after it, the last.
        const std::size_t end = width - 5;
        // The number of swept columns comes from the header text without its first comma. In the
        // two by three grid a row has 18 cells, so end is 13, and cells 11 and 12 are servers and
        // capacity. With no sweep the range is empty.
        for (std::size_t i = end - (c.added.empty() ? 0 : split(c.added.substr(1), ',').size()); i < end; ++i)
            added += ',' + cells[i];
        EXPECT_EQ(added, c.cells[k]) << line;
    }
}

// In LawsByOneValue the second sweep has one value, so the grid has two points and both rows carry
// 100 as their horizon. The law erlang:2 holds a colon but no comma, so split keeps it in one
// cell.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, PerRunColumns,
    testing::Values(PerRunColumnsCase{"NoSweep", {}, "", {""}},
                    PerRunColumnsCase{"OneValue", {"--sweep", "horizon=900"}, ",horizon", {",900"}},
                    PerRunColumnsCase{"OneSweep", {"--sweep", "mean-service=40:50:5"}, ",mean-service",
                                      {",40", ",45", ",50"}},
                    PerRunColumnsCase{"TwoByThree", {"--sweep", "servers=1,2", "--sweep", "capacity=2,4,8"},
                                      ",servers,capacity", {",1,2", ",1,4", ",1,8", ",2,2", ",2,4", ",2,8"}},
                    PerRunColumnsCase{"LawsByOneValue", {"--sweep", "service=exponential,erlang:2",
                                                         "--sweep", "horizon=100"},
                                      ",service,horizon", {",exponential,100", ",erlang:2,100"}}),
    [](const auto& info) { return info.param.name; });

// A search for precision holds every point of a grid to its target, and
// stops at the same run count, with the same figures, on any number of jobs.
TEST(SweepGridPrecision, HoldsEveryPointToTheTargetOnAnyJobs)
{
    // The 40 runs are the pilot that the search starts from, and 0.1 asks for a half-width of at
    // most a tenth of the mean.
    const std::vector<std::string> args{"--seed", "6", "--runs", "40", "--precision", "0.1", "--sweep",
                                        "servers=1,2", "--sweep", "mean-service=45,60", "--format", "tsv"};
    std::vector<std::string> oneJob = args, threeJobs = args;
    oneJob.insert(oneJob.end(), {"--jobs", "1"});
    threeJobs.insert(threeJobs.end(), {"--jobs", "3"});
    const CliRun one = RunWith(oneJob), three = RunWith(threeJobs);
    ASSERT_EQ(one.code, 0) << one.err;
    // The outputs are compared as text, so the run count, the figures and their digits must not
    // depend on how the runs were shared among the jobs.
    EXPECT_EQ(three.out, one.out);
    const auto rows = TsvRows(one.out);
    ASSERT_EQ(rows.size(), 4u);
    // If a change makes this fail, a tighter precision or a smaller pilot restores the test's
    // purpose: the search has to go past its first 40 runs.
    EXPECT_GT(std::stoull(rows[0].at("runs")), 40u) << "the pilot alone met the target, so the search went untested";
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("precision_met"), "TRUE");
        const double mean = std::stod(row.at("average_wait_mean"));
        // The upper end less the mean is the half-width, held to a tenth of that point's own mean.
        EXPECT_LE(std::stod(row.at("average_wait_mean_high")) - mean, 0.1 * mean) << row.at("sweep_value_2");
    }
}

// The TSV carries theory and the suggested warm-up, as the table and JSON do:
// M/M/1 at load 3/4 waits 0.75 / (1/45 - 1/60) = 135 and has 2.25 in line
// in the steady state, 480 arrivals in 28800.
TEST(SummaryTsv, CarriesTheoryAndTheSuggestedWarmUp)
{
    // No model option is given, so this is the default model: gaps of 60, services of 45 and a
    // horizon of 28800.
    const CliRun r = RunWith({"--seed", "1", "--runs", "50", "--jobs", "1", "--format", "tsv"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto table = TsvRows(r.out);
    ASSERT_EQ(table.size(), 1u);
    // The figures are compared as text, so 135.00000000000003 would fail. The length below follows
    // from this wait by Little's law: 135 / 60 = 2.25.
    EXPECT_EQ(table[0].at("average_wait_steady_state"), "135");
    EXPECT_EQ(table[0].at("average_queue_length_steady_state"), "2.25");
    EXPECT_EQ(table[0].at("served_steady_state"), "480");
    // The suggestion comes from the simulated runs, so the test asks that there is one and not
    // what it is.
    EXPECT_NE(table[0].at("suggested_warm_up"), "NA");
    EXPECT_NE(table[0].at("suggested_warm_up"), "");
}

// One choice of where the output goes, with the number of lines that must reach standard output.
// The number is signed because std::count returns a signed type.
struct MissedTargetCase {
    const char* name;
    std::vector<std::string> output;
    // Lines on standard output: the summary's, or the header and a row a run.
    long lines;
};

class PrecisionSearch : public testing::TestWithParam<MissedTargetCase> {};

// A search for precision that runs out of runs says so on standard error, in
// so many words, and still prints its figures and succeeds, wherever its
// figures or rows go.
TEST_P(PrecisionSearch, WarnsWhenTheTargetIsNotReached)
{
    // A half-width of 0.0001 of the mean is far out of reach of 20 runs, so the search is bound to
    // end at its limit.
    std::vector<std::string> args{"--seed", "1", "--runs", "10", "--precision", "0.0001", "--max-runs", "20"};
    args.insert(args.end(), GetParam().output.begin(), GetParam().output.end());
    const CliRun r = RunWith(args);
    EXPECT_EQ(r.code, 0);
    // Standard error is compared whole and --quiet is not given, so a progress line or a second
    // warning there would fail the test too.
    EXPECT_EQ(r.err, "mm1sim-cli: warning: the precision of ±0.01% was not reached within --max-runs 20 runs; "
                     "the figures are those of all 20 runs\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), GetParam().lines);
}

// Per-run rows on standard output take the summary's place: a header and 20 rows make 21 lines.
// Rows written elsewhere leave the summary's 10 lines where they were.
INSTANTIATE_TEST_SUITE_P(Outputs, PrecisionSearch,
                         testing::Values(MissedTargetCase{"Summary", {"--format", "lines"}, 10},
                                         MissedTargetCase{"SummaryAndRowsToAFile", {"--per-run", "/dev/null"}, 10},
                                         MissedTargetCase{"RowsAloneOnStandardOutput", {"--per-run", "-"}, 21}),
                         [](const auto& info) { return info.param.name; });

// One model given once by rates and once by means. Options that are not rates, such as the number
// of servers, must stand in both lists.
struct RateCase {
    const char* name;
    std::vector<std::string> rates, means;
};

class RateOptions : public testing::TestWithParam<RateCase> {};

// A rate R is the mean 1/R: the same model, the same draws, the same figures,
// also at the bounds the means share.
TEST_P(RateOptions, RunTheExperimentOfTheirMeanBitForBit)
{
    // means is copied from rates while that list still holds the common options alone; the case's
    // own options are added to each afterwards.
    std::vector<std::string> rates{"--seed", "9", "--runs", "30"}, means = rates;
    rates.insert(rates.end(), GetParam().rates.begin(), GetParam().rates.end());
    means.insert(means.end(), GetParam().means.begin(), GetParam().means.end());
    json byRate = Json(rates), byMean = Json(means);
    // The elapsed time differs from run to run and is taken out. The rest of the two reports must
    // agree, parameters included, so 1/0.02 has to come out as the double 50.
    byRate.erase("elapsed_seconds");
    byMean.erase("elapsed_seconds");
    EXPECT_EQ(byRate, byMean);
}

// The pairs are 1/0.02 = 50, 1/0.0125 = 80, 1/0.025 = 40 and 1/0.05 = 20. With two servers the
// service rate is that of one server, so 0.0125 stands for a mean of 80 and not of 160.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateOptions,
    testing::Values(RateCase{"ArrivalRate", {"--arrival-rate", "0.02"}, {"--mean-interarrival", "50"}},
                    RateCase{"ServiceRatePerServer",
                             {"--servers", "2", "--service-rate", "0.0125"},
                             {"--servers", "2", "--mean-service", "80"}},
                    RateCase{"BothRatesOfAFamilyModel",
                             {"--arrival-rate", "0.025", "--service-rate", "0.05", "--service", "gamma:0.5"},
                             {"--mean-interarrival", "40", "--mean-service", "20", "--service", "gamma:0.5"}},
                    // 1/1e-75 rounds to the double above 1e75, the most a mean may be.
                    RateCase{"LeastArrivalRate",
                             {"--arrival-rate", "1e-75", "--horizon", "100"},
                             {"--mean-interarrival", "1e75", "--horizon", "100"}}),
    [](const auto& info) { return info.param.name; });

// The rates stand beside the means after every field and column there was:
// at the end of JSON's parameters, of the table's model line and of TSV's
// rows, a sweep's paired columns included.
TEST(RateOptions, AreShownAfterEveryExistingFieldAndColumn)
{
    // Both rates are given, so the means have to be derived as 50 and 80; with two servers the
    // load is 80 / (2 * 50) = 0.8.
    const std::vector<std::string> model{"--seed", "2", "--runs", "20", "--servers", "2",
                                         "--arrival-rate", "0.02", "--service-rate", "0.0125"};
    std::vector<std::string> jsonArgs = model;
    jsonArgs.insert(jsonArgs.end(), {"--format", "json"});
    const CliRun r = RunWith(jsonArgs);
    ASSERT_EQ(r.code, 0) << r.err;
    // Parsed in written order to check the sequence of the keys; the values are read further down
    // from a plain parse of the same text.
    const nlohmann::ordered_json inOrder = nlohmann::ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& item : inOrder.at("parameters").items())
        keys.push_back(item.key());
    // The whole list is compared, so a parameter added to the report fails this check until it is
    // listed here.
    EXPECT_EQ(keys, (std::vector<std::string>{"mean_interarrival", "mean_service", "horizon", "load", "servers",
                                              "capacity", "interarrival", "service", "warm_up", "model",
                                              "arrival_rate", "service_rate"}));
    const json parameters = json::parse(r.out).at("parameters");
    EXPECT_EQ(parameters.at("mean_interarrival"), 50.0);
    EXPECT_EQ(parameters.at("mean_service"), 80.0);
    EXPECT_EQ(parameters.at("arrival_rate"), 0.02);
    EXPECT_EQ(parameters.at("service_rate"), 0.0125);

    std::vector<std::string> table = model;
    table.insert(table.end(), {"--format", "table"});
    const CliRun t = RunWith(table);
    ASSERT_EQ(t.code, 0) << t.err;
    EXPECT_EQ(t.out.substr(0, t.out.find('\n')),
              "M/M/2 queue: mean interarrival 50 (exponential), mean service 80 (exponential), load 0.8 per "
              "server, horizon 28800; arrival rate 0.02, service rate 0.0125 per server");

    // The column just before the rates depends on the sweep: peak_queue_approximation without one,
    // peak_queue_paired_high with one. The tab after service_rate shows that newer columns follow
    // the rates in both layouts.
    for (const bool sweep : {false, true}) {
        std::vector<std::string> tsv = model;
        tsv.insert(tsv.end(), {"--format", "tsv"});
        if (sweep)
            tsv.insert(tsv.end(), {"--sweep", "capacity=5,6"});
        const CliRun v = RunWith(tsv);
        ASSERT_EQ(v.code, 0) << v.err;
        const std::string header = v.out.substr(0, v.out.find('\n'));
        EXPECT_NE(header.find(sweep ? "\tpeak_queue_paired_high\tarrival_rate\tservice_rate\t"
                                    : "\tpeak_queue_approximation\tarrival_rate\tservice_rate\t"),
                  std::string::npos)
            << header;
        for (const auto& row : TsvRows(v.out)) {
            EXPECT_EQ(row.at("arrival_rate"), "0.02");
            EXPECT_EQ(row.at("service_rate"), "0.0125");
        }
    }
}

// warning is the part of the message that depends on the kind of target; the words around it are
// shared by both cases.
struct WarningCase {
    const char* name;
    std::vector<std::string> target;
    const char* warning;
};

class PrecisionSearchWarning : public testing::TestWithParam<WarningCase> {};

// A search for precision that runs out of runs says so on standard error, in
// so many words, and still prints its figures and succeeds.
TEST_P(PrecisionSearchWarning, WhenTheTargetIsNotReached)
{
    std::vector<std::string> args{"--seed", "1", "--runs", "10", "--max-runs", "20", "--format", "lines"};
    args.insert(args.end(), GetParam().target.begin(), GetParam().target.end());
    const CliRun r = RunWith(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, std::string("mm1sim-cli: warning: the precision of ") + GetParam().warning +
                         " was not reached within --max-runs 20 runs; the figures are those of all 20 runs\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 10);
}

// A relative target is worded as a percentage, 0.0001 as ±0.01%, while an absolute one keeps its
// number and adds that it is in the quantities' own units.
INSTANTIATE_TEST_SUITE_P(
    Targets, PrecisionSearchWarning,
    testing::Values(WarningCase{"Relative", {"--precision", "0.0001"}, "±0.01%"},
                    WarningCase{"HalfWidth", {"--half-width", "0.001"}, "±0.001 in the quantities' own units"}),
    [](const auto& info) { return info.param.name; });

// One search with either kind of target. allowed is a plain function pointer, which a lambda
// without captures converts to, so the limits 0.05 and 12.5 are written again inside the lambdas
// and must be changed together with target.
struct TargetCase {
    const char* name;
    std::vector<std::string> target;
    // What JSON's precision object holds of the target: one of the two is null.
    json relative, halfWidth;
    // The most each judged mean's interval may reach on each side of it.
    double (*allowed)(double mean);
    // The table's line of the search, up to its run count.
    const char* tableLine;
};

class PrecisionTarget : public testing::TestWithParam<TargetCase> {};

// A search stops with every judged interval within its target, relative or
// absolute; JSON names the target in fields appended to the precision
// object, the table states it in words, and TSV says whether it was met.
TEST_P(PrecisionTarget, IsMetAndStatedInEveryFormat)
{
    const TargetCase& c = GetParam();
    // --precision-of limits the search to two quantities, so the others may still be outside the
    // target when it stops and are not checked here.
    std::vector<std::string> args{"--seed", "6", "--runs", "40", "--precision-of", "average_wait,max_queue"};
    args.insert(args.end(), c.target.begin(), c.target.end());
    std::vector<std::string> jsonArgs = args;
    jsonArgs.insert(jsonArgs.end(), {"--format", "json", "--quiet", "--jobs", "1"});
    const CliRun r = RunWith(jsonArgs);
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::ordered_json inOrder = nlohmann::ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& item : inOrder.at("precision").items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"relative", "quantities", "max_runs", "runs", "met", "half_width"}));
    const json j = json::parse(r.out);
    const json& precision = j.at("precision");
    // The kind of target not in use is present as null and not left out, so both fields can be
    // compared in both cases.
    EXPECT_EQ(precision.at("relative"), c.relative);
    EXPECT_EQ(precision.at("half_width"), c.halfWidth);
    EXPECT_EQ(precision.at("met"), true);
    const auto runs = precision.at("runs").get<std::uint64_t>();
    EXPECT_GT(runs, 40u) << "the pilot alone met the target, so the search went untested";
    EXPECT_EQ(runs, j.at("runs").get<std::uint64_t>());
    for (const char* key : {"average_wait", "max_queue"}) {
        const json& q = j.at("quantities").at(key);
        const double mean = q.at("mean").get<double>();
        // Half the width is the interval's reach on one side. A relative limit follows the mean
        // that was found, while the absolute one is 12.5 whatever the mean.
        EXPECT_LE(Width(q.at("mean_interval")) / 2, c.allowed(mean)) << key;
    }

    // This run leaves out --jobs, while the JSON run used one job; the count in the table must
    // still match, so the stopping point may not depend on the jobs. No --max-runs is given
    // either, so the line shows the default limit of 10000000.
    std::vector<std::string> tableArgs = args;
    tableArgs.insert(tableArgs.end(), {"--format", "table"});
    const CliRun table = RunWith(tableArgs);
    ASSERT_EQ(table.code, 0) << table.err;
    EXPECT_NE(table.out.find(std::string(c.tableLine) + std::to_string(runs) + " runs (at most 10000000)\n"),
              std::string::npos)
        << table.out;

    std::vector<std::string> tsvArgs = args;
    tsvArgs.insert(tsvArgs.end(), {"--format", "tsv"});
    const CliRun tsv = RunWith(tsvArgs);
    ASSERT_EQ(tsv.code, 0) << tsv.err;
    EXPECT_EQ(TsvRows(tsv.out).at(0).at("precision_met"), "TRUE");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PrecisionTarget,
    testing::Values(TargetCase{"Relative", {"--precision", "0.05"}, 0.05, nullptr,
                               [](double mean) { return 0.05 * std::abs(mean); },
                               "precision ±5% of average_wait, max_queue: met with "},
                    TargetCase{"HalfWidth", {"--half-width", "12.5"}, nullptr, 12.5,
                               [](double) { return 12.5; },
                               "precision ±12.5 in the units of average_wait, max_queue: met with "}),
    [](const auto& info) { return info.param.name; });

TEST(SweepJson, HasItsPointsPrecisionWarmUpAndTheoryInPlace)
{
    // Three servers on a capacity of 3 leave no place to wait, so the sweep includes a point where
    // nobody queues and the figures must still be numbers.
    const json j = Json({"--seed", "5", "--runs", "20", "--service", "lognormal:1", "--capacity", "3", "--sweep",
                         "servers=1,2,3", "--precision", "0.5", "--max-runs", "80"});
    const json& points = j.at("points");
    ASSERT_EQ(points.size(), 3u);
    const char* values[] = {"1", "2", "3"};
    for (std::size_t k = 0; k < points.size(); ++k) {
        const json& p = points[k];
        EXPECT_EQ(p.at("value"), values[k]);
        // The parameter is a number, while the swept value checked above is text.
        EXPECT_EQ(p.at("parameters").at("servers"), k + 1);
        for (const char* key : QuantityKeys)
            EXPECT_TRUE(p.at("quantities").at(key).at("mean").is_number()) << k << key;
        EXPECT_EQ(p.contains("paired_difference"), k > 0) << k;
        if (k == 0)
            continue;
        // The figures are checked for their kind and not their size: a mean written as null would
        // fail even though its key is there.
        for (const char* key : QuantityKeys) {
            const json& d = p.at("paired_difference").at(key);
            EXPECT_TRUE(d.at("mean").is_number()) << k << key;
            EXPECT_EQ(d.at("interval").size(), 2u) << k << key;
            EXPECT_EQ(d.at("unpaired_interval").size(), 2u) << k << key;
        }
    }
    const json& precision = j.at("precision");
    // Whether a precision of 0.5 is reached within 80 runs is left open; the field must be there,
    // and the runs must not pass the limit.
    EXPECT_TRUE(precision.at("met").is_boolean());
    EXPECT_EQ(precision.at("runs"), j.at("runs"));
    EXPECT_LE(precision.at("runs").get<int>(), 80);
    EXPECT_TRUE(j.at("warm_up").at("suggested").is_number());
    // Lognormal service on a limited line has neither exact theory nor an
    // approximation, and says why.
    EXPECT_TRUE(j.at("theory").contains("approximation"));
    EXPECT_TRUE(j.at("theory").at("not_available").at("steady_state").is_string());
    // A sweep's report has quantities, theory and a warm-up at its top level besides the list of
    // points, so code that reads those fields from a plain report finds them here too.
    EXPECT_TRUE(j.at("quantities").at("utilisation").at("mean").is_number());
    EXPECT_TRUE(j.at("quantities").at("lost").at("mean").is_number());
}

} // namespace

namespace {

// The spread in each quantity's units comes last in TSV, after every older
// column, and says in TSV what it says in JSON, at every point of a sweep.
TEST(Spread, FollowsEveryOlderColumnAndAgreesWithJson)
{
    const std::vector<std::string> model{"--seed", "4", "--runs", "20", "--capacity", "4", "--sweep", "servers=1,2"};
    std::vector<std::string> tsv = model;
    tsv.insert(tsv.end(), {"--format", "tsv", "--jobs", "1"});
    const CliRun v = RunWith(tsv);
    ASSERT_EQ(v.code, 0) << v.err;
    const std::string header = v.out.substr(0, v.out.find('\n'));
    // Builds the expected headings, eight quantities with four columns each, to be found as one
    // unbroken piece; a column slipped in between or a change of order fails.
    std::string spread;
    for (const char* key : {"served", "average_wait", "max_wait", "average_queue_length", "max_queue",
                            "utilisation", "lost", "peak_queue"})
        for (const char* column : {"_standard_deviation", "_p5", "_p50", "_p95"})
            spread += std::string("\t") + key + column;
    // The time in system's own block follows, its spread last, then those of
    // the quantities added after it, the share served within TAU last.
    EXPECT_NE(header.find("\tservice_rate" + spread + "\ttime_in_system_mean\t"), std::string::npos) << header;
    EXPECT_NE(header.find("\ttime_in_system_p95\tabandoned_mean\t"), std::string::npos) << header;
    EXPECT_TRUE(header.ends_with("\tserved_within_p95")) << header;

    // The JSON comes from a second run of the same model, seed and job count, so its figures can
    // be compared with the TSV's without a tolerance.
    const json report = Json(model);
    const auto rows = TsvRows(v.out);
    ASSERT_EQ(rows.size(), 2u);
    // Walks the quantities that JSON reports, so one that lacks its TSV columns makes at() throw.
    // The comparison of doubles is exact, which requires both formats to print enough digits to
    // read back the same value.
    for (std::size_t point = 0; point < rows.size(); ++point)
        for (const auto& [key, figures] : report.at("points").at(point).at("quantities").items()) {
            EXPECT_EQ(std::stod(rows[point].at(key + "_standard_deviation")),
                      figures.at("standard_deviation").get<double>())
                << key;
            // JSON keys the percentiles by text, and the same text ends the TSV column's name: "5"
            // goes with _p5.
            for (const char* level : {"5", "50", "95"})
                EXPECT_EQ(std::stod(rows[point].at(key + "_p" + level)),
                          figures.at("percentiles").at(level).get<double>())
                    << key << ' ' << level;
        }
}

// Worked from the per-run rows: with 20 runs the 5th, 50th and 95th
// percentiles are the 1st, 10th and 19th smallest runs, exact for counts.
TEST(Spread, PercentilesOfCountsAreTheRunsAtTheirRanks)
{
    // The rows go to a file because standard output carries the JSON report, which the helper
    // parses whole.
    const std::filesystem::path rows = std::filesystem::temp_directory_path() / "mm1sim-spread-rows.csv";
    const json report = Json({"--seed", "4", "--runs", "20", "--per-run", rows.string()});
    std::ifstream in(rows);
    std::string line;
    std::getline(in, line);
    std::vector<double> served;
    // The text after the first comma starts with the clients served, the second column, and stod
    // stops at the next comma.
    while (std::getline(in, line))
        served.push_back(std::stod(line.substr(line.find(',') + 1)));
    // Removed before the assertion, which returns from the test when it fails and would leave the
    // file behind.
    std::filesystem::remove(rows);
    ASSERT_EQ(served.size(), 20u);
    std::sort(served.begin(), served.end());
    const json& percentiles = report.at("quantities").at("served").at("percentiles");
    // The ranks are 0.05 * 20 = 1, 0.5 * 20 = 10 and 0.95 * 20 = 19, each one less as an index.
    // Nothing is interpolated between two runs, so the counts come back exactly.
    EXPECT_EQ(percentiles.at("5").get<double>(), served[0]);
    EXPECT_EQ(percentiles.at("50").get<double>(), served[9]);
    EXPECT_EQ(percentiles.at("95").get<double>(), served[18]);
}

} // namespace
