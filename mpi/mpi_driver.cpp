#include "mpi/mpi_driver.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <mpi.h>

#include <CLI/CLI.hpp>
#include <oneapi/tbb/info.h>

#include "cli/cli.hpp"
#include "cli/command_line.hpp"
#include "cli/interrupt.hpp"
#include "cli/options.hpp"
#include "cli/report.hpp"
#include "experiment/part_file.hpp"
#include "experiment/precision.hpp"
#include "mpi/chunk_size.hpp"
#include "mpi/reporting_rank.hpp"
#include "sim/law_sampler.hpp"

namespace mm1sim {

namespace {

constexpr const char* Program = "mm1sim-mpi";

struct TRank {
    int Index = 0;
    int Count = 1;
};

// Every rank's `mine` gathered on rank 0, in rank order; empty elsewhere.
std::vector<std::string> GatherStrings(const TRank& rank, const std::string& mine)
{
    const int length = static_cast<int>(mine.size());
    std::vector<int> lengths(static_cast<std::size_t>(rank.Count));
    MPI_Gather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    std::vector<int> offsets(static_cast<std::size_t>(rank.Count));
    int total = 0;
    for (int r = 0; r < rank.Count; ++r) {
        offsets[static_cast<std::size_t>(r)] = total;
        total += lengths[static_cast<std::size_t>(r)];
    }
    std::string all(static_cast<std::size_t>(rank.Index == 0 ? total : 0), '\0');
    MPI_Gatherv(mine.data(), length, MPI_CHAR, all.data(), lengths.data(), offsets.data(), MPI_CHAR, 0,
                MPI_COMM_WORLD);
    std::vector<std::string> strings;
    if (rank.Index == 0)
        for (int r = 0; r < rank.Count; ++r)
            strings.push_back(all.substr(static_cast<std::size_t>(offsets[static_cast<std::size_t>(r)]),
                                         static_cast<std::size_t>(lengths[static_cast<std::size_t>(r)])));
    return strings;
}

// Rank 0's `text`, on every rank. Collective.
std::string BroadcastString(const TRank& rank, std::string text)
{
    auto length = static_cast<std::uint64_t>(text.size());
    MPI_Bcast(&length, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    if (rank.Index != 0)
        text.assign(static_cast<std::size_t>(length), '\0');
    MPI_Bcast(text.data(), static_cast<int>(length), MPI_CHAR, 0, MPI_COMM_WORLD);
    return text;
}

// Every rank's code and message; rank 0 learns all of them, and every rank
// the worst code, so they all exit alike.
int AgreeOnExit(const TRank& rank, int code, const std::string& message)
{
    int worst = 0;
    MPI_Allreduce(&code, &worst, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (worst == ExitOk)
        return ExitOk;
    // Rank 0 prints the message of the first rank that failed with the worst code.
    std::vector<int> codes(static_cast<std::size_t>(rank.Count));
    MPI_Gather(&code, 1, MPI_INT, codes.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    const std::vector<std::string> messages = GatherStrings(rank, message);
    if (rank.Index == 0)
        for (std::size_t r = 0; r < codes.size(); ++r)
            if (codes[r] == worst) {
                std::cerr << messages[r];
                break;
            }
    return worst;
}


// How often a rank looks for the others' news, while it computes and after.
constexpr auto NewsPoll = std::chrono::milliseconds(2);

// What the ranks tell each other, reduced by minimum: the lowest failing run,
// the worst stop code (as its complement), and whether every rank is done.
struct TNews {
    std::uint64_t LowestFailure = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t StopComplement = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t Done = 0;

    int StopCode() const { return static_cast<int>(std::numeric_limits<std::uint64_t>::max() - StopComplement); }
    void Stop(int code)
    {
        StopComplement = std::min(StopComplement, std::numeric_limits<std::uint64_t>::max() -
                                                      static_cast<std::uint64_t>(code));
    }
    // The job ends: a rank stopped, or none has runs left below the lowest failure.
    bool Final() const { return StopCode() != 0 || Done != 0; }
};

// A rolling non-blocking all-reduce of every rank's news: each rank starts
// the next reduction once the last one is complete, and all of them stop
// starting new ones after the same, final, result.
class TNewsExchange {
public:
    TNewsExchange(const TNewsExchange&) = delete;
    TNewsExchange& operator=(const TNewsExchange&) = delete;
    TNewsExchange() = default;

    // Offer `mine` and look whether the reduction under way is complete;
    // returns the news of every rank when it is. Never blocks.
    bool Poll(const TNews& mine)
    {
        if (Latest.Final())
            return false;
        if (!Active) {
            Send = {mine.LowestFailure, mine.StopComplement, mine.Done};
            MPI_Iallreduce(Send.data(), Received.data(), 3, MPI_UINT64_T, MPI_MIN, MPI_COMM_WORLD, &Request);
            Active = true;
        }
        int complete = 0;
        MPI_Test(&Request, &complete, MPI_STATUS_IGNORE);
        if (complete == 0)
            return false;
        Active = false;
        Latest = {Received[0], Received[1], Received[2]};
        return true;
    }

    // The news of the last complete reduction.
    const TNews& Known() const { return Latest; }

private:
    std::array<std::uint64_t, 3> Send{}, Received{};
    MPI_Request Request = MPI_REQUEST_NULL;
    bool Active = false;
    TNews Latest;
};

// A run made to fail by MM1SIM_MPI_FAIL_RUNS, which only tests set.
class EFailOnPurpose : public Exception {
public:
    EFailOnPurpose() : Exception("failed as MM1SIM_MPI_FAIL_RUNS asks") {}
};

// The runs named by MM1SIM_MPI_FAIL_RUNS (decimal, separated by commas).
std::vector<std::uint64_t> RunsToFail()
{
    std::vector<std::uint64_t> runs;
    const char* text = std::getenv("MM1SIM_MPI_FAIL_RUNS");
    if (text == nullptr)
        return runs;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        runs.push_back(std::stoull(item));
    return runs;
}

std::string FailureMessage(std::exception_ptr failure)
{
    return std::string(Program) + ": " + FailureText(std::move(failure)) + "\n";
}

// The message of run `run`'s failure, which names the run.
std::string RunFailureMessage(std::uint64_t run, std::exception_ptr failure)
{
    return std::string(Program) + ": run " + std::to_string(run) + ": " + FailureText(std::move(failure)) + "\n";
}

// What every rank needs to compute its chunks of any stage of the experiment.
struct TStageContext {
    TRank Rank;
    int Jobs = 1;
    // A link: the watch lives as long as the job.
    TInterruptWatch* Interrupts = nullptr;
    std::vector<std::uint64_t> FailOnPurpose;
};

// How one stage of runs went on this rank.
struct TStageEnd {
    // This rank's stop and lowest failing run, and the message that explains them.
    TNews Mine;
    std::string Message;
    // This rank's runs of the stage added up; Plan.Runs counts them.
    TPartialResult Sums;
};

// Note a signal that has come to this rank as its stop, once.
void NoteSignal(const TStageContext& context, TStageEnd& end)
{
    if (context.Interrupts->Signal() == 0 || end.Mine.StopCode() != 0)
        return;
    end.Mine.Stop(context.Interrupts->ExitCode());
    end.Message = std::string(Program) + ": interrupted by " + context.Interrupts->SignalName() + "\n";
}

// Compute this rank's chunks of `stage` while every other rank computes
// theirs; returns once all ranks agree the stage is over: every run done, a
// run failed or a rank stopped. A thread of its own computes the chunks while
// this one, the only one that calls MPI, trades news with the other ranks
// and stops the chunk in progress as soon as the news makes it moot, however
// long its runs. Raises nothing: a failure goes into the news. Collective.
// O(stage.Runs / ranks) runs.
TStageEnd RunStage(const TStageContext& context, const TExperimentPlan& stage)
{
    TStageEnd end{{}, {}, EmptyResult(stage)};
    end.Sums.Plan.Runs = 0;
    // Guards end.Mine and end.Message, which both threads write; the sums are
    // the computing thread's until it is joined.
    std::mutex guard;
    // Raised by this thread to stop the chunk in progress and every later
    // one: a signal, another rank's stop, or a failure below the chunk.
    std::atomic<bool> abandon{false};
    // The first run of the chunk in progress, and the lowest failing run the
    // news has told of.
    std::atomic<std::uint64_t> current{stage.FirstRun};
    std::atomic<std::uint64_t> lowestKnown{std::numeric_limits<std::uint64_t>::max()};
    // Rank r takes chunks r, r + R, r + 2R, ... of the runs in ascending
    // order, so that when a run fails, the runs below it still to do are about
    // one round of chunks.
    const auto ranks = static_cast<std::uint64_t>(context.Rank.Count);
    const std::uint64_t perChunk = RunsPerChunk(stage.Runs, context.Rank.Count, context.Jobs);
    const std::uint64_t chunks = stage.Runs / perChunk + (stage.Runs % perChunk != 0 ? 1 : 0);
    const auto computeChunks = [&] {
        try {
            TRunOptions run;
            run.Jobs = context.Jobs;
            run.Stop = &abandon;
            run.Run = [&](std::uint64_t i, const std::atomic<bool>& stop, TRunRecord& record) {
                if (std::find(context.FailOnPurpose.begin(), context.FailOnPurpose.end(), i) !=
                    context.FailOnPurpose.end())
                    throw EFailOnPurpose();
                return RunPlanned(stage, i, stop, record);
            };
            // The run of this chunk whose failure the runner passes on.
            std::optional<std::uint64_t> failedRun;
            run.Failed = [&failedRun](std::uint64_t i) { failedRun = i; };
            for (std::uint64_t chunk = static_cast<std::uint64_t>(context.Rank.Index); chunk < chunks;
                 chunk += ranks) {
                TExperimentPlan share = stage;
                share.FirstRun = stage.FirstRun + chunk * perChunk;
                share.Runs = std::min(perChunk, stage.FirstRun + stage.Runs - share.FirstRun);
                {
                    const std::lock_guard<std::mutex> lock(guard);
                    if (abandon.load() || end.Mine.StopCode() != 0 ||
                        share.FirstRun > std::min(end.Mine.LowestFailure, lowestKnown.load()))
                        break;
                }
                current.store(share.FirstRun);
                failedRun.reset();
                try {
                    end.Sums.AddSums(RunSeededExperiment(share, run));
                    end.Sums.Plan.Runs += share.Runs;
                } catch (...) {
                    // Stopped from here: nothing of this chunk counts.
                    if (!failedRun && abandon.load())
                        break;
                    // A failure outside the runs counts as one of the chunk's first.
                    const std::uint64_t failed = failedRun.value_or(share.FirstRun);
                    const std::lock_guard<std::mutex> lock(guard);
                    if (failed < end.Mine.LowestFailure) {
                        end.Mine.LowestFailure = failed;
                        end.Message = failedRun ? RunFailureMessage(failed, std::current_exception())
                                                : FailureMessage(std::current_exception());
                    }
                }
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(guard);
            end.Mine.Stop(ExitFailure);
            end.Message = FailureMessage(std::current_exception());
        }
        const std::lock_guard<std::mutex> lock(guard);
        end.Mine.Done = 1;
    };

    TNewsExchange exchange;
    {
        const std::jthread computing(computeChunks);
        for (;;) {
            TNews mine;
            {
                const std::lock_guard<std::mutex> lock(guard);
                // A signal between stages, or to a rank that waits for the
                // others, stops it all the same.
                NoteSignal(context, end);
                mine = end.Mine;
            }
            exchange.Poll(mine);
            const TNews& known = exchange.Known();
            lowestKnown.store(known.LowestFailure);
            if (mine.StopCode() != 0 || known.StopCode() != 0 || known.LowestFailure < current.load())
                abandon.store(true);
            if (known.Final())
                break;
            std::this_thread::sleep_for(NewsPoll);
        }
    }
    return end;
}

// Every rank's news of a stage it has ended, on every rank, in rank order.
// Collective.
std::vector<TRankNews> ShareNews(const TRank& rank, const TNews& mine)
{
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    const std::array<std::uint64_t, 2> words{static_cast<std::uint64_t>(mine.StopCode()), mine.LowestFailure};
    std::vector<std::uint64_t> all(2 * static_cast<std::size_t>(rank.Count));
    MPI_Allgather(words.data(), 2, MPI_UINT64_T, all.data(), 2, MPI_UINT64_T, MPI_COMM_WORLD);
    std::vector<TRankNews> news;
    for (std::size_t r = 0; r < all.size(); r += 2)
        news.push_back({static_cast<int>(all[r]), all[r + 1] == none ? std::nullopt : std::optional(all[r + 1])});
    return news;
}

// The verdict on a stage that every rank has ended, the same on every rank:
// none when its runs are all done; else rank 0 prints the message of the rank
// that explains the end (a stop's, or the lowest failing run's). Collective.
std::optional<TStageVerdict> EndStage(const TRank& rank, const TStageEnd& end)
{
    const std::optional<TStageVerdict> verdict = ReportingRank(ShareNews(rank, end.Mine));
    if (verdict) {
        const std::vector<std::string> messages =
            GatherStrings(rank, rank.Index == verdict->Rank ? end.Message : std::string());
        if (rank.Index == 0)
            std::cerr << messages[static_cast<std::size_t>(verdict->Rank)];
    }
    return verdict;
}

// Every rank's part of a finished stage gathered on rank 0, in rank order;
// empty elsewhere. Each text is empty for a rank without runs, else 'P' and
// the part's text, or 'E' and why the rank could not write it. Collective.
std::vector<std::string> GatherParts(const TRank& rank, const TStageEnd& end)
{
    std::string mine;
    if (end.Sums.Plan.Runs > 0) {
        try {
            mine = 'P' + PartText(end.Sums);
        } catch (...) {
            mine = 'E' + FailureText(std::current_exception());
        }
    }
    return GatherStrings(rank, mine);
}

// A rank of a finished stage could not send its part.
class EPartNotSent : public Exception {
public:
    using Exception::Exception;
};

// The whole of `stage` from the texts of GatherParts. The ranks' chunks
// interleave, so each part is labelled as the range that follows the one
// before, in rank order, and joined: the sums are exact, so any split gives
// the same whole. Raises EPartNotSent, EPartFile or std::invalid_argument
// when the parts do not make up the stage. O(size of the texts).
TPartialResult CombineParts(const TExperimentPlan& stage, const std::vector<std::string>& texts)
{
    std::optional<TPartialResult> whole;
    std::uint64_t next = stage.FirstRun;
    for (const std::string& text : texts) {
        if (text.empty())
            continue;
        if (text.front() != 'P')
            throw EPartNotSent("a rank could not send its results: " + text.substr(1));
        TPartialResult part = ReadPart(std::string_view(text).substr(1));
        part.Plan.FirstRun = next;
        next += part.Plan.Runs;
        whole = whole ? Join(*whole, part) : std::move(part);
    }
    if (!whole || whole->Plan.FirstRun != stage.FirstRun || whole->Plan.Runs != stage.Runs)
        throw EPartNotSent("the ranks' results do not make up runs " + std::to_string(stage.FirstRun) + " to " +
                           std::to_string(stage.FirstRun + stage.Runs - 1));
    return *whole;
}

// What rank 0 tells the others before each stage, and at the end.
struct TOrder {
    // The runs of the next stage; no runs: the job ends with exit code Code.
    std::uint64_t FirstRun = 0;
    std::uint64_t Runs = 0;
    std::uint64_t Code = ExitOk;
};

// Rank 0's `order`, on every rank. Collective.
TOrder ShareOrder(const TOrder& order)
{
    std::array<std::uint64_t, 3> words{order.FirstRun, order.Runs, order.Code};
    MPI_Bcast(words.data(), 3, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    return {words[0], words[1], words[2]};
}

// A stage failed or was stopped on rank 0's watch; every rank has agreed on Code.
class EStageFailed : public Exception {
public:
    explicit EStageFailed(int code) : Exception("a stage of the runs failed"), Code(code) {}
    int Code;
};

// Every rank but 0: compute the stages that rank 0 orders until it orders the
// end. Returns the exit code every rank agrees on.
int FollowStages(const TStageContext& context, const TExperimentPlan& plan)
{
    for (;;) {
        const TOrder order = ShareOrder({});
        if (order.Runs == 0)
            return static_cast<int>(order.Code);
        TExperimentPlan stage = plan;
        stage.FirstRun = order.FirstRun;
        stage.Runs = order.Runs;
        const TStageEnd end = RunStage(context, stage);
        if (const std::optional<TStageVerdict> verdict = EndStage(context.Rank, end))
            return verdict->ExitCode;
        GatherParts(context.Rank, end);
    }
}

// Rank 0: order the stages mm1sim-cli would run (one, or a search for
// precision deciding after each stage's sums are in), then print the report
// and order the end. Returns the exit code every rank agrees on.
int LeadStages(const TStageContext& context, const TExperimentPlan& plan, const TCliOptions& options,
               std::chrono::steady_clock::time_point start)
{
    const auto compute = [&context](const TExperimentPlan& stage) {
        ShareOrder({stage.FirstRun, stage.Runs, ExitOk});
        const TStageEnd end = RunStage(context, stage);
        if (const std::optional<TStageVerdict> verdict = EndStage(context.Rank, end))
            throw EStageFailed(verdict->ExitCode);
        return CombineParts(stage, GatherParts(context.Rank, end));
    };
    int code = ExitOk;
    try {
        TPartialResult result;
        std::optional<TPrecisionOutcome> precision;
        if (options.Precision) {
            TPrecisionOutcome outcome;
            result = RunToPrecision(plan, *options.Precision, compute, outcome);
            precision = outcome;
        } else {
            result = compute(plan);
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const TReport report = MakeReport(result, options.Confidence, elapsed, options.Precision, precision,
                                          ShowsTheory(options.Format));
        if (const std::string warning = PrecisionWarning(report); !warning.empty())
            std::cerr << Program << ": " << warning << '\n';
        PrintReport(std::cout, options.Format, report);
        code = Written(Program, std::cout, std::cerr);
    } catch (const EStageFailed& e) {
        return e.Code;
    } catch (...) {
        std::cerr << FailureMessage(std::current_exception());
        code = ExitFailure;
    }
    ShareOrder({0, 0, static_cast<std::uint64_t>(code)});
    return code;
}

// How one rank took its arguments: on to the runs (no code), or the end, with
// Code, after printing Out and Err.
struct TVerdict {
    std::optional<int> Code;
    std::string Out, Err;
};

// One verdict for every rank. Each rank reads the arguments, and the files
// they name, itself; an empirical file missing from one node's disk, or
// standard input, which mpirun passes to rank 0 alone, can make the ranks
// judge alike arguments differently. Returns nothing when every rank goes
// on; else the exit code of every rank, after rank 0 has printed the texts
// of the lowest rank that ends with the highest code. Collective.
std::optional<int> AgreeOnArguments(const TRank& rank, const TVerdict& mine)
{
    constexpr int goesOn = -1;
    const int code = mine.Code ? *mine.Code : goesOn;
    int highest = goesOn;
    MPI_Allreduce(&code, &highest, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (highest == goesOn)
        return std::nullopt;
    std::vector<int> codes(static_cast<std::size_t>(rank.Count));
    MPI_Gather(&code, 1, MPI_INT, codes.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    const std::vector<std::string> outs = GatherStrings(rank, mine.Out);
    const std::vector<std::string> errs = GatherStrings(rank, mine.Err);
    int agreed = highest;
    if (rank.Index == 0) {
        const auto speaker = static_cast<std::size_t>(std::find(codes.begin(), codes.end(), highest) - codes.begin());
        std::cout << outs[speaker];
        std::cerr << errs[speaker];
        if (!outs[speaker].empty() && Written(Program, std::cout, std::cerr) != ExitOk)
            agreed = ExitFailure;
    }
    MPI_Bcast(&agreed, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return agreed;
}

// What makes `mine`, rank `rank`'s plan, another experiment than `lead`, rank
// 0's, as the message of a usage error; empty when it is the same. O(points).
std::string PlanDifference(const TExperimentPlan& lead, const TExperimentPlan& mine, int rank)
{
    if (mine == lead)
        return "";
    const std::string here = "rank " + std::to_string(rank);
    if (mine.SweepPoints.size() == lead.SweepPoints.size()) {
        std::vector<std::pair<const TModelParameters*, const TModelParameters*>> points{
            {&lead.Parameters, &mine.Parameters}};
        for (std::size_t p = 0; p < mine.SweepPoints.size(); ++p)
            points.emplace_back(&lead.SweepPoints[p], &mine.SweepPoints[p]);
        for (const auto& [theirs, ours] : points)
            for (const auto& [option, law] : {std::pair{"--interarrival", &TModelParameters::Interarrival},
                                              std::pair{"--service", &TModelParameters::Service}}) {
                const TLaw& a = theirs->*law;
                const TLaw& b = ours->*law;
                if (a.Kind != TLawKind::Empirical || b.Kind != TLawKind::Empirical || a == b)
                    continue;
                const std::string held = a.ValueCount == b.ValueCount
                                             ? "other values on " + here + " than on rank 0"
                                             : std::to_string(b.ValueCount) + " values on " + here + " and " +
                                                   std::to_string(a.ValueCount) + " on rank 0";
                return std::string(option) + ": '" + LawText(b) + "' holds " + held +
                       "; each rank reads the file itself, so every node needs the same file";
            }
    }
    return here + " was given other options than rank 0; every rank needs the same";
}

// Every rank's plan against rank 0's, so that no rank runs another
// experiment than the one whose parts rank 0 combines: the plan goes out as
// a part file's text, which carries each empirical law's count and
// fingerprint of values. Returns the exit code of every rank: ExitOk, or
// after rank 0 has printed the message of the lowest rank that differs.
// Collective. O(size of the plan) on each rank.
int AgreeOnPlan(const TRank& rank, const TExperimentPlan& plan)
{
    int code = ExitOk;
    std::string message;
    std::string text;
    try {
        if (rank.Index == 0)
            text = PlanText(plan);
    } catch (...) {
        code = ExitFailure;
        message = FailureMessage(std::current_exception());
    }
    // Empty: rank 0 could not write its plan, and says why.
    text = BroadcastString(rank, std::move(text));
    try {
        const std::string difference =
            rank.Index != 0 && !text.empty() ? PlanDifference(ReadPart(text).Plan, plan, rank.Index) : "";
        if (!difference.empty()) {
            std::ostringstream usage;
            code = UsageError(Program, usage, difference);
            message = usage.str();
        }
    } catch (...) {
        code = ExitFailure;
        message = FailureMessage(std::current_exception());
    }
    return AgreeOnExit(rank, code, message);
}

} // namespace

int RunMpiDriver(int argc, char** argv)
{
    TRank rank;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank.Index);
    MPI_Comm_size(MPI_COMM_WORLD, &rank.Count);
    const bool printer = rank.Index == 0;

    CLI::App app("Run the seeded experiment of mm1sim-cli across the ranks of an MPI job; rank 0 "
                 "prints. Takes the options of mm1sim-cli except --per-run, --merge, --checkpoint and --resume.",
                 Program);
    SetUpApp(app);
    TCliOptions options;
    TCliOptionTable table(app, options);
    const auto read = [&] {
        table.Read();
        if (options.PerRunPath)
            throw CLI::ValidationError("--per-run: not available under MPI; run parts with mm1sim-cli "
                                       "--first-run and --per-run instead");
        if (!options.MergePaths.empty())
            throw CLI::ValidationError("--merge: merge part files with mm1sim-cli --merge");
        for (const auto& [name, path] :
             {std::pair{"--checkpoint", &options.CheckpointPath}, std::pair{"--resume", &options.ResumePath}})
            if (*path)
                throw CLI::ValidationError(std::string(name) + ": not available under MPI; run parts with "
                                           "mm1sim-cli --first-run, " + name + " instead");
    };
    // Each rank keeps what it would say until the ranks agree on whose words
    // rank 0 prints.
    TVerdict verdict;
    try {
        std::ostringstream out, err;
        verdict.Code = ParseCommandLine(app, std::vector<std::string_view>(argv + 1, argv + argc), read, out, err);
        verdict.Out = out.str();
        verdict.Err = err.str();
    } catch (...) {
        verdict.Code = ExitFailure;
        verdict.Err = FailureMessage(std::current_exception());
    }
    // Another rank's words are printed only where rank 0's verdict differs.
    if (const std::string prefix = std::string(Program) + ": "; !printer && verdict.Err.starts_with(prefix)) {
        verdict.Err = prefix + "on rank " + std::to_string(rank.Index) + ", unlike rank 0: " +
                      verdict.Err.substr(prefix.size());
    }
    if (const std::optional<int> code = AgreeOnArguments(rank, verdict))
        return *code;

    const auto start = std::chrono::steady_clock::now();
    // One seed for all ranks: rank 0's clock when none was given.
    std::uint64_t seed = 0;
    if (options.Seed) {
        seed = *options.Seed;
    } else if (printer) {
        seed = ClockSeed();
    }
    MPI_Bcast(&seed, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    const TExperimentPlan plan = PlanOf(options, seed);
    if (const int agreed = AgreeOnPlan(rank, plan); agreed != ExitOk)
        return agreed;
    if (printer) {
        if (!options.Seed)
            std::cerr << ClockSeedNote(Program, seed);
        WarnIfNoSteadyState(Program, std::cerr, plan.Parameters);
        for (const TModelParameters& point : plan.SweepPoints)
            WarnIfNoSteadyState(Program, std::cerr, point);
    }

    // One watch for the whole job, so that a signal between two stages stops
    // the next one rather than ending the rank.
    std::optional<TInterruptWatch> interrupts;
    TStageContext context{rank, options.Jobs ? *options.Jobs : tbb::info::default_concurrency(), nullptr, {}};
    int code = ExitOk;
    std::string message;
    try {
        interrupts.emplace();
        context.Interrupts = &*interrupts;
        context.FailOnPurpose = RunsToFail();
    } catch (...) {
        code = ExitFailure;
        message = FailureMessage(std::current_exception());
    }
    if (const int agreed = AgreeOnExit(rank, code, message); agreed != ExitOk)
        return agreed;
    return printer ? LeadStages(context, plan, options, start) : FollowStages(context, plan);
}

} // namespace mm1sim
