#include "experiment/seeded_experiment.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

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
    for (std::uint64_t done = 0; done < plan.Runs; ++done) {
        // A run looks at stop only every 1024 events, and most runs are shorter.
        if (stop.load(std::memory_order_relaxed) || !ComputeRun(plan, options, plan.FirstRun + done, stop, record))
            throw ECancelled();
        result.Add(record);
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

TPartialResult RunParallel(const TExperimentPlan& plan, const TRunOptions& options,
                           std::atomic<bool>& stop)
{
    tbb::enumerable_thread_specific<TPartialResult> perWorker(EmptyResult(plan));
    // The runs handed to the workers at once; rows and progress come at the
    // end of each chunk. Chunks start at one run per worker and double while
    // they are quick, up to RunsPerWorkerChunk runs per worker, and halve
    // while they are slow, so that slow runs still show as they finish.
    const auto jobs = static_cast<std::uint64_t>(options.Jobs);
    const std::uint64_t maxChunk = RunsPerWorkerChunk * jobs;
    std::uint64_t chunk = jobs;
    // Rows are kept for one chunk only, to hand them to PerRun in run order.
    std::vector<TRunRecord> rows(options.PerRun ? static_cast<std::size_t>(std::min(maxChunk, plan.Runs)) : 0);

    // More jobs than cores is allowed: lift oneTBB's limit, which is the
    // core count, for as long as this experiment runs.
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(options.Jobs));
    tbb::task_arena arena(options.Jobs);
    // oneTBB orders each chunk's tasks after what the calling thread did
    // before and before what it does after, but inside a library that
    // ThreadSanitizer cannot see into. These two counters state the same
    // order in code it can see, at one atomic operation per task.
    std::atomic<std::uint64_t> handedOut{0}, handedBack{0};
    // The first failure is kept here rather than left to oneTBB, which passes
    // on whichever exception reaches it first: once a failing run sets stop,
    // the other workers end their runs as if interrupted, and that must not
    // stand in for the failure.
    std::mutex failureMutex;
    std::exception_ptr failure;
    for (std::uint64_t begin = 0; begin < plan.Runs;) {
        const std::uint64_t end = begin + std::min(chunk, plan.Runs - begin);
        const std::uint64_t grain = std::clamp<std::uint64_t>(chunk / jobs, 1, 8);
        const TClock::time_point chunkStart = TClock::now();
        handedOut.fetch_add(1, std::memory_order_release);
        arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<std::uint64_t>(begin, end, grain),
                              [&](const tbb::blocked_range<std::uint64_t>& range) {
                                  static_cast<void>(handedOut.load(std::memory_order_acquire));
                                  TPartialResult& mine = perWorker.local();
                                  TRunRecord record;
                                  try {
                                      for (std::uint64_t i = range.begin(); i != range.end(); ++i) {
                                          if (stop.load(std::memory_order_relaxed))
                                              break;
                                          // A run that gives up without a stop request
                                          // (a hook may) cancels the experiment, as serially.
                                          if (!ComputeRun(plan, options, plan.FirstRun + i, stop, record)) {
                                              stop.store(true);
                                              break;
                                          }
                                          mine.Add(record);
                                          if (!rows.empty())
                                              rows[static_cast<std::size_t>(i - begin)] = record;
                                      }
                                  } catch (...) {
                                      const std::lock_guard<std::mutex> lock(failureMutex);
                                      if (!failure)
                                          failure = std::current_exception();
                                      // The other workers are inside runs of their own;
                                      // this ends them within 1024 events.
                                      stop.store(true);
                                  }
                                  handedBack.fetch_add(1, std::memory_order_release);
                              });
        });
        static_cast<void>(handedBack.load(std::memory_order_acquire));
        if (failure)
            std::rethrow_exception(failure);
        if (stop.load())
            throw ECancelled();
        const TClock::duration took = TClock::now() - chunkStart;
        if (took < SlowRunsPace / 2)
            chunk = std::min(chunk * 2, maxChunk);
        else if (took > SlowRunsPace * 2)
            chunk = std::max(chunk / 2, jobs);
        for (std::uint64_t i = begin; i < end && !rows.empty(); ++i)
            options.PerRun(rows[static_cast<std::size_t>(i - begin)]);
        begin = end;
        if (options.Progress)
            options.Progress(begin);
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
        const auto waiting = static_cast<unsigned __int128>(grid.Waiting[j]);
        const auto busy = static_cast<unsigned __int128>(grid.Busy[j]);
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
    // Every value is checked as TMoments::Add checks it (x² squared must be
    // finite) before any sum changes, so a refused record leaves them as they
    // were.
    const auto check = [](double x) {
        const double square = x * x;
        if (!std::isfinite(square * square))
            throw std::invalid_argument("a run's result has no finite fourth power: " + std::to_string(x));
    };
    std::array<double, QuantityCount> first{};
    for (std::size_t q = 0; q < QuantityCount; ++q)
        check(first[q] = QuantityValue(record.Result, static_cast<TQuantity>(q)));
    for (std::size_t p = 0; p < Others.size(); ++p)
        for (std::size_t q = 0; q < QuantityCount; ++q) {
            const double x = QuantityValue(record.Others[p].Result, static_cast<TQuantity>(q));
            check(x);
            check(x - first[q]);
        }
    for (std::size_t q = 0; q < QuantityCount; ++q)
        Moments[q].Add(first[q]);
    for (std::size_t p = 0; p < Others.size(); ++p) {
        TPointSums& point = Others[p];
        for (std::size_t q = 0; q < QuantityCount; ++q) {
            const double x = QuantityValue(record.Others[p].Result, static_cast<TQuantity>(q));
            point.Moments[q].Add(x);
            point.Differences[q].Add(x - first[q]);
        }
        point.Events += static_cast<std::uint64_t>(record.Others[p].Events);
    }
    Events += static_cast<std::uint64_t>(record.Events);
    if (Plan.Grid)
        Grid.Add(record.Grid);
}

void TPartialResult::AddSums(const TPartialResult& other)
{
    for (std::size_t q = 0; q < QuantityCount; ++q)
        Moments[q] += other.Moments[q];
    Events += other.Events;
    for (std::size_t p = 0; p < Others.size(); ++p) {
        for (std::size_t q = 0; q < QuantityCount; ++q) {
            Others[p].Moments[q] += other.Others[p].Moments[q];
            Others[p].Differences[q] += other.Others[p].Differences[q];
        }
        Others[p].Events += other.Others[p].Events;
    }
    Grid += other.Grid;
}

TPartialResult EmptyResult(const TExperimentPlan& plan)
{
    TPartialResult result;
    result.Plan = plan;
    result.Others.resize(plan.SweepPoints.size());
    return result;
}

ECancelled::ECancelled() : Exception("Interrupted") {}

namespace {

// One run of one model into `r` and `events`.
bool RunModel(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t run,
              const std::atomic<bool>& stop, TRunResult& r, std::int64_t& events, TModelObserver* observer,
              TStateGrid* grid)
{
    TRunEngines engines = RunEngines(seed, run);
    TQueueSystem system(parameters, engines.Arrivals, engines.Services, observer, grid);
    if (!system.Run(stop))
        return false;
    const TRunMeasures& m = system.Measures();
    r.Served = m.Served;
    r.AverageWait = m.Served > 0 ? m.TotalWait / static_cast<double>(m.Served) : 0.0;
    r.MaxWait = m.MaxWait;
    r.AverageQueueLength = m.WindowWait / parameters.Horizon;
    r.MaxQueue = m.MaxQueue;
    r.Utilisation = m.BusyTime / (static_cast<double>(parameters.Servers) * parameters.Horizon);
    r.Lost = m.Lost;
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

bool RunPlanned(const TExperimentPlan& plan, std::uint64_t run, const std::atomic<bool>& stop, TRunRecord& record)
{
    record.Run = run;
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
    std::atomic<bool> ownStop{false};
    std::atomic<bool>& stop = options.Stop != nullptr ? *options.Stop : ownStop;
    try {
        if (options.Jobs == 1)
            return RunSerial(plan, options, stop);
        return RunParallel(plan, options, stop);
    } catch (...) {
        // A failing callback ends the experiment as a failing run does.
        stop.store(true);
        throw;
    }
}

void CheckJoinable(const TPartialResult& a, const TPartialResult& b)
{
    if (!(a.Plan.Parameters == b.Plan.Parameters) || a.Plan.SweepOption != b.Plan.SweepOption ||
        a.Plan.SweepValues != b.Plan.SweepValues || a.Plan.SweepPoints != b.Plan.SweepPoints)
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
