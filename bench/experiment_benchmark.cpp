#include <atomic>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/lindley.hpp"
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

// RunSeededExperiment over Runs runs with state.range(0) jobs.
void BM_SeededExperiment(benchmark::State& state)
{
    const TExperimentPlan plan{{}, Seed, 0, Runs};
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
BENCHMARK(BM_SeededExperiment)->Arg(1)->Arg(2)->ArgName("jobs")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same runs and sums by the Lindley yardstick, on one thread.
void BM_LindleyExperiment(benchmark::State& state)
{
    const TExperimentPlan plan{{}, Seed, 0, Runs};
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
BENCHMARK(BM_LindleyExperiment)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
