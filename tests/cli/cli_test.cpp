/*
 * Drives the simulator's command line through RunWith and checks what comes back: the exit code,
 * standard output and standard error. A case is mostly data, a list of options and the text or
 * figures expected, and the parameterised suites run one test body over many such cases. Many
 * checks need no stored figures, since they compare two runs that must agree, such as one job
 * against several, merged parts against the whole, or a resumed experiment against an
 * uninterrupted one. Small parsers in the anonymous namespace turn printed lines, tables and
 * per-run rows back into values for this. Tests that need files keep them in a TempDir of their
 * own, so they share no state and may run in any order.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/cli.hpp"
#include "cli/per_run_csv.hpp"
#include "cli/report.hpp"
#include "experiment/moments.hpp"
#include "experiment/summary.hpp"
#include "experiment/part_file.hpp"
#include "experiment/quantity.hpp"
#include "support/cli_run.hpp"

using namespace mm1sim;

namespace {

// Splits at newlines and drops them. A newline at the very end adds no empty last entry, so
// "a\n\nb\n" gives "a", "" and "b", and empty text gives an empty vector. The tests that count
// lines rely on this.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// JSON output without the one field that may differ between equal runs.
nlohmann::json JsonWithoutElapsed(const std::string& text)
{
    // Text that is not JSON makes parse throw, which fails the calling test instead of comparing
    // two broken reports as equal.
    nlohmann::json j = nlohmann::json::parse(text);
    // Erasing by key does nothing when the object has no such key. The rest of the report stays,
    // seed included, so two reports compare equal only if they name the same seed.
    j.erase("elapsed_seconds");
    return j;
}

// A scratch folder for files, removed with the test.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the six X's in place with a unique suffix, so the pattern has to be a
        // modifiable string of its own and not a literal. The same call creates the folder, so two
        // tests running at once get different ones.
        std::string pattern = (std::filesystem::temp_directory_path() / "mm1sim-cli-XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    // Takes the folder with everything in it, so tests need not delete their files. Paths handed
    // out by File are dead after this point, which is why each test keeps its TempDir as a local
    // that outlives its last RunWith.
    ~TempDir() { std::filesystem::remove_all(Path); }
    // Builds the path and creates nothing. A test can therefore pass it as an output path, or
    // check afterwards that no file appeared there.
    std::string File(const std::string& name) const { return (Path / name).string(); }

    std::filesystem::path Path;
};

// Returns the bytes unchanged: binary mode stops any translation of line ends. A file that cannot
// be opened reads as an empty string, so a missing file shows up in the caller's own checks on the
// contents.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // file is complete when the function returns, and a program run next can read it. A file
    // already there is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

struct LinesCase {
    const char* name;
    // Options put after --runs and --seed; they describe the model and any sweep.
    std::vector<std::string> model;
    // The total over all points. A plain M/M/1 point gives 10 lines and a point of the wider
    // family 18, so the grid of 2 by 3 points expects 6 * 18 = 108.
    std::size_t lines;
    const char* last; // the name of the last line
};

// Holds no state; it gives the suite its name and its parameter type. The same goes for the other
// empty fixture classes below.
class CliLines : public testing::TestWithParam<LinesCase> {};

// M/M/1 keeps its ten lines; the rest of the family adds utilisation and
// lost; a sweep prints each point's, named by the point.
TEST_P(CliLines, NameEachQuantityOfEachPoint)
{
    // Three runs are enough, since the names and the number of lines are checked and not the
    // values. The seed is given so that repeated test runs see the same output.
    std::vector<std::string> args{"--runs", "3", "--seed", "1"};
    args.insert(args.end(), GetParam().model.begin(), GetParam().model.end());
    const CliRun r = RunWith(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    EXPECT_EQ(lines.size(), GetParam().lines) << r.out;
    // The name is what stands before the tab, and for a swept model it begins with the point, as
    // in "servers=2.time_in_system_variance". The last line's name shows that the last point was
    // printed, and printed last.
    EXPECT_EQ(lines.back().substr(0, lines.back().find('\t')), GetParam().last);
}

// SweepIntoTheFamily expects 36 lines and not 10 + 18 = 28: once a sweep reaches two servers, its
// one-server point prints the longer list too. The lambda at the end names the tests after the
// cases, and GoogleTest needs those names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Models, CliLines,
    testing::Values(LinesCase{"MM1WithOtherMeans", {"--mean-service", "30", "--warm-up", "100"}, 10,
                              "max_queue_variance"},
                    LinesCase{"TwoServers", {"--servers", "2"}, 18, "time_in_system_variance"},
                    LinesCase{"Capacity", {"--capacity", "3"}, 18, "time_in_system_variance"},
                    LinesCase{"DeterministicService", {"--service", "deterministic"}, 18, "time_in_system_variance"},
                    LinesCase{"SweepOfMM1", {"--sweep", "mean-service=40,45,50"}, 30,
                              "mean-service=50.max_queue_variance"},
                    LinesCase{"SweepIntoTheFamily", {"--sweep", "servers=1,2"}, 36, "servers=2.time_in_system_variance"},
                    LinesCase{"GridOfTwoOptions", {"--sweep", "servers=1,2", "--sweep", "capacity=2,4,8"}, 108,
                              "servers=2,capacity=8.time_in_system_variance"}),
    [](const auto& info) { return info.param.name; });

// Compares the whole list of names, so a line added, dropped or moved fails the test. Standard
// error must be empty, which holds here because --seed is given; without it the program names its
// clock seed there.
TEST(Cli, PrintsTheTenValuesByName)
{
    const CliRun r = RunWith({"--runs", "3", "--seed", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> names;
    for (const std::string& line : Lines(r.out))
        names.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(names, (std::vector<std::string>{
                         "served_mean", "served_variance", "average_wait_mean", "average_wait_variance",
                         "max_wait_mean", "max_wait_variance", "average_queue_length_mean",
                         "average_queue_length_variance", "max_queue_mean", "max_queue_variance"}));
}

// The example network of a reception, doctors and a lab.
constexpr const char* Clinic = MM1SIM_EXAMPLES_DIR "/clinic.yaml";

// One command line that must be refused, with the text its message must contain.
struct BadArgs {
    const char* name;
    std::vector<std::string> args;
    const char* mentions; // the option and the value, as the message must name them
};

class CliUsageError : public testing::TestWithParam<BadArgs> {};

// The message is exactly two lines: one that begins with the program's name and says what is
// wrong, and a hint that mentions --help. Nothing may reach standard output, so a script that
// pipes the figures on gets none. Code 2 stands for refused input, as against 1 for a failed
// write, which CliFullDisk checks.
TEST_P(CliUsageError, NamesTheOptionPrintsTheHintAndExitsTwo)
{
    const CliRun r = RunWith(GetParam().args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("mm1sim-cli: ")) << r.err;
    EXPECT_NE(r.err.find(GetParam().mentions), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 2u) << r.err;
}

// Several numbers sit at an edge. The seed 18446744073709551616 is 2^64, one more than 64 bits
// hold; 1e400 is past the largest double, about 1.8e308; the mean 1.1e75 lies just over 1e75,
// which another test passes successfully. Where an expected text has MM1SIM_EXAMPLES_DIR in its
// middle, the compiler joins the adjacent literals into one string, so a comma put between them
// would split the case's fields.
INSTANTIATE_TEST_SUITE_P(
    Args, CliUsageError,
    testing::Values(BadArgs{"RunsMissingValue", {"--runs"}, "--runs"},
                    BadArgs{"DisciplineOutsideTheTable", {"--discipline", "priority"},
                            "--discipline: 'priority' needs one of fcfs, lcfs, siro or ps"},
                    BadArgs{"DisciplineInCapitals", {"--discipline", "PS"},
                            "--discipline: 'PS' needs one of fcfs, lcfs, siro or ps"},
                    BadArgs{"DisciplineBesideAModelFile", {"--model", Clinic, "--discipline", "ps"},
                            "--discipline: does not go with --model"},
                    // A network's file gives its stations; what does not yet
                    // work for one is refused, not done for its first station.
                    BadArgs{"ModelWithAStationOption", {"--model", Clinic, "--servers", "2"},
                            "--servers: does not go with --model"},
                    BadArgs{"ModelSweepOfAStationOption", {"--model", Clinic, "--sweep", "servers=1,2"},
                            "--sweep: 'servers=1,2' sweeps servers, a single station's option; beside --model "
                            "sweep a path into the model file"},
                    BadArgs{"ModelSweepOfAnUnknownStation", {"--model", Clinic, "--sweep", "stations.nurse.servers=1,2"},
                            "--sweep: 'stations.nurse.servers=1,2' has the point stations.nurse.servers=1, which the "
                            "model file does not take: " MM1SIM_EXAMPLES_DIR
                            "/clinic.yaml: stations.nurse.servers: 'nurse' is not one of the stations"},
                    BadArgs{"ModelSweepOfAnUnknownKey", {"--model", Clinic, "--sweep", "stations.doctor.speed=1"},
                            "stations.doctor.speed: is not a key of a station"},
                    BadArgs{"ModelSweepToABadValue", {"--model", Clinic, "--sweep", "routing.doctor.lab=0.5,1.5"},
                            "has the point routing.doctor.lab=1.5, which the model file does not take"},
                    BadArgs{"ModelSweepOfAnOpenNetworksPopulation", {"--model", Clinic, "--sweep", "population=2"},
                            "population: the model has no population to set: it is an open network"},
                    BadArgs{"ModelPathSweptWithoutAModel", {"--sweep", "stations.a.servers=1,2"},
                            "--sweep: 'stations.a.servers=1,2' sweeps a path into a model file, which needs --model"},
                    BadArgs{"ModelPrecisionOfUnknownStation",
                            {"--model", Clinic, "--precision", "0.1", "--precision-of", "nurse.average_wait"},
                            "--precision-of: 'nurse.average_wait' names no station of the model: 'nurse'"},
                    BadArgs{"ModelPrecisionOfBareKey",
                            {"--model", Clinic, "--precision", "0.1", "--precision-of", "average_wait"},
                            "--precision-of: 'average_wait' needs STATION.QUANTITY or network.QUANTITY"},
                    BadArgs{"ModelPrecisionOfCycleTimeOfAnOpenNetwork",
                            {"--model", Clinic, "--precision", "0.1", "--precision-of", "network.cycle_time"},
                            "--precision-of: 'network.cycle_time' needs a quantity of the network after 'network.': "
                            "entered, left"},
                    BadArgs{"ModelMissing", {"--model", "/nonexistent/clinic.yaml"}, "--model: /nonexistent/clinic.yaml"},
                    BadArgs{"MergeWithModel", {"--merge", "a.part", "--model", Clinic}, "--model does not go with --merge"},
                    BadArgs{"AllowGapsWithoutMerge", {"--allow-gaps", "--runs", "5"}, "--allow-gaps: goes only with --merge"},
                    BadArgs{"RunsZero", {"--runs", "0"}, "--runs: '0'"},
                    BadArgs{"RunsNegative", {"--runs", "-3"}, "--runs: '-3'"},
                    BadArgs{"RunsNotANumber", {"--runs", "ten"}, "--runs: 'ten'"},
                    BadArgs{"RunsTrailingText", {"--runs", "10x"}, "--runs: '10x'"},
                    BadArgs{"RunsEmpty", {"--runs="}, "--runs"},
                    BadArgs{"RunsRepeated", {"--runs", "5", "--runs", "6"}, "--runs: given 2 times, '5' then '6'"},
                    BadArgs{"PerRunRepeated", {"--per-run", "a", "--per-run", "b"}, "--per-run: given 2 times"},
                    BadArgs{"UnknownOption", {"--fast"}, "--fast"},
                    BadArgs{"StrayArgument", {"100"}, "100"},
                    BadArgs{"MeanZero", {"--mean-service", "0"}, "--mean-service: '0'"},
                    BadArgs{"MeanNegative", {"--mean-interarrival", "-60"}, "--mean-interarrival: '-60'"},
                    BadArgs{"MeanPastTheLargest", {"--mean-service", "1.1e75"}, "--mean-service: '1.1e75'"},
                    BadArgs{"HorizonPastTheLargest", {"--horizon", "2e75"}, "--horizon: '2e75'"},
                    // Times in units of 1e-200 would square below the doubles.
                    BadArgs{"MeanBelowTheSmallest", {"--mean-interarrival", "6e-198"}, "--mean-interarrival: '6e-198'"},
                    BadArgs{"WarmUpNegative", {"--warm-up", "-1"}, "--warm-up: '-1'"},
                    BadArgs{"WarmUpBelowTheSmallest", {"--warm-up", "1e-80"}, "--warm-up: '1e-80'"},
                    BadArgs{"MeanInfinite", {"--mean-service", "inf"}, "--mean-service: 'inf'"},
                    BadArgs{"MeanNaN", {"--mean-service", "nan"}, "--mean-service: 'nan'"},
                    BadArgs{"MeanOverflow", {"--horizon", "1e400"}, "--horizon: '1e400'"},
                    BadArgs{"MeanComma", {"--horizon", "2,5"}, "--horizon: '2,5'"},
                    BadArgs{"SeedTooLarge", {"--seed", "18446744073709551616"}, "--seed: '18446744073709551616'"},
                    BadArgs{"SeedBadHex", {"--seed", "0xg1"}, "--seed: '0xg1'"},
                    BadArgs{"SeedNegative", {"--seed", "-1"}, "--seed: '-1'"},
                    BadArgs{"ConfidenceOne", {"--confidence", "1"}, "--confidence: '1'"},
                    BadArgs{"ConfidencePercent", {"--confidence", "95"}, "--confidence: '95'"},
                    BadArgs{"FormatUnknown", {"--format", "xml"}, "--format: 'xml'"},
                    BadArgs{"FormatMisspelt",
                            {"--format", "transient_tsv"},
                            "--format: 'transient_tsv' needs one of lines, table, json, tsv, partial, transient-tsv"},
                    BadArgs{"JobsZero", {"--jobs", "0"}, "--jobs: '0'"},
                    BadArgs{"JobsNegative", {"--jobs", "-2"}, "--jobs: '-2'"},
                    BadArgs{"JobsUnreadable", {"--jobs", "all"}, "--jobs: 'all'"},
                    BadArgs{"FirstRunWithoutSeed", {"--first-run", "5"}, "--first-run"},
                    BadArgs{"PerRunUnwritable", {"--per-run", "/nonexistent/dir/runs.csv"},
                            "--per-run: '/nonexistent/dir/runs.csv'"},
                    BadArgs{"MergeWithRuns", {"--merge", "a", "--runs", "5"}, "--runs"},
                    BadArgs{"MergeWithPerRun", {"--merge", "a", "--per-run", "runs.csv"},
                            "--merge: --per-run does not go with --merge: part files hold no per-run rows"},
                    BadArgs{"MergeWithHalfWidth", {"--merge", "a", "--half-width", "1"}, "--half-width"},
                    BadArgs{"MergeWithServiceRate", {"--merge", "a", "--service-rate", "1"}, "--service-rate"},
                    BadArgs{"MergeMissingFile", {"--merge", "/nonexistent/part"}, "/nonexistent/part"},
                    BadArgs{"MergeWithResume", {"--merge", "a", "--resume", "b"}, "--resume"},
                    BadArgs{"CheckpointUnwritable", {"--checkpoint", "/nonexistent/dir/ck.part"},
                            "--checkpoint: '/nonexistent/dir/ck.part' cannot be written"},
                    BadArgs{"CheckpointEmpty", {"--checkpoint="}, "--checkpoint"},
                    BadArgs{"CheckpointEveryZero", {"--checkpoint", "ck", "--checkpoint-every", "0"},
                            "--checkpoint-every: '0'"},
                    BadArgs{"CheckpointEveryAlone", {"--checkpoint-every", "5"}, "--checkpoint-every: needs --checkpoint"},
                    BadArgs{"CheckpointWithPrecision", {"--checkpoint", "ck", "--precision", "0.1"},
                            "--checkpoint: does not go with --precision"},
                    BadArgs{"ResumeWithHalfWidth", {"--resume", "ck", "--half-width", "1"},
                            "--resume: does not go with --half-width"},
                    BadArgs{"ResumeWithPerRun", {"--resume", "ck", "--per-run", "runs.csv"},
                            "--per-run: does not go with --resume"},
                    BadArgs{"ResumeMissingFile", {"--resume", "/nonexistent/part"},
                            "--resume: /nonexistent/part: cannot be read"}),
    [](const auto& info) { return info.param.name; });

// Looks for each option and default anywhere in the help text, so the layout may change freely. A
// new option goes unnoticed here until it is added to the list, and a changed default fails only
// if the old number no longer occurs anywhere. The version text is compared exactly, newline
// included.
TEST(Cli, HelpListsEveryOptionWithItsDefaultAndVersionNamesTheProgram)
{
    const CliRun help = RunWith({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* option : {"--mean-interarrival", "--mean-service", "--arrival-rate", "--service-rate",
                               "--horizon", "--seed", "--runs", "--first-run", "--confidence", "--format",
                               "--per-run", "--jobs", "--quiet", "--precision", "--half-width", "--merge",
                               "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    for (const char* fallback : {"60", "45", "28800", "100", "0.95", "lines"})
        EXPECT_NE(help.out.find(fallback), std::string::npos) << fallback;
    const CliRun version = RunWith({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "mm1sim-cli " MM1SIM_VERSION "\n");
}

struct SeedCase {
    const char* name;
    // Two complete command lines, run one after the other with nothing added to them.
    std::vector<std::string> a, b;
    bool same;
};

class CliSeeds : public testing::TestWithParam<SeedCase> {};

// Compares standard output byte by byte, so the two sides of a case that expects equality must use
// the same format. JSON is not used here because its elapsed time may differ between equal runs;
// the test after this suite covers it.
TEST_P(CliSeeds, GiveTheSameFiguresExactlyWhenTheRunsAreTheSame)
{
    const SeedCase& c = GetParam();
    const CliRun a = RunWith(c.a), b = RunWith(c.b);
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    // Compares two truth values, so the test fails both when equal runs print different figures
    // and when different runs print the same ones. The second would happen if an option such as
    // --seed were read and then ignored.
    EXPECT_EQ(a.out == b.out, c.same);
}

// 0x1f is 1 * 16 + 15 = 31, so both spellings name one seed. OtherRange sets runs 0 to 19 against
// runs 20 to 39 of the same seed, which must differ. The cases with a --jobs option show that
// splitting the work among threads changes no digit; the partial format appears among them, so
// what is written for a later merge is covered as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliSeeds,
    testing::Values(SeedCase{"SameSeedTwice", {"--seed", "7", "--runs", "20"}, {"--seed", "7", "--runs", "20"}, true},
                    SeedCase{"HexAndDecimalSpellings", {"--seed", "0x1f", "--runs", "20"}, {"--seed", "31", "--runs", "20"}, true},
                    SeedCase{"OtherSeed", {"--seed", "7", "--runs", "20"}, {"--seed", "8", "--runs", "20"}, false},
                    SeedCase{"OtherRange", {"--seed", "7", "--runs", "20"},
                             {"--seed", "7", "--runs", "20", "--first-run", "20"}, false},
                    SeedCase{"OtherModel", {"--seed", "7", "--runs", "20"},
                             {"--seed", "7", "--runs", "20", "--mean-service", "40"}, false},
                    SeedCase{"OneJobOrFour", {"--seed", "7", "--runs", "300", "--jobs", "1", "--format", "tsv"},
                             {"--seed", "7", "--runs", "300", "--jobs", "4", "--format", "tsv"}, true},
                    SeedCase{"TwoJobsPartial", {"--seed", "9", "--runs", "700", "--jobs", "1", "--format", "partial"},
                             {"--seed", "9", "--runs", "700", "--jobs", "2", "--format", "partial"}, true},
                    SeedCase{"TwoJobsTable", {"--seed", "9", "--runs", "600", "--jobs", "2", "--format", "table"},
                             {"--seed", "9", "--runs", "600", "--jobs", "1", "--format", "table"}, true},
                    // Without --jobs the first runs are timed on one thread,
                    // and the rest stay there or go to every core.
                    SeedCase{"JobsLeftOpenFewRuns", {"--seed", "3", "--runs", "5", "--format", "partial"},
                             {"--seed", "3", "--runs", "5", "--jobs", "2", "--format", "partial"}, true},
                    SeedCase{"JobsLeftOpenManyRuns", {"--seed", "3", "--runs", "4000", "--format", "partial"},
                             {"--seed", "3", "--runs", "4000", "--jobs", "1", "--format", "partial"}, true},
                    SeedCase{"JobsLeftOpenSweep",
                             {"--seed", "3", "--runs", "300", "--sweep", "servers=1,2", "--format", "tsv"},
                             {"--seed", "3", "--runs", "300", "--sweep", "servers=1,2", "--jobs", "1", "--format",
                              "tsv"},
                             true}),
    [](const auto& info) { return info.param.name; });

// The two reports are compared as parsed values, after which one of them is examined: the options
// come back as given, and each listed quantity has an interval strictly around its mean. 500 runs
// at a set seed make this repeatable.
TEST(Cli, JsonIsTheSameForAnyNumberOfJobsAndReadsBack)
{
    const CliRun one = RunWith({"--seed", "5", "--runs", "500", "--format", "json", "--jobs", "1"});
    const CliRun two = RunWith({"--seed", "5", "--runs", "500", "--format", "json", "--jobs", "2"});
    ASSERT_EQ(one.code, 0) << one.err;
    ASSERT_EQ(two.code, 0) << two.err;
    EXPECT_EQ(JsonWithoutElapsed(one.out), JsonWithoutElapsed(two.out));
    const nlohmann::json j = nlohmann::json::parse(one.out);
    EXPECT_EQ(j["seed"], 5u);
    EXPECT_EQ(j["runs"], 500u);
    EXPECT_EQ(j["parameters"]["mean_service"], 45.0);
    for (const char* q : {"served", "average_wait", "max_wait", "average_queue_length", "max_queue"}) {
        const nlohmann::json& s = j["quantities"][q];
        ASSERT_TRUE(s["mean_interval"].is_array()) << q;
        EXPECT_LT(s["mean_interval"][0].get<double>(), s["mean"].get<double>()) << q;
        EXPECT_GT(s["mean_interval"][1].get<double>(), s["mean"].get<double>()) << q;
        EXPECT_GT(s["standard_error"].get<double>(), 0) << q;
        ASSERT_TRUE(s["variance_interval"].is_array()) << q;
    }
    // The default horizon of 28800 at one arrival per 60 time units gives 28800 / 60 = 480 clients
    // served in steady state. The comparison is exact, so the theory must come out as 480 and not
    // merely close to it.
    EXPECT_EQ(j["quantities"]["served"]["steady_state"], 480.0);
    // A figure that theory does not give is null in JSON, so a reader can tell it from a number.
    EXPECT_TRUE(j["quantities"]["max_wait"]["steady_state"].is_null());
    EXPECT_TRUE(j["quantities"]["served"]["finite_horizon"].is_number());
}

// One run gives a mean but no spread, since a sample variance needs at least two values. Each
// format must then say so in its own way: null in JSON and n/a in the table.
TEST(Cli, OneRunShowsIntervalsAsNotAvailable)
{
    const CliRun json = RunWith({"--seed", "5", "--runs", "1", "--format", "json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_TRUE(j["quantities"]["served"]["mean_interval"].is_null());
    EXPECT_TRUE(j["quantities"]["served"]["standard_error"].is_null());
    const CliRun table = RunWith({"--seed", "5", "--runs", "1", "--format", "table"});
    // Searches the whole output, so the test also fails if any text of the table, such as a new
    // caption, happens to contain these three letters in a row.
    EXPECT_EQ(table.out.find("nan"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("n/a"), std::string::npos) << table.out;
}

// With no --seed the seed comes from the clock, so the first report differs from one test run to
// the next. What must hold is that the seed it prints, given back, yields the same report.
TEST(Cli, ReportsTheClockSeedSoTheFigureCanBeReproduced)
{
    const CliRun first = RunWith({"--runs", "10", "--format", "json"});
    ASSERT_EQ(first.code, 0) << first.err;
    const nlohmann::json j = nlohmann::json::parse(first.out);
    // Read as a 64-bit integer because a clock seed may use all its bits. Passing through a double
    // would round a seed above 2^53, and the second experiment would then be another one.
    const std::string seed = std::to_string(j["seed"].get<std::uint64_t>());
    const CliRun again = RunWith({"--runs", "10", "--format", "json", "--seed", seed});
    EXPECT_EQ(JsonWithoutElapsed(first.out), JsonWithoutElapsed(again.out));
    const CliRun table = RunWith({"--runs", "10", "--format", "table", "--seed", seed});
    EXPECT_NE(table.out.find("of seed " + seed), std::string::npos) << table.out;
}

// The designed lines carry no seed: standard error does, whenever it came
// from the clock and only then, --quiet or not.
TEST(Cli, NamesTheClockSeedOnStandardErrorOnlyWhenItCameFromTheClock)
{
    // Both rounds expect the same line on standard error: -q does not silence the seed, since
    // without it the figures could not be repeated.
    for (const std::vector<std::string>& quiet : {std::vector<std::string>{}, std::vector<std::string>{"-q"}}) {
        // With "--per-run -" the rows go to standard output, and they hold no seed, so standard
        // error is the only place where it can be found.
        std::vector<std::string> args{"--runs", "3", "--per-run", "-"};
        args.insert(args.end(), quiet.begin(), quiet.end());
        const CliRun clock = RunWith(args);
        ASSERT_EQ(clock.code, 0) << clock.err;
        const std::string prefix = "mm1sim-cli: seed ";
        // rfind with start position 0 can match only at the beginning, so this asks whether the
        // text starts with the prefix, and prints the text if not.
        ASSERT_EQ(clock.err.rfind(prefix, 0), 0u) << clock.err;
        // Takes the characters from the end of the prefix to the next blank. For "mm1sim-cli: seed
        // 42 (from the clock" the prefix is 17 characters long and the blank is at 19, so the
        // length is 2 and n is "42".
        const std::string n = clock.err.substr(prefix.size(), clock.err.find(' ', prefix.size()) - prefix.size());
        EXPECT_EQ(clock.err, prefix + n + " (from the clock; --seed " + n + " repeats it)\n");
        // Extends the same argument list, so the second run differs from the first by the seed
        // option alone. Its standard error must then be empty and its rows identical.
        args.insert(args.end(), {"--seed", n});
        const CliRun again = RunWith(args);
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(again.out, clock.out);
    }
}

// A single run is chosen on purpose: some figures do not exist for it, so the row must fill their
// places with NA. Leaving them out would shift the later values under the wrong headers.
TEST(Cli, TsvHasAHeaderAndOneRowOfTheSameWidth)
{
    const CliRun r = RunWith({"--seed", "3", "--runs", "1", "--format", "tsv"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    // Counts tabs, which is one less than the number of cells; for comparing two lines that serves
    // equally well.
    const auto columns = [](const std::string& s) { return std::count(s.begin(), s.end(), '\t'); };
    EXPECT_EQ(columns(lines[0]), columns(lines[1]));
    EXPECT_NE(lines[1].find("NA"), std::string::npos);
}

// One cell of a table's line: the displayed column it begins at and its text.
struct TableCell {
    std::size_t column;
    std::string text;
};

// The cells of `line`, parted by two blanks or more; a UTF-8 character, such
// as '±', is one column whatever its bytes.
std::vector<TableCell> Cells(const std::string& line)
{
    // One pass over the bytes with two counters: the displayed column reached, and the blanks seen
    // since the last visible character. "max wait  12" gives "max wait" at column 0, as its single
    // blank stays inside the cell, and "12" at column 10, as two blanks part it from what came
    // before.
    std::vector<TableCell> cells;
    std::size_t column = 0, blanks = 0;
    for (const char c : line) {
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, which this
        // mask picks out. '±' is C2 B1: C2 counts as one column and B1 only joins the text. Such a
        // byte needs a cell to join, which holds in valid UTF-8 because its first byte has just
        // started or extended one.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {
            cells.back().text += c;
            continue;
        }
        if (c == ' ') {
            // Blanks are held back until it is known what follows them. That way blanks at the end
            // of a line belong to no cell, and the texts compare without padding.
            ++blanks;
        } else {
            // The first visible character starts a cell however few blanks stand before it. Later
            // a gap of two or more starts a new one, and a smaller gap is put back into the text
            // of the current cell.
            if (cells.empty() || blanks >= 2)
                cells.push_back({column, ""});
            else
                cells.back().text.append(blanks, ' ');
            cells.back().text += c;
            blanks = 0;
        }
        // Reached for blanks and for the first byte of each character but not for the later bytes,
        // which took the continue above. That is what keeps this a count of displayed characters
        // and not of bytes.
        ++column;
    }
    return cells;
}

// Leaves the text out, so comparing two results asks for the same number of cells at the same
// places. A row with an empty cell fails too, as it has one start fewer than its header.
std::vector<std::size_t> Columns(const std::vector<TableCell>& cells)
{
    std::vector<std::size_t> columns;
    for (const TableCell& cell : cells)
        columns.push_back(cell.column);
    return columns;
}

// The tables of a --format table report: each line that begins with `first`
// and two blanks is a header, and the lines below it up to a blank line are
// its rows.
std::vector<std::vector<std::vector<TableCell>>> Tables(const std::string& text, const std::string& first)
{
    std::vector<std::vector<std::vector<TableCell>>> tables;
    bool inTable = false;
    for (const std::string& line : Lines(text)) {
        // The two blanks after the word keep out prose that begins with it and headers whose first
        // cell is longer. The test runs on every line, so a second header directly below a table
        // starts a new table.
        if (line.starts_with(first + "  ")) {
            tables.emplace_back();
            inTable = true;
        }
        // A blank line ends the table and the flag stays down until the next header, so notes
        // below the blank line are not taken for rows. The flag is raised only after a table has
        // been added, which makes back() below valid.
        inTable = inTable && !line.empty();
        if (inTable)
            tables.back().push_back(Cells(line));
    }
    return tables;
}

// A report to be checked for alignment. The test finds its tables by their header, so a wrong
// first cell shows up as a wrong number of tables.
struct TableCase {
    const char* name;
    std::vector<std::string> args;
    // The header's first cell, and how many tables have it.
    std::string first;
    std::size_t tables;
};

class CliTable : public testing::TestWithParam<TableCase> {};

// Every cell begins where its header does, counted in displayed characters,
// with two blanks at least before it: a wide value widens its column rather
// than push its neighbours along.
TEST_P(CliTable, EveryRowKeepsToItsHeadersColumns)
{
    // A copy, as GetParam returns a constant. The common options are added at the end, so the
    // cases must not give --format, --quiet or --jobs themselves; an option given twice is
    // refused.
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--format", "table", "--quiet", "--jobs", "1"});
    const CliRun r = RunWith(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto tables = Tables(r.out, GetParam().first);
    ASSERT_EQ(tables.size(), GetParam().tables) << r.out;
    for (const auto& table : tables) {
        // At least a header and one row. Without this a header standing alone would pass, since it
        // is compared with itself.
        ASSERT_GE(table.size(), 2u) << r.out;
        for (const auto& row : table)
            EXPECT_EQ(Columns(row), Columns(table.front())) << r.out;
    }
}

// In these cases a sweep over several points has two tables that begin with the swept option, and
// a sweep of a single point has one. Some values are picked for their length: 0.30000000000000004
// takes 19 characters, so its column has to widen to hold it.
INSTANTIATE_TEST_SUITE_P(
    Reports, CliTable,
    testing::Values(
        TableCase{"DesignedModel", {"--seed", "7", "--runs", "200"}, "quantity", 1},
        TableCase{"OneRunWithoutIntervals", {"--seed", "5", "--runs", "1"}, "quantity", 1},
        TableCase{"Approximation", {"--seed", "3", "--runs", "50", "--service", "gamma:0.5", "--servers", "2",
                                    "--mean-service", "90"},
                  "quantity", 1},
        // Negative differences with long half-widths beside them.
        TableCase{"ServersPairedBelowZero", {"--seed", "1", "--runs", "1000", "--mean-interarrival", "0.6",
                                             "--mean-service", "4", "--horizon", "480", "--sweep", "servers=7:11:1"},
                  "servers", 2},
        TableCase{"LawsLongerThanTheirColumn", {"--seed", "1", "--runs", "10", "--sweep",
                                                "service=hyperexponential:2,deterministic"},
                  "service", 2},
        TableCase{"ValueLongerThanItsColumn", {"--seed", "1", "--runs", "10", "--sweep",
                                               "mean-service=0.30000000000000004,0.1"},
                  "mean-service", 2},
        TableCase{"ApproximationsOfTwoKinds", {"--seed", "2", "--runs", "20", "--service", "gamma:0.5", "--sweep",
                                               "servers=1,2"},
                  "servers", 2},
        TableCase{"OnePoint", {"--seed", "2", "--runs", "20", "--sweep", "servers=2"}, "servers", 1}),
    [](const auto& info) { return info.param.name; });

// A report and the beginnings of the notes it must and must not have. Only beginnings are
// compared, so the rest of a note can change without touching the cases.
struct TableNotesCase {
    const char* name;
    std::vector<std::string> args;
    // Lines under the table that start so, and starts no line may have.
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

class CliTableNotes : public testing::TestWithParam<TableNotesCase> {};

// Under the table, the caption tells the two queue figures apart, every n/a
// of theory has its reason, and runs from an empty start set beside the
// steady state are said to sit below it.
TEST_P(CliTableNotes, SayWhatTheFiguresAreAndWhyOneIsMissing)
{
    // The case's options come first and the common ones after them. None of the cases may set
    // --seed, --runs, --format, --quiet or --jobs.
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--seed", "7", "--runs", "20", "--format", "table", "--quiet", "--jobs", "1"});
    const CliRun r = RunWith(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // True if any line of the output begins with the text. It takes the lines by reference, so it
    // must not outlive them.
    const auto starts = [&lines](const std::string& start) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    };
    // Checked in every case, as this caption does not depend on the model.
    EXPECT_TRUE(starts("maximum queue length: the most clients left waiting as a service begins; peak queue "
                       "length: the most waiting at any instant"))
        << r.out;
    for (const std::string& start : GetParam().present)
        EXPECT_TRUE(starts(start)) << start << "\n" << r.out;
    for (const std::string& start : GetParam().absent)
        EXPECT_FALSE(starts(start)) << start << "\n" << r.out;
}

// This note and the next are named once because one case expects them and another forbids them. If
// each case spelt them out, a changed wording could leave the forbidding case passing for the
// wrong reason.
const std::string EmptyStart = "runs start empty, so their waits and lines sit below the steady state";
const std::string AverageWaitMissing = "finite horizon n/a for average wait, time in system: a run's average wait is";

// With the default mean of 60 between arrivals, a mean service of 70 is a load of 70 / 60, above
// one, so there is no steady state and no note about sitting below it. A warm-up also removes that
// note. With gamma service the whole finite-horizon block is missing, so the general reason
// replaces the one that covers two quantities.
INSTANTIATE_TEST_SUITE_P(
    Reports, CliTableNotes,
    testing::Values(
        TableNotesCase{"EmptyStartBesideTheSteadyState", {}, {AverageWaitMissing, EmptyStart}, {}},
        TableNotesCase{"WarmedUp", {"--warm-up", "5000"}, {AverageWaitMissing}, {EmptyStart}},
        TableNotesCase{"NoFiniteHorizonBlock", {"--service", "gamma:0.5"},
                       {"finite horizon n/a: exact finite-horizon theory needs", EmptyStart}, {AverageWaitMissing}},
        TableNotesCase{"NoSteadyState", {"--mean-service", "70"}, {"steady state n/a: "}, {EmptyStart}}),
    [](const auto& info) { return info.param.name; });

// A sweep's row shows the theory that the plain table shows for its point,
// cell for cell, and names the approximations' method and why theory is
// missing.
TEST(CliTable, ASweepRowHasThePlainTablesTheoryOfItsPoint)
{
    // Two servers with a mean service of 80 carry a load of 80 / (2 * 60), about 0.67, so a steady
    // state exists and there are figures to compare.
    const std::vector<std::string> model{"--seed", "4", "--runs", "20", "--servers", "2", "--mean-service", "80",
                                         "--format", "table"};
    // Must list the laws in the order of the --sweep below, since the loop pairs law k with row k
    // + 1 of the swept table; row 0 is the header.
    const std::vector<std::string> laws{"exponential", "gamma:0.5"};
    std::vector<std::string> swept = model;
    swept.insert(swept.end(), {"--sweep", "service=exponential,gamma:0.5"});
    const CliRun sweep = RunWith(swept);
    ASSERT_EQ(sweep.code, 0) << sweep.err;
    const auto table = Tables(sweep.out, "service").at(0);
    // One row for each law and the header, so that table[k + 1] exists for every k.
    ASSERT_EQ(table.size(), laws.size() + 1);
    for (std::size_t k = 0; k < laws.size(); ++k) {
        std::vector<std::string> alone = model;
        alone.insert(alone.end(), {"--service", laws[k]});
        const CliRun plain = RunWith(alone);
        ASSERT_EQ(plain.code, 0) << plain.err;
        const auto rows = Tables(plain.out, "quantity").at(0);
        const auto& point = table[k + 1];
        // The row must be as wide as the header, because a column found in the header is then used
        // as an index into the row.
        ASSERT_EQ(point.size(), table[0].size()) << sweep.out;
        EXPECT_EQ(point[0].text, laws[k]);
        // The sweep's table holds the family's quantities, those of
        // impatience not.
        for (const TQuantityInfo& q : Quantities().first<FamilyQuantityCount>()) {
            // Quantities with no theory of their own have nothing to compare here.
            if (q.Theory == nullptr)
                continue;
            // The plain table has one row per quantity, found by the title in its first cell. The
            // swept table has one row per point, and there a quantity is found by its key in the
            // header.
            const auto row = std::find_if(rows.begin(), rows.end(), [&q](const auto& cells) {
                return cells[0].text == q.Title;
            });
            ASSERT_NE(row, rows.end()) << q.Title;
            // Pairs the ending of a swept header with the position of the same figure in the plain
            // table. The positions 3, 4 and 5 are written out, so a column added to the left of
            // them in the plain table means changing them here.
            for (const auto& [suffix, plainColumn] : {std::pair{"_steady_state", 3}, {"_finite_horizon", 4},
                                                       {"_approximation", 5}}) {
                const std::string header = std::string(q.Key) + suffix;
                std::size_t column = 0;
                // Stops at the table's width if no header matches. The assertion after it must
                // come before any use of the column, as that value is past the end of the row.
                while (column < table[0].size() && table[0][column].text != header)
                    ++column;
                ASSERT_LT(column, table[0].size()) << header << " not in\n" << sweep.out;
                // Compares the printed text, not the number, so both tables must round alike and
                // show a missing figure alike.
                EXPECT_EQ(point[column].text, (*row)[plainColumn].text) << laws[k] << ' ' << header;
            }
        }
    }
    // The newlines at both ends make this a complete line. The approximation is thus reported for
    // the gamma point alone, and not for the exponential one.
    EXPECT_NE(sweep.out.find("\napproximation by Allen-Cunneen at service=gamma:0.5\n"), std::string::npos)
        << sweep.out;
    EXPECT_NE(sweep.out.find("\nsteady state n/a at service=gamma:0.5: "), std::string::npos) << sweep.out;
}

// Per-run rows parsed back: index, the designed five results, the events,
// then the utilisation, the clients lost, the peak line, the time in system
// and the four of impatience and the service level.
struct Row {
    // Kept as text, so the test also sees how the index is printed.
    std::string Index;
    // All fields after the index, in the order of the header, so Values[0] is served and Values[4]
    // is max_queue.
    std::vector<double> Values;
};

// Checks the header word for word and then reads every field by position. A new column must be
// added to the header here and to the count of 14, which is the 15 columns less the index. A field
// that is not a number makes stod throw and fails the test.
std::vector<Row> ParseRows(const std::string& csv)
{
    std::vector<Row> rows;
    std::vector<std::string> lines = Lines(csv);
    EXPECT_EQ(lines.at(0),
              "run,served,average_wait,max_wait,average_queue_length,max_queue,events,utilisation,lost,peak_queue,"
              "time_in_system,abandoned,abandoned_share,abandoned_wait,served_within");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        Row row;
        // Takes the index off the front, so the loop below sees only the numeric fields.
        std::getline(fields, row.Index, ',');
        for (std::string field; std::getline(fields, field, ',');)
            row.Values.push_back(std::stod(field));
        EXPECT_EQ(row.Values.size(), 14u) << lines[i];
        rows.push_back(row);
    }
    return rows;
}

TEST(Cli, PerRunRowsComeInRunOrderAndAddUpToTheSummary)
{
    TempDir dir;
    const std::string path = dir.File("runs.csv");
    // 700 runs on three threads can finish out of order, and the rows must still come in order of
    // their index. The summary goes to standard output as usual because the rows have a file of
    // their own.
    const CliRun r = RunWith({"--seed", "11", "--runs", "700", "--jobs", "3", "--per-run", path});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<Row> rows = ParseRows(ReadFile(path));
    ASSERT_EQ(rows.size(), 700u);
    std::array<TMoments, 5> moments;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row i must hold run i: the index is compared as text with the position in the file.
        EXPECT_EQ(rows[i].Index, std::to_string(i));
        for (std::size_t q = 0; q < 5; ++q)
            moments[q].Add(rows[i].Values[q]);
    }
    // The rows' numbers read back exactly, so their exact sums are the
    // experiment's and the summary follows to the last digit.
    std::string expected;
    // Names the first five values of a row, in the column order of the file; index q serves both
    // lists.
    const char* names[] = {"served", "average_wait", "max_wait", "average_queue_length", "max_queue"};
    for (std::size_t q = 0; q < 5; ++q) {
        const TSummary s = Summarize(moments[q], 0.95);
        // to_chars gives the shortest text that reads back as the same double, and writes no
        // terminator. The limit of 63 leaves room for the zero stored at the returned end, and
        // such a text is far shorter than that, 24 characters at most.
        char mean[64], variance[64];
        *std::to_chars(mean, mean + 63, s.Mean).ptr = 0;
        *std::to_chars(variance, variance + 63, s.Variance).ptr = 0;
        // Rebuilds the default output as text, a mean and a variance line for each of the five
        // quantities. The comparison below is of the whole output, so order, tabs and the last
        // digit all count.
        expected += std::string(names[q]) + "_mean\t" + mean + "\n" + names[q] + "_variance\t" + variance + "\n";
    }
    EXPECT_EQ(r.out, expected);
}

// A network's rows are in long form, a row per station and one for the
// network: each column's values, read back, add up to the summary's figures
// exactly, station by station, and the network row's events to the whole.
TEST(Cli, NetworkPerRunRowsAreLongFormAndAddUpToTheSummary)
{
    // One open network and one with a population, so both kinds are covered. Each gets its own
    // folder, as the TempDir is made inside the loop.
    for (const char* model : {"clinic.yaml", "machine-repair.yaml"}) {
        SCOPED_TRACE(model);
        TempDir dir;
        const std::string path = dir.File("runs.csv");
        // The summary is asked for as JSON at full precision, and the rows go to a file, so the
        // same runs can be seen both ways.
        const CliRun r = RunWith({"--model", std::string(MM1SIM_EXAMPLES_DIR "/") + model, "--horizon", "2000",
                                  "--seed", "3", "--runs", "40", "--jobs", "2", "--per-run", path, "--format", "json"});
        ASSERT_EQ(r.code, 0) << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        const std::vector<std::string> lines = Lines(ReadFile(path));
        // Columns are found by name and not by position, apart from the first two, the run and the
        // station.
        std::vector<std::string> header;
        std::istringstream names(lines.at(0));
        for (std::string name; std::getline(names, name, ',');)
            header.push_back(name);
        ASSERT_EQ(header.at(1), "station");
        // (station, column) -> the column's moments over the runs.
        std::map<std::pair<std::string, std::string>, TMoments> moments;
        // Summed as whole numbers and kept out of the moments, so the total can be compared
        // exactly.
        std::uint64_t events = 0;
        // A row for each station and one for the network. The clinic has three stations, so a run
        // takes 4 rows and the file 1 + 40 * 4 = 161 lines.
        const std::size_t perRun = j["stations"].size() + 1;
        ASSERT_EQ(lines.size(), 1 + 40 * perRun);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::istringstream fields(lines[i]);
            std::vector<std::string> cells;
            for (std::string cell; std::getline(fields, cell, ',');)
                cells.push_back(cell);
            ASSERT_EQ(cells.size(), header.size()) << lines[i];
            EXPECT_EQ(cells[0], std::to_string((i - 1) / perRun));
            for (std::size_t c = 2; c < cells.size(); ++c) {
                // A station's row has no network figures, the network's row no station's.
                const bool networkColumn = header[c].rfind("network_", 0) == 0 || header[c] == "events";
                // The inequality of the two truth values means that exactly one of them holds: a
                // network column in a station's row, or a station column in the network's row.
                // There the cell must be NA, and in the other two combinations it must not.
                EXPECT_EQ(cells[c] == "NA", networkColumn != (cells[1] == "network")) << lines[i] << " " << header[c];
                if (cells[c] == "NA")
                    continue;
                if (header[c] == "events")
                    events += std::stoull(cells[c]);
                else
                    moments[{cells[1], header[c]}].Add(std::stod(cells[c]));
            }
        }
        EXPECT_EQ(events, j["events"].get<std::uint64_t>());
        // Goes from the report to the rows: at() throws if a quantity in the JSON has no column in
        // the file, so none can be left out unnoticed. The means are compared with no tolerance.
        for (const auto& [name, station] : j["stations"].items())
            for (const auto& [key, figures] : station["quantities"].items())
                EXPECT_EQ(Summarize(moments.at({name, key}), 0.95).Mean, figures["mean"].get<double>()) << name << key;
        // The file marks these columns with "network_" while the JSON uses the bare key, so the
        // prefix is put back for the lookup.
        for (const auto& [key, figures] : j["network"]["quantities"].items())
            EXPECT_EQ(Summarize(moments.at({"network", "network_" + key}), 0.95).Mean, figures["mean"].get<double>())
                << key;
    }
}

// A point of a model file's sweep is the network with the point's values
// in the file, run on the same streams: its figures are those of that file's
// own experiment, bit for bit, and its paired differences are the
// differences of the points' means. One case for each kind of path.
struct TSweptFileCase {
    // Also the test's name, so letters and digits only.
    const char* name;
    const char* file;
    // One --sweep value per entry; several make a grid, whose last point takes the last value of
    // each.
    std::vector<std::string> sweeps;
    // The last point as an edit of the file's text: each (from, to).
    std::vector<std::pair<std::string, std::string>> edits;
};

// Runs a sweep over a model file beside a single experiment on an edited copy of that file.
class NetworkSweep : public testing::TestWithParam<TSweptFileCase> {};

TEST_P(NetworkSweep, PointsAreTheirModelFilesOnCommonStreams)
{
    const TSweptFileCase& c = GetParam();
    TempDir dir;
    const std::string file = std::string(MM1SIM_EXAMPLES_DIR "/") + c.file;
    std::string text = ReadFile(file);
    // Each edit must find its text, and it replaces the first place where that occurs. The
    // assertion matters: without it a reworded example file would leave the copy unedited, and the
    // failure would look like a fault in the sweep.
    for (const auto& [from, to] : c.edits) {
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
    }
    const std::string edited = dir.File(c.file);
    WriteFile(edited, text);
    // Horizon, seed and number of runs are the same for both experiments. Equal figures can be
    // expected only because both use the same runs of the same seed.
    const std::vector<std::string> common{"--horizon", "1500", "--seed", "8", "--runs", "40", "--format", "json"};
    std::vector<std::string> swept{"--model", file};
    for (const std::string& sweep : c.sweeps)
        swept.insert(swept.end(), {"--sweep", sweep});
    swept.insert(swept.end(), common.begin(), common.end());
    std::vector<std::string> alone{"--model", edited};
    alone.insert(alone.end(), common.begin(), common.end());
    const CliRun sweep = RunWith(swept), single = RunWith(alone);
    ASSERT_EQ(sweep.code, 0) << sweep.err;
    ASSERT_EQ(single.code, 0) << single.err;
    const nlohmann::json j = nlohmann::json::parse(sweep.out), one = nlohmann::json::parse(single.out);
    const nlohmann::json& last = j["points"].back();
    // Compared without tolerance, as are the model and the quantities below: the swept point must
    // be the same simulation as the edited file and not just a similar one.
    EXPECT_EQ(last["events"], one["events"]);
    EXPECT_EQ(last["model"], one["model"]);
    EXPECT_EQ(last["network"]["quantities"], one["network"]["quantities"]);
    // The top keeps the first point's figures, as an unswept run has them.
    EXPECT_EQ(j["stations"], j["points"][0]["stations"]);
    for (const auto& [name, station] : one["stations"].items()) {
        EXPECT_EQ(last["stations"][name]["quantities"], station["quantities"]) << name;
        for (const auto& [key, figures] : station["quantities"].items()) {
            const double first = j["points"][0]["stations"][name]["quantities"][key]["mean"];
            const double paired = last["stations"][name]["paired_difference"][key]["mean"];
            // A paired difference is averaged run by run, while the right side subtracts two
            // finished means, so rounding may part them. The tolerance grows with the first mean:
            // for a mean of 4 it is 5e-9.
            EXPECT_NEAR(paired, figures["mean"].get<double>() - first, 1e-9 * (1 + std::abs(first))) << name << key;
        }
    }
    // The first point is the one the others are compared with, so it has no difference of its own.
    EXPECT_FALSE(j["points"][0]["network"].contains("paired_difference"));
}

// The edits must describe the last point of the grid. For servers 4,5 with routing 0.3,0.2 that is
// 5 servers and 0.2, so both lines of the file are changed. The texts to be replaced have to match
// the example files to the blank.
INSTANTIATE_TEST_SUITE_P(
    Paths, NetworkSweep,
    testing::Values(
        TSweptFileCase{"StationAndRoutingGrid",
                       "clinic.yaml",
                       {"stations.doctor.servers=4,5", "routing.doctor.lab=0.3,0.2"},
                       {{"doctor:    { servers: 3,", "doctor:    { servers: 5,"}, {"lab: 0.3", "lab: 0.2"}}},
        TSweptFileCase{"Arrivals",
                       "clinic.yaml",
                       {"arrivals.reception.mean-interarrival=4,5"},
                       {{"mean-interarrival: 4", "mean-interarrival: 5"}}},
        TSweptFileCase{"Population", "machine-repair.yaml", {"population=5,3"}, {{"population: 5", "population: 3"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A network's search for precision judges the quantities named, a station's
// or the network's, or else every station's average wait, and stops once
// each interval is within the target.
TEST(Cli, NetworkPrecisionJudgesTheQuantitiesNamed)
{
    // Written as a table inside the test: the options to add, and the names the report must then
    // list as judged, in this order.
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> judged;
    } cases[] = {
        {"Named",
         {"--precision-of", "reception.average_queue_length,network.time_in_network"},
         {"reception.average_queue_length", "network.time_in_network"}},
        {"EveryStationsWaitByDefault", {}, {"reception.average_wait", "doctor.average_wait", "lab.average_wait"}},
        {"AtEveryPointOfASweep",
         {"--sweep", "routing.doctor.lab=0.05,0.3", "--precision-of", "lab.average_queue_length"},
         {"lab.average_queue_length"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from 10 runs and asks for a half-width of at most 3% of the mean. The short
        // horizon keeps a run cheap, as the search may need many of them.
        std::vector<std::string> args{"--model", MM1SIM_EXAMPLES_DIR "/clinic.yaml", "--horizon", "1000", "--seed",
                                      "5", "--runs", "10", "--precision", "0.03", "--format", "json", "-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun r = RunWith(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["precision"]["quantities"].get<std::vector<std::string>>(), c.judged);
        EXPECT_TRUE(j["precision"]["met"].get<bool>());
        // More than the 10 runs asked for must have been made, which shows that the target was not
        // met at once and that the search really went on.
        EXPECT_GT(j["runs"].get<int>(), 10);
        // A report without a sweep is wrapped as an array of one, so the loop below serves both
        // forms.
        const nlohmann::json points = j.contains("points") ? j["points"] : nlohmann::json::array({j});
        for (const nlohmann::json& point : points)
            for (const std::string& name : c.judged) {
                // Splits at the first dot: "lab.average_queue_length" gives the station "lab" and
                // the key "average_queue_length". The word "network" in the first place leads to
                // the network's own figures.
                const std::size_t dot = name.find('.');
                const std::string where = name.substr(0, dot), key = name.substr(dot + 1);
                const nlohmann::json& figures = where == "network" ? point["network"]["quantities"][key]
                                                                   : point["stations"][where]["quantities"][key];
                const double low = figures["mean_interval"][0], high = figures["mean_interval"][1];
                // Checks the promise from the reported interval itself and not from the "met"
                // flag. Half the interval may be at most 0.03 of the mean, so for a mean of 10
                // that is 0.3.
                EXPECT_LE((high - low) / 2, 0.03 * std::abs(figures["mean"].get<double>())) << name;
            }
    }
}

// A run's figures depend on the seed and its own index, not on how many runs surround it.
// Splitting an experiment into parts and resuming one both rest on this.
TEST(Cli, RunAloneEqualsTheSameRunInsideALargerExperiment)
{
    const CliRun all = RunWith({"--seed", "4", "--runs", "6", "--per-run", "-"});
    const CliRun alone = RunWith({"--seed", "4", "--runs", "1", "--first-run", "4", "--per-run", "-"});
    ASSERT_EQ(all.code, 0) << all.err;
    ASSERT_EQ(alone.code, 0) << alone.err;
    // With "-" the rows are alone on standard output.
    ASSERT_EQ(Lines(all.out).size(), 7u);
    EXPECT_EQ(Lines(alone.out).at(1), Lines(all.out).at(5));
}

// Theory that cannot be had is missing with its reason; the simulated
// figures are the product and the program succeeds.
TEST(Cli, TheoryOutOfReachLeavesTheFiguresStanding)
{
    // Extreme but accepted models. 5e-324 is the smallest positive double, and the other pairs
    // means of 1e75 with a horizon of 1e-300.
    for (const std::vector<std::string>& model :
         {std::vector<std::string>{"--horizon", "5e-324"},
          std::vector<std::string>{"--mean-interarrival", "1e75", "--mean-service", "1e75", "--horizon", "1e-300"}}) {
        std::vector<std::string> args{"--seed", "1", "--runs", "2", "--format", "json"};
        args.insert(args.end(), model.begin(), model.end());
        const CliRun r = RunWith(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto json = nlohmann::json::parse(r.out);
        // Three places must agree: the theory block is null, a reason in words stands beside it,
        // and the quantity's own entry is null too.
        EXPECT_TRUE(json["theory"]["finite_horizon"].is_null());
        EXPECT_TRUE(json["theory"]["not_available"]["finite_horizon"].is_string());
        EXPECT_TRUE(json["quantities"]["served"]["finite_horizon"].is_null());
        EXPECT_GE(json["quantities"]["served"]["mean"].get<double>(), 1);
    }
}

// A run of 2.2e9 time units at one arrival per unit serves more clients than a
// 32-bit count holds; such a run takes minutes, so its record is made here.
TEST(Cli, CountsPastTwoToTheThirtyOneStayWhole)
{
    // Each count is chosen past a limit: 3,000,000,000 is over 2^31 = 2,147,483,648, and
    // 5,000,000,123 is over 2^32 = 4,294,967,296. Passing through a 32-bit integer on the way to
    // any output would change it.
    TRunRecord record;
    record.Run = 0;
    record.Result.Served = 5'000'000'123;
    record.Result.MaxQueue = 3'000'000'000;
    record.Result.Lost = 4'000'000'001;
    record.Result.AverageWait = 1;
    record.Events = 10'000'000'246;
    std::ostringstream csv;
    TPerRunCsv rows(csv, "test");
    rows.Row(record);
    // The zeros are the fields the record leaves at their defaults. Large counts must be written
    // out in full, not as 3e+09, and the newline in front ties the match to the start of a row.
    EXPECT_NE(csv.str().find("\n0,5000000123,1,0,0,3000000000,10000000246,0,4000000001,0,0,0,0,0,0\n"), std::string::npos)
        << csv.str();
    TPartialResult part = EmptyResult({TModelParameters{}, 1, 0, 1});
    part.Add(record);
    // Writes the part as text and reads it back, so the counts are tested through the file format
    // as well as in memory.
    const TPartialResult back = ReadPart(PartText(part));
    const TReport report = MakeReport(back, 0.95, 0);
    // With a single run the mean is the count itself. Exact comparison is possible because doubles
    // hold whole numbers up to 2^53, far above these.
    EXPECT_EQ(report.Summaries[static_cast<std::size_t>(TQuantity::Served)].Mean, 5'000'000'123.0);
    EXPECT_EQ(report.Summaries[static_cast<std::size_t>(TQuantity::MaxQueue)].Mean, 3'000'000'000.0);
    EXPECT_EQ(report.Summaries[static_cast<std::size_t>(TQuantity::Lost)].Mean, 4'000'000'001.0);
    EXPECT_EQ(back.Events, 10'000'000'246u);
}

TEST(Cli, LoadOfOneOrMoreWarnsAndHasNoSteadyState)
{
    // A mean service of 50 against 40 between arrivals is a load of 1.25: the queue grows without
    // end, so no steady state exists. The program still simulates it and succeeds. As the seed is
    // given, the warning is the only line on standard error.
    const CliRun r = RunWith({"--seed", "1", "--runs", "3", "--mean-interarrival", "40", "--mean-service", "50",
                              "--horizon", "2000", "--format", "json"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("warning"), std::string::npos);
    EXPECT_TRUE(nlohmann::json::parse(r.out)["quantities"]["served"]["steady_state"].is_null());
}

// A stream whose every write fails, as on a full disk.
class TFullDisk : public std::streambuf {
protected:
    // Called when a character finds no room, and as this class never sets up a buffer that is the
    // case for every one. Returning eof is how a stream buffer reports failure, and the ostream
    // above it then goes bad.
    int_type overflow(int_type) override { return traits_type::eof(); }
    // Reports that no character was taken. An ostream that asked for more than that marks itself
    // bad, so longer texts fail here just as single characters do in overflow.
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

struct WriteCase {
    const char* name;
    // Views of string literals, which live as long as the program, and the type that RunCli is
    // given directly.
    std::vector<std::string_view> args;
};

class CliFullDisk : public testing::TestWithParam<WriteCase> {};

// Calls RunCli itself, since the output has to go to the failing stream. Code 1 sets a failed
// write apart from the 2 of a refused command line. The message goes to a separate, working
// stream, as standard error would.
TEST_P(CliFullDisk, AFailedWriteIsAFailureNotSuccess)
{
    TFullDisk full;
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(RunCli(GetParam().args, out, err), 1);
    EXPECT_NE(err.str().find("cannot write"), std::string::npos) << err.str();
}

// Help and version are covered beside the summary because they also write to standard output and
// must not report success when the text was lost.
INSTANTIATE_TEST_SUITE_P(Output, CliFullDisk,
                         testing::Values(WriteCase{"Summary", {"--seed", "1", "--runs", "2"}},
                                         WriteCase{"Help", {"--help"}}, WriteCase{"Version", {"--version"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// How to split the 250 runs, in which format to compare, and for which model.
struct SplitCase {
    const char* name;
    std::vector<std::uint64_t> cuts; // first runs of the parts after the first
    const char* format;
    // The empty default lets a case leave the field out, which means the designed model.
    std::vector<std::string> model{}; // options of the model, given to every part and the whole
};

class CliMerge : public testing::TestWithParam<SplitCase> {};

// Writes each range of runs as a part file, merges the files, and compares the result with one
// experiment over all the runs in the same format. Equality to the byte is asked, so merging must
// not round anything.
TEST_P(CliMerge, PartsMergeToTheWholeInAnyOrder)
{
    const SplitCase& c = GetParam();
    const std::uint64_t runs = 250;
    TempDir dir;
    // Bounds of the parts, first run included and last excluded. Cuts of 3, 50, 51 and 200 give 0,
    // 3, 50, 51, 200, 250, hence parts of 3, 47, 1, 149 and 50 runs. No cuts give one part with
    // all 250.
    std::vector<std::uint64_t> bounds{0};
    bounds.insert(bounds.end(), c.cuts.begin(), c.cuts.end());
    bounds.push_back(runs);
    std::vector<std::string> merge{"--merge"};
    // Parts given last first, to show that order does not matter.
    for (std::size_t i = bounds.size() - 1; i-- > 0;) {
        // The loop's test lowers i before the body sees it, so i goes from the number of parts
        // less one down to 0, and i + 1 is a valid bound throughout.
        const std::string path = dir.File("part" + std::to_string(i));
        std::vector<std::string> args{"--seed", "13", "--first-run", std::to_string(bounds[i]), "--runs",
                                      std::to_string(bounds[i + 1] - bounds[i]), "--format", "partial"};
        args.insert(args.end(), c.model.begin(), c.model.end());
        const CliRun part = RunWith(args);
        ASSERT_EQ(part.code, 0) << part.err;
        WriteFile(path, part.out);
        merge.push_back(path);
    }
    // The seed, the model and the runs are not repeated here: the merge has to take them from the
    // parts. Of the model's options none may be needed to print the report.
    merge.insert(merge.end(), {"--format", c.format});
    const CliRun merged = RunWith(merge);
    std::vector<std::string> wholeArgs{"--seed", "13", "--runs", std::to_string(runs), "--format", c.format};
    wholeArgs.insert(wholeArgs.end(), c.model.begin(), c.model.end());
    const CliRun whole = RunWith(wholeArgs);
    ASSERT_EQ(merged.code, 0) << merged.err;
    // JSON carries an elapsed time that the two ways cannot share, so it is compared without it.
    // The other formats must match as text.
    if (std::string_view(c.format) == "json")
        EXPECT_EQ(JsonWithoutElapsed(merged.out), JsonWithoutElapsed(whole.out));
    else
        EXPECT_EQ(merged.out, whole.out);
}

// The cuts include both edges: 1 leaves a single run in the first part and 249 a single run in the
// last. The models cover sweeps, grids, queue disciplines and networks, since each adds something
// that a part must carry. A new output format or model option that parts have to hold deserves a
// case here.
INSTANTIATE_TEST_SUITE_P(Splits, CliMerge,
                         testing::Values(SplitCase{"OnePart", {}, "lines"},
                                         SplitCase{"InHalves", {125}, "tsv"},
                                         SplitCase{"AfterTheFirstRun", {1}, "table"},
                                         SplitCase{"BeforeTheLastRun", {249}, "partial"},
                                         SplitCase{"FiveUnequalParts", {3, 50, 51, 200}, "json"},
                                         SplitCase{"ThreePartsOfTheTransient", {80, 160}, "transient-tsv"},
                                         SplitCase{"SweepOfAFamilyModel",
                                                   {100},
                                                   "json",
                                                   {"--capacity", "4", "--service", "gamma:0.5", "--warm-up", "500",
                                                    "--sweep", "servers=1,2"}},
                                         SplitCase{"GridInThirdsAsATable",
                                                   {80, 160},
                                                   "table",
                                                   {"--sweep", "servers=1,2", "--sweep", "capacity=2,4,8"}},
                                         SplitCase{"GridWithAWarmUpAsParts",
                                                   {125},
                                                   "partial",
                                                   {"--warm-up", "300", "--sweep", "mean-service=40,50", "--sweep",
                                                    "service=exponential,gamma:0.5"}},
                                         SplitCase{"GridAsJson", {3, 200}, "json",
                                                   {"--sweep", "capacity=3,5", "--sweep", "servers=1,2,3"}},
                                         SplitCase{"GridAsTsv", {249}, "tsv",
                                                   {"--sweep", "servers=1,2", "--sweep", "mean-service=50,60"}},
                                         SplitCase{"ProcessorSharingInHalves", {125}, "json",
                                                   {"--discipline", "ps", "--servers", "2", "--capacity", "6"}},
                                         SplitCase{"RandomOrderTransientInThirds", {80, 160}, "transient-tsv",
                                                   {"--discipline", "siro", "--horizon", "3000"}},
                                         SplitCase{"LastComeSweepAsTable", {100}, "table",
                                                   {"--discipline", "lcfs", "--sweep", "servers=1,2"}},
                                         SplitCase{"NetworkInThirds", {80, 160}, "json",
                                                   {"--model", Clinic, "--horizon", "2000", "--warm-up", "100"}},
                                         SplitCase{"NetworkAsTsv", {1}, "tsv", {"--model", Clinic, "--horizon", "2000"}},
                                         SplitCase{"NetworkTransientInThirds", {80, 160}, "transient-tsv",
                                                   {"--model", Clinic, "--horizon", "2000", "--warm-up", "100"}},
                                         SplitCase{"NetworkTableInHalves", {125}, "table",
                                                   {"--model", Clinic, "--horizon", "2000"}},
                                         SplitCase{"NetworkOfDisciplinesInHalves", {125}, "json",
                                                   {"--model", MM1SIM_EXAMPLES_DIR "/time-sharing.yaml", "--horizon",
                                                    "2000"}},
                                         SplitCase{"ClosedNetworkAsTable", {125}, "table",
                                                   {"--model", MM1SIM_EXAMPLES_DIR "/machine-repair.yaml",
                                                    "--horizon", "3000"}},
                                         SplitCase{"NetworkGridAsTsv", {60, 190}, "tsv",
                                                   {"--model", Clinic, "--horizon", "1000", "--sweep",
                                                    "stations.doctor.servers=4,5", "--sweep",
                                                    "routing.doctor.lab=0.1:0.3:0.1"}},
                                         SplitCase{"ClosedNetworkSweepAsJson", {100}, "json",
                                                   {"--model", MM1SIM_EXAMPLES_DIR "/machine-repair.yaml",
                                                    "--horizon", "2000", "--sweep", "population=2,4"}}),
                         [](const auto& info) { return info.param.name; });

// Parts that must not merge. The edit applies to the last part alone, so in the cases with one
// part it damages that one.
struct BadMerge {
    const char* name;
    // Part files as (seed, first run, runs, extra options).
    std::vector<std::vector<std::string>> parts;
    // Edit applied to the last part's text.
    std::string (*edit)(std::string);
    // Text the message must contain, beside the path of the last file.
    const char* mentions;
};

// For cases where the files are sound and the fault lies in how they go together.
std::string Unchanged(std::string text) { return text; }
// Keeps the first half of the text, so the end of the part is gone.
std::string CutShort(std::string text) { return text.substr(0, text.size() / 2); }
// Changes one digit of a stored sum and keeps the length. "served_sum1 " is 12 characters long, so
// adding 13 reaches the second character of its value. A '1' becomes '2' and anything else becomes
// '1', so the text differs in either case.
std::string DigitChanged(std::string text)
{
    const std::size_t at = text.find("served_sum1 ") + 13;
    text[at] = text[at] == '1' ? '2' : '1';
    return text;
}
// Replaces from the word to the end of its line and leaves the newline, so the lines after it stay
// as they were.
std::string OtherVersion(std::string text)
{
    const std::size_t at = text.find("version ");
    return text.replace(at, text.find('\n', at) - at, "version 0.9");
}
std::string Empty(std::string) { return ""; }

class CliBadMerge : public testing::TestWithParam<BadMerge> {};

// The parts themselves must be written without error, which the assertion in the loop checks; the
// refusal has to come from the merge. Every case is arranged so that the last file is the one at
// fault, as that is the path looked for in the message.
TEST_P(CliBadMerge, IsRefusedNamingTheFileWithNothingOnStandardOutput)
{
    const BadMerge& c = GetParam();
    TempDir dir;
    std::vector<std::string> merge{"--merge"};
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
        std::vector<std::string> args{"--format", "partial"};
        args.insert(args.end(), c.parts[i].begin(), c.parts[i].end());
        const CliRun part = RunWith(args);
        ASSERT_EQ(part.code, 0) << part.err;
        const std::string path = dir.File("p" + std::to_string(i));
        // i + 1 equals the number of parts for the last one only; the others are written as they
        // came.
        WriteFile(path, i + 1 == c.parts.size() ? c.edit(part.out) : part.out);
        merge.push_back(path);
    }
    const CliRun r = RunWith(merge);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(merge.back()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
}

using Args = std::vector<std::string>;
// Overlapping holds runs 0 to 9 and 5 to 14, which share 5 to 9. Missing holds 0 to 9 and 12 to
// 21, which leaves out 10 and 11. Where seeds or models are mixed the ranges do adjoin, so the
// mixture is the one thing to refuse. DisciplineAndItsDefault has a part that names no discipline
// beside one that does, and they must still count as different models.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadMerge,
    testing::Values(
        BadMerge{"Overlapping", {Args{"--seed", "1", "--runs", "10"}, Args{"--seed", "1", "--runs", "10", "--first-run", "5"}}, Unchanged, "overlap"},
        BadMerge{"Missing", {Args{"--seed", "1", "--runs", "10"}, Args{"--seed", "1", "--runs", "10", "--first-run", "12"}}, Unchanged, "missing"},
        BadMerge{"MixedSeeds", {Args{"--seed", "1", "--runs", "10"}, Args{"--seed", "2", "--runs", "10", "--first-run", "10"}}, Unchanged, "seed"},
        BadMerge{"MixedModels", {Args{"--seed", "1", "--runs", "10"}, Args{"--seed", "1", "--runs", "10", "--first-run", "10", "--horizon", "100"}}, Unchanged, "model"},
        BadMerge{"MixedDisciplines", {Args{"--seed", "1", "--runs", "10", "--discipline", "lcfs"}, Args{"--seed", "1", "--runs", "10", "--first-run", "10", "--discipline", "siro"}}, Unchanged, "different models"},
        BadMerge{"DisciplineAndItsDefault", {Args{"--seed", "1", "--runs", "10"}, Args{"--seed", "1", "--runs", "10", "--first-run", "10", "--discipline", "ps"}}, Unchanged, "different models"},
        BadMerge{"Truncated", {Args{"--seed", "1", "--runs", "3"}}, CutShort, "cut short"},
        BadMerge{"Edited", {Args{"--seed", "1", "--runs", "3"}}, DigitChanged, "checksum"},
        BadMerge{"OtherVersion", {Args{"--seed", "1", "--runs", "3"}}, OtherVersion, "0.9"},
        BadMerge{"EmptyFile", {Args{"--seed", "1", "--runs", "3"}}, Empty, "not an mm1sim part file"}),
    [](const auto& info) { return info.param.name; });

// Parts that leave runs out between them: refused without --allow-gaps;
// with it, the figures of exactly the runs the parts hold, said on standard
// error, in JSON and on the table's runs line.
TEST(CliMergeWithGaps, GivesTheFiguresOfTheRunsThePartsHold)
{
    TempDir dir;
    // Pairs of first run and number of runs: 150 to 249, 0 to 99 and 300 to 309, 210 runs in all.
    // They are given out of order, while the messages below must list them in order.
    const std::vector<std::pair<int, int>> ranges{{150, 100}, {0, 100}, {300, 10}};
    std::vector<std::string> merge{"--merge"};
    for (const auto& [first, runs] : ranges) {
        const CliRun part = RunWith({"--seed", "13", "--first-run", std::to_string(first), "--runs",
                                     std::to_string(runs), "--format", "partial"});
        ASSERT_EQ(part.code, 0) << part.err;
        // The path joins the argument list first and is then read back as its last entry for
        // writing the file.
        merge.push_back(dir.File("part" + std::to_string(first)));
        WriteFile(merge.back(), part.out);
    }
    const CliRun refused = RunWith(merge);
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("missing"), std::string::npos) << refused.err;

    // Added to the shared list after the refusal was tested. The three merges below each copy the
    // list and add their own format.
    merge.push_back("--allow-gaps");
    std::vector<std::string> json = merge;
    json.insert(json.end(), {"--format", "json"});
    const CliRun merged = RunWith(json);
    ASSERT_EQ(merged.code, 0) << merged.err;
    // The whole of standard error: the ranges are stated once and there is no other message.
    EXPECT_EQ(merged.err, "mm1sim-cli: the figures are of runs 0 to 99, 150 to 249, 300 to 309\n");
    const nlohmann::json report = nlohmann::json::parse(merged.out);
    EXPECT_EQ(report.at("runs"), 210);
    EXPECT_EQ(report.at("runs_included"), nlohmann::json::parse("[[0, 99], [150, 249], [300, 309]]"));

    // The mean served, worked out from the per-run rows of those runs alone.
    const std::string rows = dir.File("rows.csv");
    // 310 runs reach up to run 309, the last one in the parts. The same seed gives each run the
    // same figures as in its part, which makes this an independent way to the mean.
    ASSERT_EQ(RunWith({"--seed", "13", "--runs", "310", "--per-run", rows}).code, 0);
    std::ifstream in(rows);
    std::string line;
    // Reads past the header, so the first line the loop sees is run 0.
    std::getline(in, line);
    double served = 0;
    // The counter follows the rows, which come in run order. The last range needs no upper limit,
    // since the file ends with run 309. The number after the first comma is the clients served,
    // and stod stops at the next comma.
    for (int run = 0; std::getline(in, line); ++run)
        if (run < 100 || (run >= 150 && run < 250) || run >= 300)
            served += std::stod(line.substr(line.find(',') + 1));
    // A small tolerance, because this sum is added up in plain doubles while the program's mean is
    // formed in another way.
    EXPECT_NEAR(report.at("quantities").at("served").at("mean").get<double>(), served / 210, 1e-12 * served);

    std::vector<std::string> table = merge;
    table.insert(table.end(), {"--format", "table"});
    const CliRun t = RunWith(table);
    ASSERT_EQ(t.code, 0) << t.err;
    EXPECT_NE(t.out.find("\n210 runs (0 to 99, 150 to 249, 300 to 309) of seed 13;"), std::string::npos) << t.out;

    std::vector<std::string> part = merge;
    part.insert(part.end(), {"--format", "partial"});
    const CliRun p = RunWith(part);
    // The merge is refused and not written with a hole: a part file states one first run and one
    // number of runs, which cannot describe three ranges.
    EXPECT_EQ(p.code, 2);
    EXPECT_EQ(p.out, "");
    EXPECT_NE(p.err.find("a part file holds one range of runs"), std::string::npos) << p.err;
}

// Parts without a gap merge with --allow-gaps to the bytes of the whole, and
// parts that share runs are refused with it too.
TEST(CliMergeWithGaps, TakesConsecutiveAndRefusesOverlappingParts)
{
    TempDir dir;
    // Writes the part for the given runs and returns its path. It uses EXPECT because ASSERT
    // returns without a value, which a lambda that returns a string cannot do. The file name holds
    // both numbers, so parts with different ranges never overwrite each other.
    const auto partOf = [&dir](int first, int runs) {
        const CliRun part = RunWith({"--seed", "5", "--first-run", std::to_string(first), "--runs",
                                     std::to_string(runs), "--format", "partial"});
        EXPECT_EQ(part.code, 0) << part.err;
        const std::string path = dir.File("p" + std::to_string(first) + "-" + std::to_string(runs));
        WriteFile(path, part.out);
        return path;
    };
    // Runs 40 to 99 and 0 to 39 adjoin, so together they are the whole of 100 runs, given in
    // reverse order.
    const CliRun merged = RunWith({"--merge", partOf(40, 60), partOf(0, 40), "--allow-gaps", "--format", "tsv"});
    ASSERT_EQ(merged.code, 0) << merged.err;
    // With the option the runs are stated even when nothing is missing, as a single range.
    EXPECT_EQ(merged.err, "mm1sim-cli: the figures are of runs 0 to 99\n");
    EXPECT_EQ(merged.out, RunWith({"--seed", "5", "--runs", "100", "--format", "tsv"}).out);
    // Runs 0 to 39 and 30 to 49 share 30 to 39. Counting those twice would give wrong figures, so
    // the option does not extend to overlaps.
    const CliRun overlapping = RunWith({"--merge", partOf(0, 40), partOf(30, 20), "--allow-gaps"});
    EXPECT_EQ(overlapping.code, 2);
    EXPECT_NE(overlapping.err.find("overlap"), std::string::npos) << overlapping.err;
}

// How far the interrupted experiment got, and how the rest is run and printed.
struct ResumeCase {
    const char* name;
    // The runs already in the part, of the 300 of the experiment.
    std::uint64_t done;
    const char* format;
    // Text, since it goes straight into the argument list.
    const char* jobs;
    std::vector<std::string> model{};
    // The format of the experiment that wrote the part, when not `format`.
    const char* partFormat = nullptr;
};

class CliResume : public testing::TestWithParam<ResumeCase> {};

// Three experiments take part: a first one that stops after some runs and leaves a checkpoint, one
// that resumes from it, and one that does everything at once. The last two must print the same,
// and the checkpoint of the resumed one must merge to that output as well.
TEST_P(CliResume, ContinuesAfterThePartToTheBytesOfTheWhole)
{
    const ResumeCase& c = GetParam();
    TempDir dir;
    // Runs 7 to 306. Starting away from 0 shows that the resumed experiment continues from the
    // part's own range and does not count from the beginning.
    std::vector<std::string> common{"--first-run", "7", "--runs", "300", "--format", c.format, "--jobs", c.jobs};
    common.insert(common.end(), c.model.begin(), c.model.end());
    // The part is the last checkpoint of an experiment of the first runs.
    std::vector<std::string> first{"--seed",   "21",     "--first-run", "7",
                                   "--runs",   std::to_string(c.done), "--format",    c.partFormat ? c.partFormat : c.format,
                                   "--checkpoint", dir.File("done.part")};
    first.insert(first.end(), c.model.begin(), c.model.end());
    // Its printed figures do not matter here; what counts is the part file it leaves.
    ASSERT_EQ(RunWith(first).code, 0);

    // Resumes from one file and writes its checkpoints to another, so the part it started from is
    // not the file examined at the end.
    std::vector<std::string> resume = common;
    // The seed comes from the part.
    resume.insert(resume.end(), {"--resume", dir.File("done.part"), "--checkpoint", dir.File("ck.part")});
    const CliRun resumed = RunWith(resume);
    std::vector<std::string> whole = common;
    whole.insert(whole.end(), {"--seed", "21"});
    const CliRun uninterrupted = RunWith(whole);
    ASSERT_EQ(resumed.code, 0) << resumed.err;
    // The resumed command line has no --seed. Had the program fallen back on the clock it would
    // say so on standard error, and this shows the cause more plainly than differing figures
    // would.
    EXPECT_EQ(resumed.err.find("from the clock"), std::string::npos) << resumed.err;
    if (std::string_view(c.format) == "json")
        EXPECT_EQ(JsonWithoutElapsed(resumed.out), JsonWithoutElapsed(uninterrupted.out));
    else
        EXPECT_EQ(resumed.out, uninterrupted.out);
    // The last checkpoint holds the whole experiment.
    const CliRun merged = RunWith({"--merge", dir.File("ck.part"), "--format", c.format});
    ASSERT_EQ(merged.code, 0) << merged.err;
    if (std::string_view(c.format) == "json")
        EXPECT_EQ(JsonWithoutElapsed(merged.out), JsonWithoutElapsed(uninterrupted.out));
    else
        EXPECT_EQ(merged.out, uninterrupted.out);
}

// The edges are one run done, all but one done, and all 300 done, where the resumed experiment
// only has to print. A part written for JSON can go on as lines, as the case near the end shows;
// the other direction is among the refusals of CliBadResume.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliResume,
    testing::Values(ResumeCase{"AfterOneRun", 1, "lines", "1"}, ResumeCase{"HalfwayOnTwoJobs", 150, "json", "2"},
                    ResumeCase{"BeforeTheLastRun", 299, "tsv", "2"}, ResumeCase{"NothingLeft", 300, "table", "1"},
                    ResumeCase{"ASweep", 100, "json", "3", {"--servers", "2", "--sweep", "mean-service=80,90"}},
                    // The lines show nothing of the grid a JSON experiment kept.
                    ResumeCase{"TheGridLeftOutOfTheLines", 40, "lines", "2", {}, "json"},
                    ResumeCase{"ANetwork", 120, "json", "2", {"--model", Clinic, "--horizon", "2000"}}),
    [](const auto& info) { return info.param.name; });

// A part and an experiment that cannot continue it.
struct BadResume {
    const char* name;
    // The part's options, and the experiment's.
    std::vector<std::string> part, experiment;
    const char* mentions;
};

class CliBadResume : public testing::TestWithParam<BadResume> {};

// The first experiment has to succeed, so that the part is sound and only its match with the
// second is in question. The message names the option, then the file, then the reason.
TEST_P(CliBadResume, IsRefusedBeforeAnyRunNamingTheFile)
{
    const BadResume& c = GetParam();
    TempDir dir;
    std::vector<std::string> first = c.part;
    first.insert(first.end(), {"--checkpoint", dir.File("done.part")});
    const CliRun part = RunWith(first);
    ASSERT_EQ(part.code, 0) << part.err;
    std::vector<std::string> resume = c.experiment;
    resume.insert(resume.end(), {"--resume", dir.File("done.part"), "--checkpoint", dir.File("ck.part")});
    const CliRun r = RunWith(resume);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--resume: " + dir.File("done.part") + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    // The refused experiment was told where to keep its checkpoints. That no such file exists
    // shows that it stopped before saving anything.
    EXPECT_FALSE(std::filesystem::exists(dir.File("ck.part")));
}

// All but the first of these experiments leave the seed to the part, so that another difference is
// the one refused. OtherFirstRun sets a part that starts at run 5 against an experiment that
// starts at 0. In MoreRunsThanTheExperiment the part already holds 30 runs where 20 are wanted,
// and runs cannot be taken out of it again. The last part was written with the default lines
// format and lacks what JSON needs.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadResume,
    testing::Values(
        BadResume{"OtherSeed", Args{"--seed", "1", "--runs", "10"}, Args{"--seed", "2", "--runs", "20"}, "seed"},
        BadResume{"OtherModel", Args{"--seed", "1", "--runs", "10"}, Args{"--runs", "20", "--horizon", "100"},
                  "model"},
        BadResume{"OtherFirstRun", Args{"--seed", "1", "--runs", "10", "--first-run", "5"}, Args{"--runs", "20"},
                  "starts at run 5"},
        BadResume{"MoreRunsThanTheExperiment", Args{"--seed", "1", "--runs", "30"}, Args{"--runs", "20"},
                  "30 runs, more than the 20"},
        BadResume{"WithoutTheGridOfTheFormat", Args{"--seed", "1", "--runs", "10"},
                  Args{"--runs", "20", "--format", "json"}, "resume it with --format lines"}),
    [](const auto& info) { return info.param.name; });

} // namespace
