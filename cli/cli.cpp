#include "cli/cli.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <oneapi/tbb/info.h>

#include "cli/checkpoint.hpp"
#include "cli/command_line.hpp"
#include "cli/interrupt.hpp"
#include "cli/options.hpp"
#include "cli/per_run_csv.hpp"
#include "cli/progress.hpp"
#include "cli/read_part_file.hpp"
#include "cli/report.hpp"
#include "cli/staffing_option.hpp"
#include "cli/staffing_search.hpp"
#include "cli/trace_file.hpp"
#include "cli/worker_threads.hpp"
#include "sim/run_stream.hpp"

namespace mm1sim {

namespace {

constexpr const char* Program = "mm1sim-cli";

// The whole experiment that the parts make up, in whatever order given, and
// the ranges of runs they hold. With `allowGaps` the parts may leave runs out
// between them, never share one.
TPartialResult MergeParts(const std::vector<std::string>& paths, bool allowGaps,
                          std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges)
{
    struct TNamedPart {
        std::string Path;
        TPartialResult Part;
    };
    std::vector<TNamedPart> parts;
    for (const std::string& path : paths)
        parts.push_back({path, ReadPartFile("--merge", path)});
    std::stable_sort(parts.begin(), parts.end(), [](const TNamedPart& a, const TNamedPart& b) {
        return a.Part.Plan.FirstRun < b.Part.Plan.FirstRun;
    });
    TPartialResult whole = parts.front().Part;
    ranges = {{whole.Plan.FirstRun, whole.Plan.FirstRun + whole.Plan.Runs - 1}};
    for (std::size_t i = 1; i < parts.size(); ++i) {
        TPartialResult part = parts[i].Part;
        const std::uint64_t first = part.Plan.FirstRun, last = first + part.Plan.Runs - 1;
        if (allowGaps && first > ranges.back().second + 1) {
            // Labelled as the runs that follow, so that the sums join; the
            // ranges keep which runs they really are.
            part.Plan.FirstRun = whole.Plan.FirstRun + whole.Plan.Runs;
            ranges.emplace_back(first, last);
        } else if (first == ranges.back().second + 1) {
            ranges.back().second = last;
        }
        try {
            whole = Join(whole, part);
        } catch (const std::invalid_argument& e) {
            throw EBadPart("--merge: " + parts[i].Path + " does not fit the parts before it in run order: " +
                           e.what());
        }
    }
    return whole;
}

// Runs of a segment when the last took under half a second, at most.
constexpr std::uint64_t MaxRunsPerSegment = 1 << 20;

// Compute the runs of `plan` after `resumed` (all of them without it) in
// consecutive segments of about a second each, and save the runs done from
// the first to `checkpoint` when it is due, at the end and when stopped;
// `before` follows the runs of the segments done, for the progress. A stop
// loses the runs of the segment in progress, a second's worth or one run per
// job. O(plan.Runs) runs.
TPartialResult RunInSegments(const TExperimentPlan& plan, const std::optional<TPartialResult>& resumed,
                             const TRunOptions& run, TCheckpoint* checkpoint, std::uint64_t& before)
{
    std::optional<TPartialResult> done = resumed;
    const auto jobs = static_cast<std::uint64_t>(run.Jobs);
    std::uint64_t segment = jobs;
    std::uint64_t next = plan.FirstRun + (resumed ? resumed->Plan.Runs : 0);
    const std::uint64_t end = plan.FirstRun + plan.Runs;
    while (next < end) {
        TExperimentPlan share = plan;
        share.FirstRun = next;
        share.Runs = std::min(segment, end - next);
        before = next - plan.FirstRun;
        const auto started = std::chrono::steady_clock::now();
        TPartialResult sums;
        try {
            sums = RunSeededExperiment(share, run);
        } catch (const ECancelled&) {
            if (checkpoint != nullptr && done)
                checkpoint->Save(*done);
            throw;
        }
        done = done ? Join(*done, sums) : std::move(sums);
        next += share.Runs;
        const auto took = std::chrono::steady_clock::now() - started;
        if (took < std::chrono::milliseconds(500))
            segment = std::min(segment * 2, MaxRunsPerSegment);
        else if (took > std::chrono::seconds(2))
            segment = std::max(segment / 2, jobs);
        if (checkpoint != nullptr && checkpoint->Due())
            checkpoint->Save(*done);
    }
    if (checkpoint != nullptr && checkpoint->SavedRuns() != done->Plan.Runs)
        checkpoint->Save(*done);
    return *done;
}

// Work that one thread finishes sooner than the workers start, which costs
// a few milliseconds (their threads and oneTBB's allocator).
constexpr std::chrono::milliseconds SerialBudget{10};

// The runs of `plan`, as RunSeededExperiment(plan, run) makes them. Where the
// number of jobs was left to the program (`jobsChosen` false), the first
// runs are timed on this thread, and the rest stay on it if they would take
// it less than SerialBudget: the figures are the same however the runs are
// split. `workers` is started before any parallel work; `before` counts the
// runs done, for the progress. O(plan.Runs) runs.
TPartialResult RunExperiment(const TExperimentPlan& plan, TRunOptions run, bool jobsChosen,
                             std::optional<TWorkerThreads>& workers, std::uint64_t& before)
{
    if (jobsChosen || run.Jobs == 1 || plan.Runs < 4) {
        if (run.Jobs > 1 && plan.Runs > 1)
            workers.emplace();
        else
            run.Jobs = 1;
        return RunSeededExperiment(plan, run);
    }
    TRunOptions one = run;
    one.Jobs = 1;
    std::optional<TPartialResult> done;
    const auto serially = [&](std::uint64_t runs) {
        TExperimentPlan part = plan;
        part.FirstRun = plan.FirstRun + before;
        part.Runs = runs;
        const auto started = std::chrono::steady_clock::now();
        TPartialResult sums = RunSeededExperiment(part, one);
        const auto took = std::chrono::steady_clock::now() - started;
        done = done ? Join(*done, sums) : std::move(sums);
        before += runs;
        return took;
    };
    // The first run also pays for touching its code and memory for the
    // first time: where that may be all that makes it slow, two more decide.
    // In seconds as doubles: a count of nanoseconds times 2^63 runs wraps.
    const auto serialFor = [&](std::chrono::steady_clock::duration took, std::uint64_t runs) {
        const double perRun = std::chrono::duration<double>(took).count() / static_cast<double>(runs);
        return perRun * static_cast<double>(plan.Runs - before) < std::chrono::duration<double>(SerialBudget).count();
    };
    const auto first = serially(1);
    bool serial = serialFor(first, 1);
    if (!serial && first < SerialBudget / 10)
        serial = serialFor(serially(2), 2);
    TExperimentPlan rest = plan;
    rest.FirstRun += before;
    rest.Runs -= before;
    if (serial)
        run.Jobs = 1;
    else
        workers.emplace();
    return Join(*done, RunSeededExperiment(rest, run));
}

struct TPerRunTarget {
    std::ofstream File;
    std::ostream* Stream = nullptr;
    std::string Name;
};

// Run with the experiment watching `stop`, or SIGINT and SIGTERM when it is
// null.
int Run(const TCliOptions& options, std::ostream& out, std::ostream& err, const std::atomic<bool>* stop)
{
    const auto start = std::chrono::steady_clock::now();
    TPartialResult result;
    std::optional<TPrecisionOutcome> precision;
    std::optional<TStaffingReport> staffing;
    // The runs merged parts hold; empty for the plan's own.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> included;
    if (!options.MergePaths.empty()) {
        try {
            result = MergeParts(options.MergePaths, options.AllowGaps, included);
        } catch (const EBadPart& e) {
            return UsageError(Program, err, e.what());
        }
        if (included.size() > 1 && options.Format == TOutputFormat::Partial)
            return UsageError(Program, err, "--allow-gaps: the parts leave runs out, and a part file holds one "
                                            "range of runs; merge them to another format");
        if (options.AllowGaps)
            err << Program << ": the figures are of runs " << RangesText(included) << '\n';
    } else {
        std::optional<TPartialResult> resumed;
        if (options.ResumePath) {
            try {
                resumed = ReadPartFile("--resume", *options.ResumePath);
            } catch (const EBadPart& e) {
                return UsageError(Program, err, e.what());
            }
        }
        const TExperimentPlan plan =
            PlanOf(options, options.Seed ? *options.Seed : resumed ? resumed->Plan.Seed : ClockSeed());
        if (resumed) {
            try {
                resumed = ResumedPart(std::move(*resumed), plan);
            } catch (const std::invalid_argument& e) {
                return UsageError(Program, err, "--resume: " + *options.ResumePath +
                                                    ": not a part of this experiment: " + e.what());
            }
        }
        std::optional<TCheckpoint> checkpoint;
        if (options.CheckpointPath) {
            try {
                checkpoint.emplace(*options.CheckpointPath, std::chrono::duration<double>(options.CheckpointEvery));
            } catch (const ECheckpoint& e) {
                return UsageError(Program, err, e.what());
            }
        }
        // Open the per-run file before any run starts, so a bad path costs
        // nothing and leaves nothing half-done.
        TPerRunTarget perRun;
        if (options.PerRunPath) {
            if (*options.PerRunPath == "-") {
                perRun.Stream = &out;
                perRun.Name = "standard output";
            } else {
                perRun.File.open(*options.PerRunPath, std::ios::out | std::ios::trunc | std::ios::binary);
                if (!perRun.File)
                    return UsageError(Program, err, "--per-run: '" + *options.PerRunPath +
                                               "' cannot be written: " + std::strerror(errno));
                perRun.Stream = &perRun.File;
                perRun.Name = *options.PerRunPath;
            }
        }
        // A trace that cannot be written fails before any run, too.
        std::optional<TTraceFile> trace;
        if (options.TracePath) {
            try {
                trace.emplace(*options.TracePath);
            } catch (const ETraceFile& e) {
                err << Program << ": " << e.what() << '\n';
                return ExitFailure;
            }
        }
        if (!options.Seed && !resumed)
            err << ClockSeedNote(Program, plan.Seed);
        // A search for staffing warns of the staffing it chose, if need be.
        if (!options.Staffing) {
            WarnIfNoSteadyState(Program, err, plan.Parameters);
            for (const TModelParameters& point : plan.SweepPoints)
                WarnIfNoSteadyState(Program, err, point);
            if (plan.Network)
                WarnIfNoSteadyState(Program, err, *plan.Network);
        }

        std::optional<TInterruptWatch> interrupts;
        if (stop == nullptr)
            interrupts.emplace();
        TProgress progress(err, !options.Quiet && ::isatty(STDERR_FILENO) == 1, plan.Runs);
        std::optional<TPerRunCsv> csv;
        if (perRun.Stream != nullptr)
            csv.emplace(*perRun.Stream, perRun.Name, plan);
        TRunOptions run;
        run.Jobs = options.Jobs ? *options.Jobs : tbb::info::default_concurrency();
        // Started here for the searches and segments, which run on every
        // job; a plain experiment starts them only if its runs need them.
        std::optional<TWorkerThreads> workers;
        const bool plain = !options.Precision && !options.Staffing && !checkpoint && !resumed;
        if (run.Jobs > 1 && !plain)
            workers.emplace();
        run.Stop = stop != nullptr ? stop : &interrupts->Flag();
        if (csv)
            run.PerRun = [&csv](const TRunRow& row) { csv->Row(row); };
        // The run whose failure ends the experiment, for the message.
        std::optional<std::uint64_t> failedRun;
        run.Failed = [&failedRun](std::uint64_t i) { failedRun = i; };
        // Runs of the stages of a search for precision, or of the staffings
        // of a search for staffing, before the current one.
        std::uint64_t before = 0;
        run.Progress = [&progress, &csv, &before](std::uint64_t done) {
            if (csv)
                csv->Flush();
            progress.Update(before + done);
        };
        try {
            if (options.Precision) {
                TPrecisionOutcome outcome;
                result = RunToPrecision(
                    plan, *options.Precision,
                    [&](const TExperimentPlan& stage) {
                        before = stage.FirstRun - plan.FirstRun;
                        progress.BeginStage(before + stage.Runs);
                        return RunSeededExperiment(stage, run);
                    },
                    outcome);
                precision = outcome;
            } else if (options.Staffing) {
                TStaffingFound found = SearchStaffing(
                    Program, err, plan, *options.Staffing, options.Confidence, [&](const TExperimentPlan& staffed) {
                        progress.BeginStage(before + staffed.Runs);
                        TPartialResult sums = RunSeededExperiment(staffed, run);
                        before += staffed.Runs;
                        return sums;
                    });
                result = std::move(found.Result);
                staffing = std::move(found.Report);
            } else if (checkpoint || resumed) {
                result = RunInSegments(plan, resumed, run, checkpoint ? &*checkpoint : nullptr, before);
            } else {
                result = RunExperiment(plan, run, options.Jobs.has_value(), workers, before);
            }
            progress.Finish();
            if (csv)
                csv->Finish();
            if (trace)
                trace->Write(plan, options.TraceRuns);
        } catch (const ECancelled&) {
            progress.Finish();
            if (csv)
                csv->Flush();
            err << Program << ": interrupted";
            if (interrupts)
                err << " by " << interrupts->SignalName();
            if (csv)
                err << "; the per-run rows written so far are whole";
            if (checkpoint && checkpoint->SavedRuns() > 0)
                err << "; runs " << plan.FirstRun << " to " << plan.FirstRun + checkpoint->SavedRuns() - 1
                    << " are kept in " << checkpoint->Path() << " for --resume";
            err << '\n';
            return interrupts ? interrupts->ExitCode() : ExitInterrupted;
        } catch (...) {
            if (!failedRun)
                throw;
            progress.Finish();
            err << Program << ": run " << *failedRun << ": " << FailureText(std::current_exception()) << '\n';
            return ExitFailure;
        }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    TReport report = MakeReport(result, options.Confidence, elapsed, options.Precision, precision,
                                ShowsTheory(options.Format));
    if (!included.empty())
        report.RunsIncluded = included;
    report.Staffing = staffing;
    if (staffing)
        WarnIfUnmet(Program, err, *staffing);
    if (const std::string warning = PrecisionWarning(report); !warning.empty())
        err << Program << ": " << warning << '\n';
    // The rows alone on standard output: a missed target is still worth the
    // warning, but a summary would break the CSV.
    if (options.PerRunPath && *options.PerRunPath == "-")
        return ExitOk;
    PrintReport(out, options.Format, report);
    return StaffingExitCode(Written(Program, out, err), staffing);
}

} // namespace

std::uint64_t ClockSeed()
{
    // Nearby readings, or one reading in two processes, must give unrelated
    // seeds: mix the nanoseconds and the process id.
    std::uint64_t state = static_cast<std::uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count());
    state ^= static_cast<std::uint64_t>(::getpid()) << 32;
    return SplitMix64(state);
}

std::string ClockSeedNote(std::string_view program, std::uint64_t seed)
{
    const std::string n = std::to_string(seed);
    return std::string(program) + ": seed " + n + " (from the clock; --seed " + n + " repeats it)\n";
}

namespace {

int RunCliWatching(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                   const std::atomic<bool>* stop)
{
    CLI::App app("Simulate an M/M/1 queue many times with reproducible random streams and print the "
                 "mean, variance and confidence intervals of five measured quantities beside "
                 "queueing theory.",
                 Program);
    SetUpApp(app);
    TCliOptions options;
    TCliOptionTable table(app, options);
    TStaffingOptionTable staffing(app, options);
    if (const std::optional<int> code = ParseCommandLine(
            app, {args.begin(), args.end()},
            [&table, &staffing] {
                table.Read();
                staffing.Read();
            },
            out, err))
        return *code;

    try {
        return Run(options, out, err, stop);
    } catch (const std::bad_alloc&) {
        err << Program << ": Out of memory\n";
    } catch (const std::exception& e) {
        err << Program << ": " << e.what() << '\n';
    }
    return ExitFailure;
}

} // namespace

int RunCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err)
{
    return RunCliWatching(args, out, err, nullptr);
}

int RunCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
           const std::atomic<bool>& stop)
{
    return RunCliWatching(args, out, err, &stop);
}

} // namespace mm1sim
