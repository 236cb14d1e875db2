#include "mpi/mpi_driver.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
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

namespace mm1sim {

namespace {

constexpr const char* Program = "mm1sim-mpi";

// A stream buffer that takes every character and keeps none.
class TDiscard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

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


// Runs each rank computes at a time. Rank r takes chunks r, r + R, r + 2R, ...
// of the runs in ascending order, so that when a run fails, the runs below it
// still to do are about one round of chunks: a fraction of a second at the
// model's usual size.
constexpr std::uint64_t RunsPerChunk = 4096;
// How often a rank with nothing left to compute looks for the others' news.
constexpr auto IdlePoll = std::chrono::milliseconds(2);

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

// Another rank stopped or failed below this rank's chunk: the chunk is moot.
class EStoppedElsewhere : public Exception {
public:
    EStoppedElsewhere() : Exception("stopped by another rank") {}
};

// A run made to fail by MM1SIM_MPI_FAIL_RUNS, which only tests set.
class EFailOnPurpose : public Exception {
public:
    explicit EFailOnPurpose(std::uint64_t run)
        : Exception("run " + std::to_string(run) + " failed as MM1SIM_MPI_FAIL_RUNS asks")
    {
    }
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
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::bad_alloc&) {
        return std::string(Program) + ": Out of memory\n";
    } catch (const std::exception& e) {
        return std::string(Program) + ": " + e.what() + "\n";
    }
}

} // namespace

int RunMpiDriver(int argc, char** argv)
{
    TRank rank;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank.Index);
    MPI_Comm_size(MPI_COMM_WORLD, &rank.Count);
    const bool printer = rank.Index == 0;

    // Every rank reads the same arguments the same way, so all of them reach
    // the same verdict on the options without talking.
    CLI::App app("Run the seeded M/M/1 experiment of mm1sim-cli across the ranks of an MPI job; rank 0 "
                 "prints. Takes the options of mm1sim-cli except --per-run and --merge.",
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
    };
    // Only rank 0 speaks; the others read the line to reach the same verdict,
    // writing what they would say to a stream that takes it all and keeps
    // nothing, so that their writes succeed as rank 0's do.
    TDiscard discard;
    std::ostream silent(&discard);
    std::ostream& out = printer ? std::cout : silent;
    std::ostream& err = printer ? std::cerr : silent;
    if (const std::optional<int> code =
            ParseCommandLine(app, std::vector<std::string_view>(argv + 1, argv + argc), read, out, err))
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
    WarnIfNoSteadyState(Program, err, options.Parameters);

    const TExperimentPlan plan = PlanOf(options, seed);
    for (const TModelParameters& point : plan.SweepPoints)
        WarnIfNoSteadyState(Program, err, point);
    const std::vector<std::uint64_t> failOnPurpose = RunsToFail();
    const auto ranks = static_cast<std::uint64_t>(rank.Count);
    // Watches for signals from here to the end, across every stage.
    std::optional<TInterruptWatch> interrupts;
    try {
        interrupts.emplace();
    } catch (...) {
        return AgreeOnExit(rank, ExitFailure, FailureMessage(std::current_exception()));
    }

    // Runs [first, first + count) of the plan across the ranks: rank 0 gets
    // their sums in `whole`. Returns the code every rank must end with when a
    // run failed or a signal came, else nothing.
    const auto computeStage = [&](std::uint64_t first, std::uint64_t count,
                                  std::optional<TPartialResult>& whole) -> std::optional<int> {
        const std::uint64_t chunks = count / RunsPerChunk + (count % RunsPerChunk != 0 ? 1 : 0);
        TNews mine;
        TNewsExchange exchange;
        std::string message;
        TExperimentPlan empty = plan;
        empty.FirstRun = first;
        empty.Runs = 0;
        TPartialResult sums = EmptyResult(empty);
        try {
            TRunOptions run;
            run.Jobs = options.Jobs ? *options.Jobs : tbb::info::default_concurrency();
            run.Stop = &interrupts->Flag();
            // The lowest run of this chunk that failed; the runner passes on its failure.
            std::atomic<std::uint64_t> failedRun{0};
            run.Run = [&](std::uint64_t i, const std::atomic<bool>& stop, TRunRecord& record) {
                try {
                    if (std::find(failOnPurpose.begin(), failOnPurpose.end(), i) != failOnPurpose.end())
                        throw EFailOnPurpose(i);
                    return RunPlanned(plan, i, stop, record);
                } catch (...) {
                    std::uint64_t lowest = failedRun.load();
                    while (i < lowest && !failedRun.compare_exchange_weak(lowest, i)) {
                    }
                    throw;
                }
            };
            for (std::uint64_t chunk = static_cast<std::uint64_t>(rank.Index); !mine.Done; chunk += ranks) {
                const std::uint64_t begin = first + chunk * RunsPerChunk;
                if (chunk >= chunks || mine.StopCode() != 0 || exchange.Known().StopCode() != 0 ||
                    begin > std::min(mine.LowestFailure, exchange.Known().LowestFailure)) {
                    mine.Done = 1;
                    break;
                }
                const std::uint64_t runs = std::min(RunsPerChunk, first + count - begin);
                // Between the runner's chunks, and about every 0.1 s while runs go on.
                run.Progress = [&](std::uint64_t) {
                    if (exchange.Poll(mine) &&
                        (exchange.Known().StopCode() != 0 || exchange.Known().LowestFailure < begin))
                        throw EStoppedElsewhere();
                };
                failedRun = std::numeric_limits<std::uint64_t>::max();
                try {
                    TExperimentPlan part = plan;
                    part.FirstRun = begin;
                    part.Runs = runs;
                    sums.AddSums(RunSeededExperiment(part, run));
                    sums.Plan.Runs += runs;
                } catch (const EStoppedElsewhere&) {
                    mine.Done = 1;
                } catch (const ECancelled&) {
                    if (interrupts->Signal() == 0)
                        throw;
                    mine.Stop(interrupts->ExitCode());
                    message = std::string(Program) + ": interrupted by " + interrupts->SignalName() + "\n";
                } catch (...) {
                    const std::uint64_t failed = failedRun.load() != std::numeric_limits<std::uint64_t>::max()
                                                     ? failedRun.load()
                                                     : begin;
                    if (failed < mine.LowestFailure) {
                        mine.LowestFailure = failed;
                        message = FailureMessage(std::current_exception());
                    }
                }
                exchange.Poll(mine);
            }
        } catch (...) {
            mine.Stop(ExitFailure);
            message = FailureMessage(std::current_exception());
        }
        mine.Done = 1;
        while (!exchange.Known().Final())
            if (!exchange.Poll(mine))
                std::this_thread::sleep_for(IdlePoll);

        // One code for every rank, and rank 0 prints the one message that
        // explains it: the stop's, or the lowest failing run's.
        const TNews& news = exchange.Known();
        int code = ExitOk;
        if (news.StopCode() != 0)
            code = mine.StopCode() == news.StopCode() ? news.StopCode() : ExitOk;
        else if (news.LowestFailure != std::numeric_limits<std::uint64_t>::max())
            code = mine.LowestFailure == news.LowestFailure ? ExitFailure : ExitOk;
        if (news.StopCode() != 0 || news.LowestFailure != std::numeric_limits<std::uint64_t>::max())
            return AgreeOnExit(rank, code, code == ExitOk ? std::string() : message);

        // Each rank's sums stand for its count of runs; the parts are labelled
        // as consecutive ranges in rank order so that they join, which gives
        // the same sums as any other split, the sums being exact.
        std::uint64_t before = 0;
        MPI_Exscan(&sums.Plan.Runs, &before, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
        sums.Plan.FirstRun = first + (rank.Index == 0 ? 0 : before);
        std::string text;
        if (sums.Plan.Runs > 0)
            text = PartText(sums);
        const std::vector<std::string> parts = GatherStrings(rank, text);
        int failed = ExitOk;
        if (printer) {
            try {
                for (const std::string& part : parts)
                    if (!part.empty())
                        whole = whole ? Join(*whole, ReadPart(part)) : ReadPart(part);
            } catch (const std::bad_alloc&) {
                std::cerr << Program << ": Out of memory\n";
                failed = ExitFailure;
            } catch (const std::exception& e) {
                std::cerr << Program << ": " << e.what() << '\n';
                failed = ExitFailure;
            }
        }
        MPI_Bcast(&failed, 1, MPI_INT, 0, MPI_COMM_WORLD);
        if (failed != ExitOk)
            return failed;
        return std::nullopt;
    };

    // The runs, or with --precision a pilot of them and then as many again,
    // doubling, until rank 0 finds the target met: decisions at the same
    // counts as mm1sim-cli takes them, so both stop at the same count.
    std::optional<TPartialResult> whole;
    std::uint64_t done = 0;
    for (std::uint64_t next = options.Runs;;) {
        std::optional<TPartialResult> stage;
        if (const std::optional<int> code = computeStage(options.FirstRun + done, next, stage))
            return *code;
        done += next;
        // 1: another stage; 0: done; -1: rank 0 failed and said why.
        int goOn = 0;
        if (printer) {
            try {
                whole = whole ? Join(*whole, *stage) : *stage;
                goOn = options.Precision && done < options.Precision->MaxRuns &&
                               !MeetsPrecision(*whole, *options.Precision)
                           ? 1
                           : 0;
            } catch (const std::exception& e) {
                std::cerr << Program << ": " << e.what() << '\n';
                goOn = -1;
            }
        }
        MPI_Bcast(&goOn, 1, MPI_INT, 0, MPI_COMM_WORLD);
        if (goOn < 0)
            return ExitFailure;
        if (goOn == 0)
            break;
        next = std::min(done, options.Precision->MaxRuns - done);
    }

    // Rank 0's printing decides the exit code of every rank.
    int final = ExitOk;
    if (printer) {
        try {
            std::optional<TPrecisionOutcome> outcome;
            if (options.Precision)
                outcome = TPrecisionOutcome{MeetsPrecision(*whole, *options.Precision), done};
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const TReport report = MakeReport(*whole, options.Confidence, elapsed, options.Precision, outcome);
            if (const std::string warning = PrecisionWarning(report); !warning.empty())
                std::cerr << Program << ": " << warning << '\n';
            PrintReport(std::cout, options.Format, report);
            final = Written(Program, std::cout, std::cerr);
        } catch (const std::bad_alloc&) {
            std::cerr << Program << ": Out of memory\n";
            final = ExitFailure;
        } catch (const std::exception& e) {
            std::cerr << Program << ": " << e.what() << '\n';
            final = ExitFailure;
        }
    }
    MPI_Bcast(&final, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return final;
}

} // namespace mm1sim
