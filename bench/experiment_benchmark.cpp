#include <cstdint>

#include <benchmark/benchmark.h>

#include "experiment/experiment.hpp"
#include "bench/lindley.hpp"
#include "sim/model.hpp"

using namespace mm1sim;

namespace {

constexpr int Runs = 100;

// Counts the events the simulation handles without changing what it does.
void ReportEvents(benchmark::State& state, std::int64_t events)
{
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
    state.counters["events/iter"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}

void BM_OneRun(benchmark::State& state)
{
    std::int64_t events = 0;
    for (auto _ : state) {
        TModel model;
        model.Run();
        events += model.EventCount();
        benchmark::DoNotOptimize(model.AverageWait());
    }
    ReportEvents(state, events);
}
BENCHMARK(BM_OneRun);

void BM_RunExperiment100(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RunExperiment(Runs));
    // Events per experiment are measured once outside the timing: about two per
    // client over 100 runs.
    std::int64_t events = 0;
    for (int i = 0; i < Runs; ++i) {
        TModel model;
        model.Run();
        events += model.EventCount();
    }
    ReportEvents(state, events * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_RunExperiment100)->Unit(benchmark::kMillisecond);

// The same 100 runs and the same ten statistics by the Lindley recursion, with
// the same generator and order of draws. An arrival and a departure per client
// make its "events" comparable with the simulation's.
void BM_LindleyBaseline100(benchmark::State& state)
{
    std::int64_t events = 0;
    const auto lindleyRun = [&events] {
        std::int64_t clients = 0;
        const TRunResult r = LindleyRun(UniformSource(), clients);
        events += 2 * clients;
        return r;
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(RunExperiment(Runs, lindleyRun));
    ReportEvents(state, events);
}
BENCHMARK(BM_LindleyBaseline100)->Unit(benchmark::kMillisecond);

} // namespace
