#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/App.hpp>
#include <CLI/Error.hpp>

#include "cli/model_options.hpp"
#include "cli/staffing.hpp"
#include "cli/sweep_option.hpp"
#include "experiment/precision.hpp"
#include "experiment/seeded_experiment.hpp"
#include "network/network_model.hpp"
#include "sim/model_parameters.hpp"
#include "sim/option_values.hpp"

namespace mm1sim {

// How a summary is printed.
enum class TOutputFormat { Lines, Table, Json, Tsv, Partial, TransientTsv };

// Every output format by its name on the command line.
inline constexpr std::array<std::pair<const char*, TOutputFormat>, 6> OutputFormats = {{
    {"lines", TOutputFormat::Lines},
    {"table", TOutputFormat::Table},
    {"json", TOutputFormat::Json},
    {"tsv", TOutputFormat::Tsv},
    {"partial", TOutputFormat::Partial},
    {"transient-tsv", TOutputFormat::TransientTsv},
}};

// Most worker threads --jobs takes.
inline constexpr int MaxJobs = 4096;

// Whether a summary in `format` prints theory and the suggested warm-up: the
// table, JSON and TSV do; the bare lines and a part file do not. O(1).
constexpr bool ShowsTheory(TOutputFormat format)
{
    return format == TOutputFormat::Table || format == TOutputFormat::Json || format == TOutputFormat::Tsv;
}

// What the command line asked for, every value checked.
struct TCliOptions {
    TModelParameters Parameters;
    // --model: the network its file gives, with --horizon and --warm-up;
    // Parameters then holds those two alone.
    std::optional<TNetworkModel> Network;
    // Unset: the seed is taken from the clock and reported.
    std::optional<std::uint64_t> Seed;
    std::uint64_t Runs = 100;
    std::uint64_t FirstRun = 0;
    double Confidence = 0.95;
    TOutputFormat Format = TOutputFormat::Lines;
    // "-" for standard output.
    std::optional<std::string> PerRunPath;
    // --trace and the runs it traces, in increasing order, each once
    // (--trace-runs; the first run without it).
    std::optional<std::string> TracePath;
    std::vector<std::uint64_t> TraceRuns;
    bool Quiet = false;
    // Unset: every core the process may use.
    std::optional<int> Jobs;
    std::vector<std::string> MergePaths;
    // --allow-gaps: --merge takes parts that leave runs out between them.
    bool AllowGaps = false;
    // --sweep, once or twice: the options varied and their values, in the
    // order given, and the points of their grid (the first is Parameters).
    std::vector<TSweepSpec> Sweeps;
    TSweepGrid SweepGrid;
    // --precision or --half-width and their companions; unset: the runs are
    // --runs.
    std::optional<TPrecisionTarget> Precision;
    // --checkpoint and its interval in seconds, and --resume.
    std::optional<std::string> CheckpointPath;
    double CheckpointEvery = 60;
    std::optional<std::string> ResumePath;
    // --staff-for and --staff-max (mm1sim-cli and mm1sim-mpi): search for
    // the fewest servers that meet the target, in place of one experiment.
    std::optional<TStaffingTarget> Staffing;
    // Which options were given, for the checks that combine them.
    bool SeedGiven = false, FirstRunGiven = false;
};

// The option table shared by every program that runs the seeded experiment
// (mm1sim-cli, mm1sim-mpi, mm1sim-chart): model parameters, seed and runs.
// Values are read by the readers of option_values.hpp after CLI11 has split the
// line, so every program refuses bad values with the same words. The strings
// in `raw` receive the texts. O(1).
struct TRawExperimentOptions {
    std::string MeanInterarrival, MeanService, ArrivalRate, ServiceRate, Horizon, Seed, Runs, FirstRun;
    std::string Servers, Capacity, Interarrival, Service, WarmUp, Discipline, Model;
    std::string Patience, MeanPatience, ServiceLevel;
    // Each --sweep, in the order given.
    std::vector<std::string> Sweeps;
};
void AddExperimentOptions(CLI::App& app, TRawExperimentOptions& raw);


// Add option `names` that takes its text, given once at most, into `target`;
// the help shows `type` as its value and ends with `fallback`, what it stands
// at when not given. O(1).
CLI::Option* AddText(CLI::App& app, const std::string& names, std::string& target, const std::string& help,
                     const std::string& type, const std::string& fallback);

// `read` applied to the text of option `name`. Raises CLI11's own validation
// error, "--option: 'value' needs ...", where `read` raises EOptionValue, so
// that every refusal leaves the parser the same way. O(read).
template <class Read>
auto ReadOptionValue(const std::string& name, const std::string& text, Read read)
{
    try {
        return read(text);
    } catch (const EOptionValue& e) {
        throw CLI::ValidationError(name + ": '" + text + "' " + e.what());
    }
}

// Read the texts of AddExperimentOptions into `options`. Raises CLI::ValidationError
// naming the option and the value when one does not read. O(1).
void ReadExperimentOptions(const CLI::App& app, const TRawExperimentOptions& raw, TCliOptions& options);

// Every option of mm1sim-cli (and mm1sim-mpi): the experiment options and the
// output, runner and merge options. Call Read after app.parse. O(1).
class TCliOptionTable {
public:
    TCliOptionTable(CLI::App& app, TCliOptions& options);
    // Read and check the values; raises CLI::ValidationError naming the option
    // and value, or CLI::ExcludesError for options that do not go together.
    void Read();

private:
    CLI::App& App;
    TCliOptions& Options;
    TRawExperimentOptions Raw;
    std::string Confidence, Format, Jobs, Precision, HalfWidth, PrecisionOf, MaxRunsText, CheckpointEvery, TraceRuns;
};

// The plan of the experiment that `options` ask for with `seed`: the model or
// the sweep's points, the runs, and the grid that the suggested warm-up and
// the transient picture need. O(points).
TExperimentPlan PlanOf(const TCliOptions& options, std::uint64_t seed);

// Text of the format's name, as on the command line. O(1).
const char* FormatName(TOutputFormat format);

} // namespace mm1sim
