#include "mpi/mpi_driver.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <exception>
#include <fstream>
#include <iostream>
#include <limits>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <mpi.h>

#include <CLI/CLI.hpp>
#include <oneapi/tbb/info.h>

#include "cli/checkpoint.hpp"
#include "cli/cli.hpp"
#include "cli/command_line.hpp"
#include "cli/interrupt.hpp"
#include "cli/options.hpp"
#include "cli/per_run_csv.hpp"
#include "cli/per_run_rows.hpp"
#include "cli/read_part_file.hpp"
#include "cli/report.hpp"
#include "cli/staffing_option.hpp"
#include "cli/staffing_search.hpp"
#include "cli/trace_file.hpp"
#include "experiment/part_file.hpp"
#include "experiment/precision.hpp"
#include "mpi/chunk_size.hpp"
#include "mpi/chunks_in_order.hpp"
#include "mpi/finished_chunk.hpp"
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
// the worst stop code (as its complement), whether every rank is done, and
// how many of the stage's chunks rank 0 has in run order (the others offer
// the most), which holds the ranks back from running far ahead of it.
struct TNews {
    std::uint64_t LowestFailure = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t StopComplement = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t Done = 0;
    std::uint64_t InOrder = std::numeric_limits<std::uint64_t>::max();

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
            Send = {mine.LowestFailure, mine.StopComplement, mine.Done, mine.InOrder};
            MPI_Iallreduce(Send.data(), Received.data(), 4, MPI_UINT64_T, MPI_MIN, MPI_COMM_WORLD, &Request);
            Active = true;
        }
        int complete = 0;
        MPI_Test(&Request, &complete, MPI_STATUS_IGNORE);
        if (complete == 0)
            return false;
        Active = false;
        Latest = {Received[0], Received[1], Received[2], Received[3]};
        return true;
    }

    // The news of the last complete reduction.
    const TNews& Known() const { return Latest; }

private:
    std::array<std::uint64_t, 4> Send{}, Received{};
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

// What rank 0 makes of the chunks that the ranks end while they compute.
struct TLead {
    // Links, null when not asked for: the checkpoint it keeps, and the
    // per-run file it writes in run order.
    TCheckpoint* Checkpoint = nullptr;
    TPerRunCsv* Rows = nullptr;
    // The trace it writes once every run is done.
    TTraceFile* Trace = nullptr;
    // The experiment's runs done from its first without a gap, as far as the
    // chunks' parts have come: a resumed part, then each stage's chunks.
    std::optional<TPartialResult> Done;
};

// What every rank needs to compute its chunks of any stage of the experiment.
struct TStageContext {
    TRank Rank;
    int Jobs = 1;
    // A link: the watch lives as long as the job.
    TInterruptWatch* Interrupts = nullptr;
    std::vector<std::uint64_t> FailOnPurpose;
    // Whether each chunk, once ended, goes to rank 0 with its part (for a
    // checkpoint) and its per-run rows.
    bool SendsParts = false;
    bool SendsRows = false;
    // A link on rank 0, null on the others.
    TLead* Lead = nullptr;

    bool Sends() const { return SendsParts || SendsRows; }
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

// The tag of the messages that take ended chunks to rank 0.
constexpr int ChunkTag = 1;

// Rounds of chunks a rank may run ahead of the lowest chunk that rank 0 has
// not yet had: so rank 0 keeps at most this many rounds of rows and parts
// waiting for a chunk below them, and a slow rank holds the others up only
// once they are this far ahead of it.
constexpr std::uint64_t RoundsAhead = 2;

// A rank's ended chunks on their way to rank 0: each is sent without
// waiting, its bytes kept until the send is complete. Called only from the
// thread that calls MPI.
class TChunkSender {
public:
    // Start sending `chunk`. O(size of its texts).
    void Send(const TFinishedChunk& chunk)
    {
        Sending.push_back({ChunkMessage(chunk), MPI_REQUEST_NULL});
        auto& [bytes, request] = Sending.back();
        MPI_Isend(bytes.data(), static_cast<int>(bytes.size()), MPI_CHAR, 0, ChunkTag, MPI_COMM_WORLD, &request);
        ++Sent;
    }
    // Let go of the sends that are complete. Never blocks.
    void Poll()
    {
        std::erase_if(Sending, [](auto& sending) {
            int complete = 0;
            MPI_Test(&sending.second, &complete, MPI_STATUS_IGNORE);
            return complete != 0;
        });
    }
    // Wait until every send is complete, which takes rank 0 receiving them.
    void Finish()
    {
        for (auto& sending : Sending)
            MPI_Wait(&sending.second, MPI_STATUS_IGNORE);
        Sending.clear();
    }
    // The chunks sent. O(1).
    std::uint64_t Count() const { return Sent; }

private:
    std::list<std::pair<std::string, MPI_Request>> Sending;
    std::uint64_t Sent = 0;
};

// Rank 0: the bytes of a chunk another rank has sent into `bytes`, waiting
// for one when `wait`; false when none has come and it does not wait.
bool ReceiveChunk(bool wait, std::string& bytes)
{
    MPI_Status status;
    int come = 1;
    if (wait)
        MPI_Probe(MPI_ANY_SOURCE, ChunkTag, MPI_COMM_WORLD, &status);
    else
        MPI_Iprobe(MPI_ANY_SOURCE, ChunkTag, MPI_COMM_WORLD, &come, &status);
    if (come == 0)
        return false;
    int size = 0;
    MPI_Get_count(&status, MPI_CHAR, &size);
    bytes.assign(static_cast<std::size_t>(size), '\0');
    MPI_Recv(bytes.data(), size, MPI_CHAR, status.MPI_SOURCE, ChunkTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return true;
}

// Compute this rank's chunks of `stage` while every other rank computes
// theirs; returns once all ranks agree the stage is over: every run done, a
// run failed or a rank stopped. A thread of its own computes the chunks while
// this one, the only one that calls MPI, trades news with the other ranks
// and stops the chunk in progress as soon as the news makes it moot, however
// long its runs. When the job keeps a checkpoint or per-run rows, this thread
// also sends each ended chunk to rank 0, where it goes into rank 0's account
// in run order, and rank 0 saves the checkpoint when due and once more at the
// end of the stage. Raises nothing: a failure goes into the news.
// Collective. O(stage.Runs / ranks) runs.
TStageEnd RunStage(const TStageContext& context, const TExperimentPlan& stage)
{
    TStageEnd end{{}, {}, EmptyResult(stage)};
    end.Sums.Plan.Runs = 0;
    // Guards end.Mine, end.Message and the outbox, which both threads write;
    // the sums are the computing thread's until it is joined.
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
    // Where chunks go to rank 0: the chunks a rank may start lie below
    // startBelow, and the ended ones wait in the outbox for this thread.
    const std::uint64_t ahead = RoundsAhead * ranks;
    std::atomic<std::uint64_t> startBelow{ahead};
    std::deque<TFinishedChunk> outbox;
    const TPerRunRows rowText(stage);
    const auto post = [&](std::uint64_t chunk, bool whole, std::string part, std::string rows) {
        if (!context.Sends())
            return;
        const std::lock_guard<std::mutex> lock(guard);
        outbox.push_back({chunk, whole, std::move(part), std::move(rows)});
    };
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
            // The rows of the chunk in progress, one chunk's worth at most.
            std::string rows;
            if (context.SendsRows)
                run.PerRun = [&rows, &rowText](const TRunRow& row) { rows += rowText.Text(row); };
            // The run of this chunk whose failure the runner passes on.
            std::optional<std::uint64_t> failedRun;
            run.Failed = [&failedRun](std::uint64_t i) { failedRun = i; };
            for (std::uint64_t chunk = static_cast<std::uint64_t>(context.Rank.Index); chunk < chunks;
                 chunk += ranks) {
                TExperimentPlan share = stage;
                share.FirstRun = stage.FirstRun + chunk * perChunk;
                share.Runs = std::min(perChunk, stage.FirstRun + stage.Runs - share.FirstRun);
                while (context.Sends() && chunk >= startBelow.load() && !abandon.load())
                    std::this_thread::sleep_for(NewsPoll);
                {
                    const std::lock_guard<std::mutex> lock(guard);
                    if (abandon.load() || end.Mine.StopCode() != 0 ||
                        share.FirstRun > std::min(end.Mine.LowestFailure, lowestKnown.load()))
                        break;
                }
                current.store(share.FirstRun);
                failedRun.reset();
                rows.clear();
                try {
                    const TPartialResult sums = RunSeededExperiment(share, run);
                    end.Sums.AddSums(sums);
                    end.Sums.Plan.Runs += share.Runs;
                    post(chunk, true, context.SendsParts ? PartText(sums) : std::string(), std::move(rows));
                } catch (...) {
                    // Whatever rows the chunk has are whole; its sums are lost.
                    post(chunk, false, {}, std::move(rows));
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

    // Rank 0's account of the stage's chunks.
    std::optional<TChunksInOrder> order;
    if (context.Lead != nullptr && context.Sends())
        order.emplace(std::move(context.Lead->Done), context.Lead->Rows);
    // A failure of this rank's own handling of chunks (rows that cannot be
    // written, a checkpoint that cannot be saved) stops the job; after it the
    // rank hands on or takes in no more chunks, but still receives them.
    bool relayFailed = false;
    const auto guarded = [&](const auto& work) {
        if (relayFailed)
            return;
        try {
            work();
        } catch (...) {
            relayFailed = true;
            const std::lock_guard<std::mutex> lock(guard);
            if (end.Mine.StopCode() == 0) {
                end.Mine.Stop(ExitFailure);
                end.Message = FailureMessage(std::current_exception());
            }
        }
    };
    const auto take = [&](TFinishedChunk chunk) {
        order->Add(std::move(chunk));
        TLead& lead = *context.Lead;
        if (lead.Rows != nullptr)
            lead.Rows->Flush();
        if (lead.Checkpoint != nullptr && lead.Checkpoint->Due() && order->Done() &&
            order->Done()->Plan.Runs > lead.Checkpoint->SavedRuns())
            lead.Checkpoint->Save(*order->Done());
    };
    TChunkSender sender;
    // Chunks that rank 0 has received from the others.
    std::uint64_t received = 0;
    std::string bytes;
    // Hand on the chunks ended on this rank and, on rank 0, take in those
    // that have come.
    const auto relay = [&] {
        std::deque<TFinishedChunk> ended;
        {
            const std::lock_guard<std::mutex> lock(guard);
            ended.swap(outbox);
        }
        for (TFinishedChunk& chunk : ended)
            guarded([&] { order ? take(std::move(chunk)) : sender.Send(chunk); });
        if (order) {
            while (ReceiveChunk(false, bytes)) {
                ++received;
                guarded([&] { take(ReadChunkMessage(bytes)); });
            }
        } else {
            sender.Poll();
        }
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
            if (context.Sends()) {
                relay();
                if (order)
                    mine.InOrder = order->InOrder();
            }
            const bool fresh = exchange.Poll(mine);
            const TNews& known = exchange.Known();
            lowestKnown.store(known.LowestFailure);
            if (order)
                startBelow.store(order->InOrder() + ahead);
            else if (fresh && known.InOrder != std::numeric_limits<std::uint64_t>::max())
                startBelow.store(known.InOrder + ahead);
            if (mine.StopCode() != 0 || known.StopCode() != 0 || known.LowestFailure < current.load())
                abandon.store(true);
            if (known.Final())
                break;
            std::this_thread::sleep_for(NewsPoll);
        }
    }
    if (context.Sends()) {
        // The chunks ended since the last look, then every chunk in flight:
        // rank 0 learns how many the others sent and waits for them all.
        relay();
        const std::uint64_t sent = order ? 0 : sender.Count();
        std::uint64_t total = 0;
        MPI_Reduce(&sent, &total, 1, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
        if (order) {
            for (; received < total; ++received) {
                ReceiveChunk(true, bytes);
                guarded([&] { take(ReadChunkMessage(bytes)); });
            }
            TLead& lead = *context.Lead;
            guarded([&] {
                if (lead.Checkpoint != nullptr && order->Done() &&
                    order->Done()->Plan.Runs != lead.Checkpoint->SavedRuns())
                    lead.Checkpoint->Save(*order->Done());
            });
            lead.Done = order->Done();
        } else {
            sender.Finish();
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
// that explains the end (a stop's, or the lowest failing run's), a signal's
// followed by rank 0's `kept`, what it kept of the runs. Collective.
std::optional<TStageVerdict> EndStage(const TRank& rank, const TStageEnd& end, const std::string& kept = {})
{
    const std::optional<TStageVerdict> verdict = ReportingRank(ShareNews(rank, end.Mine));
    if (verdict) {
        const std::vector<std::string> messages =
            GatherStrings(rank, rank.Index == verdict->Rank ? end.Message : std::string());
        if (rank.Index == 0) {
            std::string message = messages[static_cast<std::size_t>(verdict->Rank)];
            if ((verdict->ExitCode == ExitInterrupted || verdict->ExitCode == ExitTerminated) &&
                message.ends_with('\n'))
                message.insert(message.size() - 1, kept);
            std::cerr << message;
        }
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
    // The servers of the staffed station in a search for staffing; 0 for
    // the plan's own.
    std::uint64_t Servers = 0;
    // Where the staffed station's servers follow a schedule, the stage's
    // window and servers as ScheduleStage gives them; else empty.
    std::vector<double> Schedule = {};
};

// The words of a stage's schedule in a search for `staffing` of `plan`:
// every rank knows them from its own options. O(1).
std::size_t ScheduleWords(const TExperimentPlan& plan, const std::optional<TStaffingTarget>& staffing)
{
    return staffing ? ScheduleStage(plan, *staffing).size() : 0;
}

// Rank 0's `order`, on every rank, with `scheduleWords` words of schedule
// after a stage's runs. Collective.
TOrder ShareOrder(const TOrder& order, std::size_t scheduleWords = 0)
{
    std::array<std::uint64_t, 4> words{order.FirstRun, order.Runs, order.Code, order.Servers};
    MPI_Bcast(words.data(), 4, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    TOrder shared{words[0], words[1], words[2], words[3]};
    if (shared.Runs > 0 && scheduleWords > 0) {
        shared.Schedule = order.Schedule;
        shared.Schedule.resize(scheduleWords);
        MPI_Bcast(shared.Schedule.data(), static_cast<int>(scheduleWords), MPI_DOUBLE, 0, MPI_COMM_WORLD);
    }
    return shared;
}

// The plan of the stage that `order` tells of: the runs it names of `plan`,
// staffed as it says for `staffing`. O(stations).
TExperimentPlan StagePlan(const TExperimentPlan& plan, const std::optional<TStaffingTarget>& staffing,
                          const TOrder& order)
{
    TExperimentPlan stage =
        staffing && !order.Schedule.empty() ? WithScheduleStage(plan, *staffing, order.Schedule)
        : staffing && order.Servers != 0    ? WithServers(plan, *staffing, static_cast<std::int64_t>(order.Servers))
                                            : plan;
    stage.FirstRun = order.FirstRun;
    stage.Runs = order.Runs;
    return stage;
}

// A stage failed or was stopped on rank 0's watch; every rank has agreed on Code.
class EStageFailed : public Exception {
public:
    explicit EStageFailed(int code) : Exception("a stage of the runs failed"), Code(code) {}
    int Code;
};

// Every rank but 0: compute the stages that rank 0 orders, of `plan` staffed
// as each order says for `staffing`, until it orders the end. Returns the
// exit code every rank agrees on.
int FollowStages(const TStageContext& context, const TExperimentPlan& plan,
                 const std::optional<TStaffingTarget>& staffing)
{
    for (;;) {
        const TOrder order = ShareOrder({}, ScheduleWords(plan, staffing));
        if (order.Runs == 0)
            return static_cast<int>(order.Code);
        const TStageEnd end = RunStage(context, StagePlan(plan, staffing, order));
        if (const std::optional<TStageVerdict> verdict = EndStage(context.Rank, end))
            return verdict->ExitCode;
        GatherParts(context.Rank, end);
    }
}

// What rank 0 says it kept of an experiment a signal stopped, as mm1sim-cli
// says it: the rows written and the runs in the checkpoint.
std::string KeptText(const TLead& lead, const TExperimentPlan& plan)
{
    std::string kept;
    if (lead.Rows != nullptr)
        kept += "; the per-run rows written so far are whole";
    if (lead.Checkpoint != nullptr && lead.Checkpoint->SavedRuns() > 0)
        kept += "; runs " + std::to_string(plan.FirstRun) + " to " +
                std::to_string(plan.FirstRun + lead.Checkpoint->SavedRuns() - 1) + " are kept in " +
                lead.Checkpoint->Path() + " for --resume";
    return kept;
}

// Rank 0: order the stages mm1sim-cli would run (one, a search for
// precision deciding after each stage's sums are in, or a search for
// staffing running one stage for each staffing it tries; after a resumed
// part, the runs it lacks), then print the report and order the end.
// Returns the exit code every rank agrees on.
int LeadStages(const TStageContext& context, const TExperimentPlan& plan, const TCliOptions& options,
               std::chrono::steady_clock::time_point start)
{
    TLead& lead = *context.Lead;
    const auto compute = [&](const TExperimentPlan& stage) {
        ShareOrder({stage.FirstRun, stage.Runs, ExitOk,
                    options.Staffing ? static_cast<std::uint64_t>(StaffedServers(stage, *options.Staffing)) : 0,
                    options.Staffing ? ScheduleStage(stage, *options.Staffing) : std::vector<double>{}},
                   ScheduleWords(plan, options.Staffing));
        const TStageEnd end = RunStage(context, stage);
        if (const std::optional<TStageVerdict> verdict = EndStage(context.Rank, end, KeptText(lead, plan)))
            throw EStageFailed(verdict->ExitCode);
        return CombineParts(stage, GatherParts(context.Rank, end));
    };
    int code = ExitOk;
    try {
        TPartialResult result;
        std::optional<TPrecisionOutcome> precision;
        std::optional<TStaffingReport> staffing;
        if (options.Precision) {
            TPrecisionOutcome outcome;
            result = RunToPrecision(plan, *options.Precision, compute, outcome);
            precision = outcome;
        } else if (options.Staffing) {
            TStaffingFound found =
                SearchStaffing(Program, std::cerr, plan, *options.Staffing, options.Confidence, compute);
            result = std::move(found.Result);
            staffing = std::move(found.Report);
        } else if (const std::optional<TPartialResult> resumed = lead.Done) {
            TExperimentPlan rest = plan;
            rest.FirstRun += resumed->Plan.Runs;
            rest.Runs -= resumed->Plan.Runs;
            result = rest.Runs > 0 ? Join(*resumed, compute(rest)) : *resumed;
        } else {
            result = compute(plan);
        }
        // A resumed part that held every run has not been saved yet.
        if (lead.Checkpoint != nullptr && lead.Checkpoint->SavedRuns() != result.Plan.Runs)
            lead.Checkpoint->Save(result);
        if (lead.Rows != nullptr)
            lead.Rows->Finish();
        if (lead.Trace != nullptr)
            lead.Trace->Write(plan, options.TraceRuns);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        TReport report = MakeReport(result, options.Confidence, elapsed, options.Precision, precision,
                                    ShowsTheory(options.Format));
        report.Staffing = staffing;
        if (staffing)
            WarnIfUnmet(Program, std::cerr, *staffing);
        if (const std::string warning = PrecisionWarning(report); !warning.empty())
            std::cerr << Program << ": " << warning << '\n';
        // The rows alone on standard output, as mm1sim-cli puts them.
        if (!options.PerRunPath || *options.PerRunPath != "-") {
            PrintReport(std::cout, options.Format, report);
            code = StaffingExitCode(Written(Program, std::cout, std::cerr), staffing);
        }
    } catch (const EStageFailed& e) {
        return e.Code;
    } catch (...) {
        std::cerr << FailureMessage(std::current_exception());
        code = ExitFailure;
    }
    ShareOrder({0, 0, static_cast<std::uint64_t>(code)});
    return code;
}

// Rank 0: check the resumed part in `lead` against `plan`, and open the
// checkpoint, the per-run file and the trace that `options` ask for, into
// `lead`. Returns ExitOk, or ExitUsage after saying why on `err`, as
// mm1sim-cli does. Raises Exception when the per-run file takes no header,
// ETraceFile when the trace's folder takes no file.
int OpenLeadOutputs(const TCliOptions& options, const TExperimentPlan& plan, TLead& lead,
                    std::optional<TCheckpoint>& checkpoint, std::ofstream& perRunFile,
                    std::optional<TPerRunCsv>& perRun, std::optional<TTraceFile>& trace, std::ostream& err)
{
    if (lead.Done) {
        try {
            lead.Done = ResumedPart(std::move(*lead.Done), plan);
        } catch (const std::invalid_argument& e) {
            return UsageError(Program, err, "--resume: " + *options.ResumePath +
                                                ": not a part of this experiment: " + e.what());
        }
    }
    if (options.CheckpointPath) {
        try {
            checkpoint.emplace(*options.CheckpointPath, std::chrono::duration<double>(options.CheckpointEvery));
        } catch (const ECheckpoint& e) {
            return UsageError(Program, err, e.what());
        }
        lead.Checkpoint = &*checkpoint;
    }
    if (options.PerRunPath) {
        if (*options.PerRunPath == "-") {
            perRun.emplace(std::cout, "standard output", plan);
        } else {
            perRunFile.open(*options.PerRunPath, std::ios::out | std::ios::trunc | std::ios::binary);
            if (!perRunFile)
                return UsageError(Program, err, "--per-run: '" + *options.PerRunPath +
                                                    "' cannot be written: " + std::strerror(errno));
            perRun.emplace(perRunFile, *options.PerRunPath, plan);
        }
        lead.Rows = &*perRun;
    }
    if (options.TracePath) {
        trace.emplace(*options.TracePath);
        lead.Trace = &*trace;
    }
    return ExitOk;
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
                 "prints. Takes the options of mm1sim-cli except --merge.",
                 Program);
    SetUpApp(app);
    TCliOptions options;
    TCliOptionTable table(app, options);
    TStaffingOptionTable staffing(app, options);
    const auto read = [&] {
        table.Read();
        staffing.Read();
        if (!options.MergePaths.empty())
            throw CLI::ValidationError("--merge: merge part files with mm1sim-cli --merge");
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
    // Rank 0 alone reads the part to resume: the others learn its seed with
    // the seed, and its runs from the orders of the stages.
    TLead lead;
    {
        int code = ExitOk;
        std::ostringstream message;
        if (printer && options.ResumePath) {
            try {
                lead.Done = ReadPartFile("--resume", *options.ResumePath);
            } catch (const EBadPart& e) {
                code = UsageError(Program, message, e.what());
            } catch (...) {
                code = ExitFailure;
                message << FailureMessage(std::current_exception());
            }
        }
        if (const int agreed = AgreeOnExit(rank, code, message.str()); agreed != ExitOk)
            return agreed;
    }
    // One seed for all ranks: the resumed part's or rank 0's clock when none
    // was given.
    std::uint64_t seed = 0;
    if (options.Seed) {
        seed = *options.Seed;
    } else if (printer) {
        seed = lead.Done ? lead.Done->Plan.Seed : ClockSeed();
    }
    MPI_Bcast(&seed, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    const TExperimentPlan plan = PlanOf(options, seed);
    if (const int agreed = AgreeOnPlan(rank, plan); agreed != ExitOk)
        return agreed;
    // Rank 0's outputs, opened before any run, so that a bad path costs
    // nothing and leaves nothing half-done.
    std::optional<TCheckpoint> checkpoint;
    std::ofstream perRunFile;
    std::optional<TPerRunCsv> perRun;
    std::optional<TTraceFile> trace;
    {
        int code = ExitOk;
        std::ostringstream message;
        if (printer) {
            try {
                code = OpenLeadOutputs(options, plan, lead, checkpoint, perRunFile, perRun, trace, message);
            } catch (...) {
                code = ExitFailure;
                message << FailureMessage(std::current_exception());
            }
        }
        if (const int agreed = AgreeOnExit(rank, code, message.str()); agreed != ExitOk)
            return agreed;
    }
    if (printer) {
        if (!options.Seed && !options.ResumePath)
            std::cerr << ClockSeedNote(Program, seed);
        // A search for staffing warns of the staffing it chose, if need be.
        if (!options.Staffing) {
            WarnIfNoSteadyState(Program, std::cerr, plan.Parameters);
            for (const TModelParameters& point : plan.SweepPoints)
                WarnIfNoSteadyState(Program, std::cerr, point);
            if (plan.Network)
                WarnIfNoSteadyState(Program, std::cerr, *plan.Network);
        }
    }

    // One watch for the whole job, so that a signal between two stages stops
    // the next one rather than ending the rank.
    std::optional<TInterruptWatch> interrupts;
    // Whether the ranks send rank 0 their chunks is rank 0's to say: a rank
    // given other outputs than rank 0 would wait for chunks never sent.
    std::array<int, 2> sends{options.CheckpointPath ? 1 : 0, options.PerRunPath ? 1 : 0};
    MPI_Bcast(sends.data(), 2, MPI_INT, 0, MPI_COMM_WORLD);
    TStageContext context{rank,
                          options.Jobs ? *options.Jobs : tbb::info::default_concurrency(),
                          nullptr,
                          {},
                          sends[0] != 0,
                          sends[1] != 0,
                          printer ? &lead : nullptr};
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
    return printer ? LeadStages(context, plan, options, start) : FollowStages(context, plan, options.Staffing);
}

} // namespace mm1sim
