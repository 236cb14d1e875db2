#include "experiment/seeded_experiment.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <semaphore>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "network/feed_forward_run.hpp"
#include "network/network_system.hpp"
#include "sim/lindley_run.hpp"
#include "sim/queue_system.hpp"
#include "sim/run_stream.hpp"

namespace mm1sim {

namespace {

using TClock = std::chrono::steady_clock;

// Runs done between two calls of Progress and between two looks at the
// per-run callback, per worker, at most: large enough that the pause at the
// end of a chunk is small beside the chunk, small enough that rows and
// progress flow.
constexpr std::uint64_t RunsPerWorkerChunk = 256;
// When runs are slow, Progress comes after this long rather than after a
// fixed number of runs, and parallel chunks shrink to take about this long.
constexpr auto SlowRunsPace = std::chrono::milliseconds(100);

bool ComputeRun(const TExperimentPlan& plan, const TRunOptions& options, std::uint64_t run,
                const std::atomic<bool>& stop, TRunRecord& record)
{
    if (options.Run)
        return options.Run(run, stop, record);
    return RunPlanned(plan, run, stop, record);
}

void CheckPlan(const TExperimentPlan& plan, int jobs)
{
    if (plan.Runs < 1)
        throw std::invalid_argument("an experiment needs at least one run");
    if (plan.FirstRun > std::numeric_limits<std::uint64_t>::max() - plan.Runs)
        throw std::invalid_argument("the runs go past run 2^64 - 2");
    if (jobs < 1)
        throw std::invalid_argument("jobs must be at least 1, not " + std::to_string(jobs));
}

TPartialResult RunSerial(const TExperimentPlan& plan, const TRunOptions& options,
                         const std::atomic<bool>& stop)
{
    TPartialResult result = EmptyResult(plan);
    TRunRecord record;
    TClock::time_point lastProgress = TClock::now();
    // Runs come in order, so the first to fail is the lowest.
    for (std::uint64_t done = 0; done < plan.Runs; ++done) {
        // A run looks at stop only every 1024 events, and most runs are shorter.
        if (stop.load(std::memory_order_relaxed))
            throw ECancelled();
        const std::uint64_t run = plan.FirstRun + done;
        try {
            if (!ComputeRun(plan, options, run, stop, record))
                throw ECancelled();
            result.Add(record);
        } catch (const ECancelled&) {
            // Given up without being asked to stop: a failure of this run.
            if (options.Failed && !stop.load(std::memory_order_relaxed))
                options.Failed(run);
            throw;
        } catch (...) {
            if (options.Failed)
                options.Failed(run);
            throw;
        }
        if (options.PerRun)
            options.PerRun(record);
        if (options.Progress &&
            ((done + 1) % RunsPerWorkerChunk == 0 || TClock::now() - lastProgress >= SlowRunsPace)) {
            options.Progress(done + 1);
            lastProgress = TClock::now();
        }
    }
    return result;
}

// The line past which the workers of a parallel experiment must not go: runs
// from From() on are not started, and those in progress are told to stop.
// Each worker has a slot naming the run it is on and the flag that run
// watches; the slot's lock orders a new run against a lowering of the line,
// so a flag raised for a run above the line never reaches the run after it.
class TStopLine {
public:
    explicit TStopLine(std::size_t workers) : Slots(workers) {}

    // Worker `worker` is about to compute `run`: clears its flag and returns
    // whether the run is below the line. O(1).
    bool Enter(std::size_t worker, std::uint64_t run)
    {
        TSlot& slot = Slots[worker];
        {
            const std::lock_guard<std::mutex> lock(slot.Lock);
            slot.Run = run;
            slot.Stop.store(false, std::memory_order_relaxed);
        }
        return run < Line.load();
    }

    // The flag that worker `worker`'s current run watches.
    const std::atomic<bool>& Flag(std::size_t worker) const { return Slots[worker].Stop; }

    // Lower the line to `run` (never raise it) and stop the runs in progress
    // at or above it. O(workers).
    void LowerTo(std::uint64_t run)
    {
        std::uint64_t line = Line.load();
        while (run < line && !Line.compare_exchange_weak(line, run)) {
        }
        for (TSlot& slot : Slots) {
            const std::lock_guard<std::mutex> lock(slot.Lock);
            if (slot.Run >= Line.load())
                slot.Stop.store(true, std::memory_order_relaxed);
        }
    }

    // Whether `run` is at or above the line.
    bool Stopped(std::uint64_t run) const { return run >= Line.load(); }

private:
    struct TSlot {
        std::mutex Lock;
        std::uint64_t Run = 0;
        std::atomic<bool> Stop{false};
    };
    std::vector<TSlot> Slots;
    std::atomic<std::uint64_t> Line{std::numeric_limits<std::uint64_t>::max()};
};

// The failure of the lowest-numbered failing run seen so far.
class TLowestFailure {
public:
    // Keep `error` if `run` is below every failing run kept so far, and stop
    // the runs above it.
    void Record(std::uint64_t run, std::exception_ptr error, TStopLine& line)
    {
        {
            const std::lock_guard<std::mutex> lock(Mutex);
            if (!Error || run < Run) {
                Run = run;
                Error = std::move(error);
            }
        }
        line.LowerTo(run + 1);
    }

    // The failing run and its failure; null Error while no run failed. Read
    // once the workers are done.
    std::uint64_t FailedRun() const { return Run; }
    std::exception_ptr Failure() const { return Error; }

private:
    std::mutex Mutex;
    std::uint64_t Run = 0;
    std::exception_ptr Error;
};

TPartialResult RunParallel(const TExperimentPlan& plan, const TRunOptions& options)
{
    tbb::enumerable_thread_specific<TPartialResult> perWorker(EmptyResult(plan));
    // The runs handed to the workers at once; rows come at the end of each
    // chunk. Chunks start at one run per worker and double while they are
    // quick, up to RunsPerWorkerChunk runs per worker, and halve while they
    // are slow, so that slow runs still show as they finish.
    const auto jobs = static_cast<std::uint64_t>(options.Jobs);
    const std::uint64_t maxChunk = RunsPerWorkerChunk * jobs;
    std::uint64_t chunk = jobs;
    // Rows are kept for one chunk only, to hand them to PerRun in run order.
    std::vector<TRunRow> rows(options.PerRun ? static_cast<std::size_t>(std::min(maxChunk, plan.Runs)) : 0);

    // Jobs workers compute while the calling thread waits in a slot of its
    // own, watching the caller's stop flag and calling Progress. More jobs
    // than cores is allowed: lift oneTBB's limit, which is the core count,
    // for as long as this experiment runs.
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(options.Jobs) + 1);
    tbb::task_arena arena(options.Jobs + 1, 1);
    TStopLine line(static_cast<std::size_t>(options.Jobs) + 1);
    TLowestFailure failures;
    std::atomic<std::uint64_t> runsDone{0};
    // oneTBB orders each chunk's tasks after what the calling thread did
    // before and before what it does after, but inside a library that
    // ThreadSanitizer cannot see into. These two counters state the same
    // order in code it can see, at one atomic operation per task.
    std::atomic<std::uint64_t> handedOut{0}, handedBack{0};
    std::binary_semaphore chunkDone{0};
    tbb::task_group group;
    TClock::time_point lastProgress = TClock::now();
    for (std::uint64_t begin = 0; begin < plan.Runs;) {
        if (options.Stop != nullptr && options.Stop->load())
            throw ECancelled();
        const std::uint64_t end = begin + std::min(chunk, plan.Runs - begin);
        const std::uint64_t grain = std::clamp<std::uint64_t>(chunk / jobs, 1, 8);
        const TClock::time_point chunkStart = TClock::now();
        const auto body = [&](const tbb::blocked_range<std::uint64_t>& range) {
            static_cast<void>(handedOut.load(std::memory_order_acquire));
            const auto worker = static_cast<std::size_t>(tbb::this_task_arena::current_thread_index());
            TPartialResult& mine = perWorker.local();
            TRunRecord record;
            for (std::uint64_t i = range.begin(); i != range.end(); ++i) {
                const std::uint64_t run = plan.FirstRun + i;
                // The runs of a range ascend: once one is at the line, so is the rest.
                if (!line.Enter(worker, run))
                    break;
                try {
                    if (!ComputeRun(plan, options, run, line.Flag(worker), record)) {
                        // Stopped from outside, or given up on its own, which
                        // counts as a failure of this run.
                        if (!line.Stopped(run))
                            failures.Record(run, std::make_exception_ptr(ECancelled()), line);
                        break;
                    }
                    mine.Add(record);
                } catch (...) {
                    failures.Record(run, std::current_exception(), line);
                    break;
                }
                if (!rows.empty())
                    rows[static_cast<std::size_t>(i - begin)] = static_cast<const TRunRow&>(record);
                runsDone.fetch_add(1, std::memory_order_relaxed);
            }
            handedBack.fetch_add(1, std::memory_order_release);
        };
        std::exception_ptr lost;
        handedOut.fetch_add(1, std::memory_order_release);
        // Enqueued, not run from inside the arena: only an enqueued task is
        // sure to wake a worker, and a task spawned by a thread that then
        // leaves the arena can wait for one for good.
        arena.enqueue(group.defer([&] {
            try {
                tbb::parallel_for(tbb::blocked_range<std::uint64_t>(begin, end, grain), body);
            } catch (...) {
                // oneTBB itself failed (the body lets nothing out).
                lost = std::current_exception();
                line.LowerTo(0);
            }
            chunkDone.release();
        }));
        // A stop request or a failing callback stops every run at once; the
        // chunk then winds down within 1024 events of each run in progress.
        bool cancelled = false;
        std::exception_ptr callbackFailure;
        while (!chunkDone.try_acquire_for(SlowRunsPace / 4)) {
            if (!cancelled && options.Stop != nullptr && options.Stop->load()) {
                cancelled = true;
                line.LowerTo(0);
            }
            if (options.Progress && !cancelled && !callbackFailure && TClock::now() - lastProgress >= SlowRunsPace) {
                try {
                    options.Progress(runsDone.load(std::memory_order_relaxed));
                } catch (...) {
                    callbackFailure = std::current_exception();
                    line.LowerTo(0);
                }
                lastProgress = TClock::now();
            }
        }
        // The task has released the semaphore; this waits for it to return.
        arena.execute([&] { group.wait(); });
        static_cast<void>(handedBack.load(std::memory_order_acquire));
        if (callbackFailure)
            std::rethrow_exception(callbackFailure);
        if (lost)
            std::rethrow_exception(lost);
        if (cancelled)
            throw ECancelled();
        if (const std::exception_ptr failure = failures.Failure()) {
            // Every run below the failing one is done: their rows go out as
            // they would one at a time.
            for (std::uint64_t i = begin; i < failures.FailedRun() - plan.FirstRun && !rows.empty(); ++i)
                options.PerRun(rows[static_cast<std::size_t>(i - begin)]);
            if (options.Failed)
                options.Failed(failures.FailedRun());
            std::rethrow_exception(failure);
        }
        const TClock::duration took = TClock::now() - chunkStart;
        if (took < SlowRunsPace / 2)
            chunk = std::min(chunk * 2, maxChunk);
        else if (took > SlowRunsPace * 2)
            chunk = std::max(chunk / 2, jobs);
        for (std::uint64_t i = begin; i < end && !rows.empty(); ++i)
            options.PerRun(rows[static_cast<std::size_t>(i - begin)]);
        begin = end;
        if (options.Progress) {
            options.Progress(begin);
            lastProgress = TClock::now();
        }
    }

    TPartialResult result = EmptyResult(plan);
    for (const TPartialResult& w : perWorker)
        result.AddSums(w);
    return result;
}

} // namespace

void TGridSums::Add(const TStateGrid& grid) noexcept
{
    for (std::size_t j = 0; j < GridPoints; ++j) {
        const auto waiting = static_cast<TGridSums::TCount>(grid.Waiting[j]);
        const auto busy = static_cast<TGridSums::TCount>(grid.Busy[j]);
        Waiting[j] += waiting;
        WaitingSquares[j] += waiting * waiting;
        Busy[j] += busy;
        BusySquares[j] += busy * busy;
    }
}

TGridSums& TGridSums::operator+=(const TGridSums& other) noexcept
{
    for (std::size_t j = 0; j < GridPoints; ++j) {
        Waiting[j] += other.Waiting[j];
        WaitingSquares[j] += other.WaitingSquares[j];
        Busy[j] += other.Busy[j];
        BusySquares[j] += other.BusySquares[j];
    }
    return *this;
}

void TPartialResult::Add(const TRunRecord& record)
{
    // Every value is checked as TMoments::Add checks it before any sum
    // changes, so a refused record leaves them as they were.
    const auto check = [](double x) {
        if (!TMoments::Takes(x))
            throw std::invalid_argument("a run's result has no finite fourth power: " + std::to_string(x));
    };
    const auto values = [&check](const TRunResult& r) {
        std::array<double, QuantityCount> x{};
        for (std::size_t q = 0; q < QuantityCount; ++q)
            check(x[q] = QuantityValue(r, static_cast<TQuantity>(q)));
        return x;
    };
    const std::array<double, QuantityCount> first = values(record.Result);
    std::vector<std::array<double, QuantityCount>> stations;
    for (std::size_t s = 0; s < Stations.size(); ++s)
        stations.push_back(values(record.Stations.at(s)));
    if (Plan.Network)
        for (double x : record.Network)
            check(x);
    for (std::size_t p = 0; p < Others.size(); ++p) {
        for (std::size_t q = 0; q < QuantityCount; ++q) {
            const double x = QuantityValue(record.Others[p].Result, static_cast<TQuantity>(q));
            check(x);
            check(x - first[q]);
        }
        for (std::size_t s = 0; s < Others[p].Stations.size(); ++s)
            for (std::size_t q = 0; q < QuantityCount; ++q) {
                const double x = QuantityValue(record.Others[p].Stations.at(s), static_cast<TQuantity>(q));
                check(x);
                check(x - stations[s][q]);
            }
        if (Plan.Network)
            for (std::size_t q = 0; q < NetworkQuantityCount; ++q) {
                check(record.Others[p].Network[q]);
                check(record.Others[p].Network[q] - record.Network[q]);
            }
    }
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        Moments[q].Add(first[q]);
        Bins[q].Add(first[q]);
    }
    for (std::size_t s = 0; s < Stations.size(); ++s)
        Stations[s].Add(stations[s]);
    if (Plan.Network)
        Network.Add(record.Network);
    for (std::size_t p = 0; p < Others.size(); ++p) {
        TPointSums& point = Others[p];
        for (std::size_t q = 0; q < QuantityCount; ++q) {
            const double x = QuantityValue(record.Others[p].Result, static_cast<TQuantity>(q));
            point.Moments[q].Add(x);
            point.Bins[q].Add(x);
            point.Differences[q].Add(x - first[q]);
        }
        for (std::size_t s = 0; s < point.Stations.size(); ++s) {
            const std::array<double, QuantityCount> x = values(record.Others[p].Stations[s]);
            point.Stations[s].Sums.Add(x);
            for (std::size_t q = 0; q < QuantityCount; ++q)
                point.Stations[s].Differences[q].Add(x[q] - stations[s][q]);
        }
        if (Plan.Network) {
            point.Network.Add(record.Others[p].Network);
            for (std::size_t q = 0; q < NetworkQuantityCount; ++q)
                point.NetworkDifferences[q].Add(record.Others[p].Network[q] - record.Network[q]);
        }
        point.Events += static_cast<std::uint64_t>(record.Others[p].Events);
    }
    Events += static_cast<std::uint64_t>(record.Events);
    if (Plan.Grid) {
        Grid.Add(record.Grid);
        for (std::size_t s = 0; s < StationGrids.size(); ++s)
            StationGrids[s].Add(record.StationGrids.at(s));
    }
}

void TPartialResult::AddSums(const TPartialResult& other)
{
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        Moments[q] += other.Moments[q];
        Bins[q] += other.Bins[q];
    }
    for (std::size_t s = 0; s < Stations.size(); ++s)
        Stations[s] += other.Stations[s];
    Network += other.Network;
    Events += other.Events;
    for (std::size_t p = 0; p < Others.size(); ++p) {
        for (std::size_t q = 0; q < QuantityCount; ++q) {
            Others[p].Moments[q] += other.Others[p].Moments[q];
            Others[p].Bins[q] += other.Others[p].Bins[q];
            Others[p].Differences[q] += other.Others[p].Differences[q];
        }
        for (std::size_t s = 0; s < Others[p].Stations.size(); ++s) {
            Others[p].Stations[s].Sums += other.Others[p].Stations[s].Sums;
            for (std::size_t q = 0; q < QuantityCount; ++q)
                Others[p].Stations[s].Differences[q] += other.Others[p].Stations[s].Differences[q];
        }
        Others[p].Network += other.Others[p].Network;
        for (std::size_t q = 0; q < NetworkQuantityCount; ++q)
            Others[p].NetworkDifferences[q] += other.Others[p].NetworkDifferences[q];
        Others[p].Events += other.Others[p].Events;
    }
    Grid += other.Grid;
    for (std::size_t s = 0; s < StationGrids.size(); ++s)
        StationGrids[s] += other.StationGrids[s];
}

std::string SweepPointName(const TExperimentPlan& plan, std::size_t point)
{
    std::string name = plan.SweepOption.substr(2) + '=' + plan.SweepValues[point];
    if (!plan.SweepOption2.empty())
        name += ',' + plan.SweepOption2.substr(2) + '=' + plan.SweepValues2[point];
    return name;
}

TPartialResult EmptyResult(const TExperimentPlan& plan)
{
    TPartialResult result;
    result.Plan = plan;
    result.Others.resize(plan.SweepPoints.size());
    if (plan.Network) {
        result.Stations.resize(plan.Network->MeasuredBlocks() - 1);
        for (TPointSums& point : result.Others)
            point.Stations.resize(plan.Network->MeasuredBlocks() - 1);
        if (plan.Grid)
            result.StationGrids.resize(plan.Network->Stations.size() - 1);
    }
    return result;
}

ECancelled::ECancelled() : Exception("Interrupted") {}

namespace {

// A station's results from what it measured over a window of `horizon`,
// its servers on duty for `staffTime` there (summed over the servers).
void StationResult(const TRunMeasures& m, double horizon, double staffTime, TRunResult& r)
{
    r.Served = m.Served;
    r.AverageWait = m.Served > 0 ? m.TotalWait / static_cast<double>(m.Served) : 0.0;
    r.MaxWait = m.MaxWait;
    r.AverageQueueLength = m.WindowWait / horizon;
    r.MaxQueue = m.MaxQueue;
    r.Utilisation = m.BusyTime / staffTime;
    r.Lost = m.Lost;
    r.PeakQueue = m.PeakQueue;
    r.TimeInSystem = m.Departed > 0 ? m.TotalTimeInSystem / static_cast<double>(m.Departed) : 0.0;
    r.Abandoned = m.Abandoned;
    r.AbandonedShare = m.Joined > 0 ? static_cast<double>(m.Abandoned) / static_cast<double>(m.Joined) : 0.0;
    r.AbandonedWait = m.Abandoned > 0 ? m.TotalAbandonedWait / static_cast<double>(m.Abandoned) : 0.0;
    r.ServedWithin = m.Reached > 0 ? static_cast<double>(m.ServedWithin) / static_cast<double>(m.Reached) : 0.0;
}

// One run of one model into `r` and `events`. A discipline other than first
// come first served, patience or a service level runs the station as a
// network of one on the network's engine, whose first source and station draw from the single station's two
// streams; the observer is then not told (MM1_ASSERT that none is given).
// A station the recursion reproduces (LindleyReproduces: an unlimited
// first-come-first-served line), run without an observer, runs on RunLindley, which
// measures what TQueueSystem measures, bit for bit, grid of states
// included; every other on TQueueSystem.
bool RunModel(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t run,
              const std::atomic<bool>& stop, TRunResult& r, std::int64_t& events, TModelObserver* observer,
              TStateGrid* grid)
{
    if (parameters.NeedsNetworkEngine()) [[unlikely]] {
        MM1_ASSERT(observer == nullptr);
        const TNetworkModel network = SingleStation(parameters);
        TNetworkEngines engines = NetworkEngines(network, seed, run);
        TStateGrid* const grids[] = {grid};
        TNetworkSystem system(network, engines, std::span<TStateGrid* const>(grids, grid != nullptr ? 1 : 0));
        if (!system.Run(stop))
            return false;
        StationResult(system.Measures().Stations.front(), parameters.Horizon,
                      static_cast<double>(parameters.Servers) * parameters.Horizon, r);
        events = system.EventCount();
        return true;
    }
    TRunEngines engines = RunEngines(seed, run);
    if (observer == nullptr && LindleyReproduces(parameters)) {
        TRunMeasures m;
        if (!RunLindley(parameters, engines.Arrivals, engines.Services, stop, m, events, grid))
            return false;
        StationResult(m, parameters.Horizon, static_cast<double>(parameters.Servers) * parameters.Horizon, r);
        return true;
    }
    TQueueSystem system(parameters, engines.Arrivals, engines.Services, observer, grid);
    if (!system.Run(stop))
        return false;
    StationResult(system.Measures(), parameters.Horizon, static_cast<double>(parameters.Servers) * parameters.Horizon,
                  r);
    events = system.EventCount();
    return true;
}

} // namespace

bool RunSeeded(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t run,
               const std::atomic<bool>& stop, TRunRecord& record, TModelObserver* observer)
{
    record.Run = run;
    record.Others.clear();
    return RunModel(parameters, seed, run, stop, record.Result, record.Events, observer, nullptr);
}

namespace {

// Run `run` of the network into `point`: its first station's results in
// Result, the others' in Stations; and each station's grid into `gridded`'s
// Grid and StationGrids, if given.
bool RunNetwork(const TNetworkModel& network, std::uint64_t seed, std::uint64_t run, const std::atomic<bool>& stop,
                TPointRun& record, TRunRecord* gridded = nullptr)
{
    TNetworkEngines engines = NetworkEngines(network, seed, run);
    std::vector<TStateGrid*> grids;
    if (gridded != nullptr) {
        gridded->StationGrids.resize(network.Stations.size() - 1);
        grids.push_back(&gridded->Grid);
        for (TStateGrid& grid : gridded->StationGrids)
            grids.push_back(&grid);
    }
    // A feed-forward network the recursion reproduces runs station by
    // station, with the engine's measures, events and grids, bit for bit.
    TNetworkMeasures byStations;
    std::int64_t events = 0;
    std::optional<TNetworkSystem> system;
    if (FeedForwardReproduces(network) && FeedForwardFits(network)) {
        if (!RunFeedForward(network, engines, stop, byStations, events, grids))
            return false;
    } else {
        system.emplace(network, engines, grids);
        if (!system->Run(stop))
            return false;
        events = system->EventCount();
    }
    const TNetworkMeasures& m = system ? system->Measures() : byStations;
    const std::size_t n = network.Stations.size();
    record.Stations.resize(network.MeasuredBlocks() - 1);
    for (std::size_t s = 0; s < n; ++s) {
        // A delay station's utilisation is its mean number of busy servers.
        const TStation& station = network.Stations[s];
        // Servers on a schedule are on duty for the time the run measured.
        const double servers = station.Delay() ? 1.0 : static_cast<double>(station.Servers);
        const double staffTime =
            station.ServersSchedule.Empty() ? servers * network.Horizon : m.Stations[s].StaffTime;
        StationResult(m.Stations[s], network.Horizon, staffTime, s == 0 ? record.Result : record.Stations[s - 1]);
        // Each class's share of the station, after all the stations.
        const std::size_t k = m.Classes.size() / n;
        for (std::size_t c = 0; c < k; ++c)
            StationResult(m.Classes[s * k + c], network.Horizon, staffTime, record.Stations[n - 1 + s * k + c]);
    }
    record.Network = NetworkValues(m, network.Horizon);
    record.Routes = m.Routes;
    record.Events = events;
    return true;
}

} // namespace

bool RunPlanned(const TExperimentPlan& plan, std::uint64_t run, const std::atomic<bool>& stop, TRunRecord& record)
{
    record.Run = run;
    if (plan.Network) {
        // Every point on the same streams, as a single station's sweep.
        TPointRun first;
        first.Stations = std::move(record.Stations);
        if (!RunNetwork(*plan.Network, plan.Seed, run, stop, first, plan.Grid ? &record : nullptr))
            return false;
        record.Result = first.Result;
        record.Events = first.Events;
        record.Stations = std::move(first.Stations);
        record.Network = first.Network;
        record.Routes = std::move(first.Routes);
        record.Others.resize(plan.NetworkSweepPoints.size());
        for (std::size_t p = 0; p < plan.NetworkSweepPoints.size(); ++p)
            if (!RunNetwork(plan.NetworkSweepPoints[p], plan.Seed, run, stop, record.Others[p]))
                return false;
        return true;
    }
    if (!RunModel(plan.Parameters, plan.Seed, run, stop, record.Result, record.Events, nullptr,
                  plan.Grid ? &record.Grid : nullptr))
        return false;
    record.Others.resize(plan.SweepPoints.size());
    for (std::size_t p = 0; p < plan.SweepPoints.size(); ++p)
        if (!RunModel(plan.SweepPoints[p], plan.Seed, run, stop, record.Others[p].Result, record.Others[p].Events,
                      nullptr, nullptr))
            return false;
    return true;
}

TPartialResult RunSeededExperiment(const TExperimentPlan& plan, const TRunOptions& options)
{
    CheckPlan(plan, options.Jobs);
    if (options.Jobs > 1)
        return RunParallel(plan, options);
    const std::atomic<bool> never{false};
    return RunSerial(plan, options, options.Stop != nullptr ? *options.Stop : never);
}

void CheckJoinable(const TPartialResult& a, const TPartialResult& b)
{
    if (!(a.Plan.Parameters == b.Plan.Parameters) || a.Plan.Network != b.Plan.Network || a.Plan.SweepOption != b.Plan.SweepOption ||
        a.Plan.SweepValues != b.Plan.SweepValues || a.Plan.SweepOption2 != b.Plan.SweepOption2 ||
        a.Plan.SweepValues2 != b.Plan.SweepValues2 || a.Plan.SweepPoints != b.Plan.SweepPoints ||
        a.Plan.NetworkSweepPoints != b.Plan.NetworkSweepPoints)
        throw std::invalid_argument("the parts simulate different models");
    if (a.Plan.Grid != b.Plan.Grid)
        throw std::invalid_argument("one part has the grid of states and the other not");
    if (a.Plan.Seed != b.Plan.Seed)
        throw std::invalid_argument("the parts come from different seeds");
    const TExperimentPlan& lo = a.Plan.FirstRun <= b.Plan.FirstRun ? a.Plan : b.Plan;
    const TExperimentPlan& hi = a.Plan.FirstRun <= b.Plan.FirstRun ? b.Plan : a.Plan;
    const std::uint64_t loEnd = lo.FirstRun + lo.Runs;
    if (hi.FirstRun < loEnd)
        throw std::invalid_argument("the parts overlap: runs " + std::to_string(hi.FirstRun) + " to " +
                                    std::to_string(std::min(loEnd, hi.FirstRun + hi.Runs) - 1) +
                                    " are in both");
    if (hi.FirstRun > loEnd)
        throw std::invalid_argument("runs " + std::to_string(loEnd) + " to " +
                                    std::to_string(hi.FirstRun - 1) + " are missing");
    // Parts read from edited files may claim any counts; their union must
    // still fit the counters, or merging would wrap them.
    constexpr std::uint64_t countMax = std::numeric_limits<std::int64_t>::max();
    if (b.Plan.Runs > countMax || a.Plan.Runs > countMax - b.Plan.Runs)
        throw std::invalid_argument("the parts hold more runs together than a count can hold");
    if (a.Events > std::numeric_limits<std::uint64_t>::max() - b.Events)
        throw std::invalid_argument("the parts hold more events together than a count can hold");
}

TPartialResult Join(const TPartialResult& a, const TPartialResult& b)
{
    CheckJoinable(a, b);
    TPartialResult r = a;
    r.Plan.FirstRun = std::min(a.Plan.FirstRun, b.Plan.FirstRun);
    r.Plan.Runs = a.Plan.Runs + b.Plan.Runs;
    r.AddSums(b);
    return r;
}

} // namespace mm1sim
