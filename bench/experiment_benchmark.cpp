#include <atomic>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/lindley.hpp"
#include "bench/naive_lindley.hpp"
#include "experiment/seeded_experiment.hpp"
#include "sim/queue_system.hpp"

using namespace mm1sim;

namespace {

constexpr std::uint64_t Seed = 1;
constexpr std::uint64_t Runs = 10'000;
const std::atomic<bool> Never{false};

// Rates per second of runs and of the events they handled (about two per
// client; the yardstick counts the same events).
void ReportRates(benchmark::State& state, std::uint64_t runs, std::uint64_t events)
{
    state.counters["runs/s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}

void BM_OneRun(benchmark::State& state)
{
    std::uint64_t run = 0, events = 0;
    for (auto _ : state) {
        TRunEngines engines = RunEngines(Seed, run++);
        TQueueSystem system(TModelParameters{}, engines.Arrivals, engines.Services);
        system.Run(Never);
        events += static_cast<std::uint64_t>(system.EventCount());
        benchmark::DoNotOptimize(system.Measures());
    }
    ReportRates(state, run, events);
}
BENCHMARK(BM_OneRun);

// RunSeededExperiment over state.range(1) runs with state.range(0) jobs, the
// grid recorded as mm1sim-cli records it.
void BM_SeededExperiment(benchmark::State& state)
{
    TExperimentPlan plan;
    plan.Seed = Seed;
    plan.Runs = static_cast<std::uint64_t>(state.range(1));
    plan.Grid = true;
    TRunOptions options;
    options.Jobs = static_cast<int>(state.range(0));
    std::uint64_t runs = 0, events = 0;
    for (auto _ : state) {
        const TPartialResult result = RunSeededExperiment(plan, options);
        runs += plan.Runs;
        events += result.Events;
        benchmark::DoNotOptimize(result);
    }
    ReportRates(state, runs, events);
}
BENCHMARK(BM_SeededExperiment)
    ->ArgsProduct({{1, 2}, {static_cast<std::int64_t>(Runs), 100'000}})
    ->ArgNames({"jobs", "runs"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The cost of an event across the model family: 1000 runs on one thread of
// an M/M/C queue at the designed load per server (mean service 45 * C), or of
// M/M/1 with the service law given. Rates on CPU time, which a shared machine
// disturbs less than the wall clock.
void RunFamily(benchmark::State& state, const TModelParameters& parameters)
{
    TExperimentPlan plan;
    plan.Parameters = parameters;
    plan.Seed = Seed;
    plan.Runs = 1000;
    plan.Grid = true;
    std::uint64_t runs = 0, events = 0;
    for (auto _ : state) {
        const TPartialResult result = RunSeededExperiment(plan);
        runs += plan.Runs;
        events += result.Events;
        benchmark::DoNotOptimize(result);
    }
    ReportRates(state, runs, events);
    // Seconds per event, printed with an SI prefix (24n is 24 ns).
    state.counters["s/event"] = benchmark::Counter(static_cast<double>(events),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Servers(benchmark::State& state)
{
    TModelParameters p;
    p.Servers = state.range(0);
    p.MeanService = 45.0 * static_cast<double>(p.Servers);
    RunFamily(state, p);
}
BENCHMARK(BM_Servers)->Arg(1)->Arg(8)->Arg(64)->ArgName("C")->Unit(benchmark::kMillisecond);

void BM_GammaService(benchmark::State& state)
{
    TModelParameters p;
    p.Service.Kind = TLawKind::Gamma;
    p.Service.Parameter = 0.5;
    RunFamily(state, p);
}
BENCHMARK(BM_GammaService)->Unit(benchmark::kMillisecond);

// The same runs and sums by the Lindley yardstick, on one thread.
void BM_LindleyExperiment(benchmark::State& state)
{
    TExperimentPlan plan;
    plan.Seed = Seed;
    plan.Runs = Runs;
    TLindley lindley;
    std::uint64_t runs = 0, events = 0;
    for (auto _ : state) {
        const TPartialResult result = lindley.Experiment(plan);
        runs += plan.Runs;
        events += result.Events;
        benchmark::DoNotOptimize(result);
    }
    ReportRates(state, runs, events);
}
BENCHMARK(BM_LindleyExperiment)->Unit(benchmark::kMillisecond);

// The naive recursion on xoshiro256** and glibc's log, on one thread.
void BM_NaiveLindleyExperiment(benchmark::State& state)
{
    TNaiveLindley naive;
    std::uint64_t runs = 0, events = 0;
    for (auto _ : state) {
        const TNaiveLindley::TFigures figures = naive.Experiment({}, Seed, Runs);
        runs += Runs;
        events += figures.Events;
        benchmark::DoNotOptimize(figures);
    }
    ReportRates(state, runs, events);
}
BENCHMARK(BM_NaiveLindleyExperiment)->Unit(benchmark::kMillisecond);

} // namespace
