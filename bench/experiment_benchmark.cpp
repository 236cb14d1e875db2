#include <atomic>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/lindley.hpp"
#include "bench/naive_lindley.hpp"
#include "experiment/seeded_experiment.hpp"
#include "network/feed_forward_run.hpp"
#include "network/network_model.hpp"
#include "network/network_system.hpp"
#include "sim/law.hpp"
#include "sim/law_option.hpp"
#include "sim/law_sampler.hpp"
#include "sim/queue_system.hpp"

using namespace mm1sim;

namespace {

constexpr std::uint64_t Seed = 1;
constexpr std::uint64_t Runs = 10'000;
const std::atomic<bool> Never{false};

// This thread's CPU time in seconds, which other tenants disturb less than
// the wall clock.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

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

// Each law of the family at one server, as the service law (exponential
// gaps) and as the gap law (exponential service), against M/M/1, through the
// experiment as mm1sim-cli runs it (grid recorded): each iteration times 200
// runs of M/M/1 and 200 of the law in turn on this thread's CPU clock.
// Counters: seconds per client of each (two events a client, a client in
// and a client out) and the law's ratio to M/M/1.
struct TLawCase {
    const char* Name;
    bool Gaps;
    const char* Law;
};
constexpr TLawCase LawCases[] = {
    {"service deterministic", false, "deterministic"},
    {"service erlang:4", false, "erlang:4"},
    {"service gamma:0.5", false, "gamma:0.5"},
    {"service lognormal:1", false, "lognormal:1"},
    {"service uniform:0.2", false, "uniform:0.2"},
    {"service hyperexponential:2", false, "hyperexponential:2"},
    {"service empirical", false, nullptr},
    {"gaps deterministic", true, "deterministic"},
    {"gaps erlang:4", true, "erlang:4"},
    {"gaps gamma:0.5", true, "gamma:0.5"},
    {"gaps lognormal:1", true, "lognormal:1"},
    {"gaps uniform:0.2", true, "uniform:0.2"},
    {"gaps hyperexponential:2", true, "hyperexponential:2"},
    {"gaps empirical", true, nullptr},
};

void BM_LawAgainstExponential(benchmark::State& state)
{
    const TLawCase& c = LawCases[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.Name);
    TModelParameters law;
    TLaw& shape = c.Gaps ? law.Interarrival : law.Service;
    const double mean = c.Gaps ? law.MeanInterarrival : law.MeanService;
    // An empirical law of five values with the law's mean.
    shape = c.Law != nullptr ? ReadLaw(c.Law)
                             : EmpiricalLaw({mean / 3, 2 * mean / 3, mean, 4 * mean / 3, 5 * mean / 3}, "bench");
    const TModelParameters models[] = {TModelParameters{}, law};
    double seconds[2] = {}, clients[2] = {};
    std::uint64_t run = 0;
    for (auto _ : state) {
        for (std::size_t m = 0; m < 2; ++m) {
            TExperimentPlan plan(models[m], Seed, run, 200);
            plan.Grid = true;
            const double start = CpuSeconds();
            const TPartialResult result = RunSeededExperiment(plan);
            seconds[m] += CpuSeconds() - start;
            clients[m] += static_cast<double>(result.Events) / 2;
            benchmark::DoNotOptimize(result);
        }
        run += 200;
    }
    state.counters["M/M/1 s/client"] = seconds[0] / clients[0];
    state.counters["law s/client"] = seconds[1] / clients[1];
    state.counters["ratio"] = (seconds[1] / clients[1]) / (seconds[0] / clients[0]);
}
BENCHMARK(BM_LawAgainstExponential)->DenseRange(0, std::size(LawCases) - 1)->Unit(benchmark::kMillisecond);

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

// The five-station tandem line of examples/tandem.yaml: one client every 10
// minutes (Erlang 2) through cutting, drilling, welding, painting (two
// servers) and inspection.
TNetworkModel TandemLine()
{
    const auto station = [](const char* name, std::int64_t servers, TLawKind kind, double parameter, double mean) {
        TStation s;
        s.Name = name;
        s.Servers = servers;
        s.Service.Kind = kind;
        s.Service.Parameter = parameter;
        s.MeanService = mean;
        return s;
    };
    TNetworkModel model;
    model.Stations = {station("cutting", 1, TLawKind::Deterministic, 0, 6),
                      station("drilling", 1, TLawKind::Erlang, 4, 7),
                      station("welding", 1, TLawKind::Exponential, 0, 9),
                      station("painting", 2, TLawKind::Gamma, 0.5, 14),
                      station("inspection", 1, TLawKind::Uniform, 0.2, 5)};
    TSource source;
    source.Interarrival.Kind = TLawKind::Erlang;
    source.Interarrival.Parameter = 2;
    source.MeanInterarrival = 10;
    model.Sources = {source};
    model.Routing.assign(5, std::vector<double>(5, 0.0));
    for (std::size_t i = 0; i + 1 < 5; ++i)
        model.Routing[i][i + 1] = 1;
    return model;
}

// An event of the tandem line against one of M/M/1 (the designed model):
// each iteration times 200 M/M/1 runs, 10 tandem runs on the engine, the
// same 10 by stations (RunFeedForward, the path the program takes for the
// tandem) and the tandem's draws alone (every gap and service time of 10
// runs' worth of clients, without the events), one after the other on this
// thread's CPU clock, so that a busy machine slows them all alike. Counters:
// seconds per event of each (the draws per tandem event) and the ratio of
// the tandem's, on the engine and by stations, to M/M/1's.
void BM_TandemAgainstSingle(benchmark::State& state)
{
    const TNetworkModel tandem = TandemLine();
    std::uint64_t run = 0, singleEvents = 0, tandemEvents = 0, stationsEvents = 0, drawEvents = 0;
    double singleSeconds = 0, tandemSeconds = 0, stationsSeconds = 0, drawSeconds = 0, sink = 0;
    for (auto _ : state) {
        double start = CpuSeconds();
        for (int k = 0; k < 200; ++k) {
            TRunEngines engines = RunEngines(Seed, run + static_cast<std::uint64_t>(k));
            TQueueSystem system(TModelParameters{}, engines.Arrivals, engines.Services);
            system.Run(Never);
            singleEvents += static_cast<std::uint64_t>(system.EventCount());
            benchmark::DoNotOptimize(system.Measures());
        }
        double end = CpuSeconds();
        singleSeconds += end - start;
        start = end;
        std::uint64_t clients = 0;
        for (int k = 0; k < 10; ++k) {
            TNetworkEngines engines = NetworkEngines(tandem, Seed, run + static_cast<std::uint64_t>(k));
            TNetworkSystem system(tandem, engines);
            system.Run(Never);
            tandemEvents += static_cast<std::uint64_t>(system.EventCount());
            clients += static_cast<std::uint64_t>(system.Measures().Entered);
            benchmark::DoNotOptimize(system.Measures());
        }
        end = CpuSeconds();
        tandemSeconds += end - start;
        start = end;
        for (int k = 0; k < 10; ++k) {
            TNetworkEngines engines = NetworkEngines(tandem, Seed, run + static_cast<std::uint64_t>(k));
            TNetworkMeasures measures;
            std::int64_t events = 0;
            RunFeedForward(tandem, engines, Never, measures, events);
            stationsEvents += static_cast<std::uint64_t>(events);
            benchmark::DoNotOptimize(measures);
        }
        end = CpuSeconds();
        stationsSeconds += end - start;
        start = end;
        // A client of the tandem draws its gap and its five services over
        // six events.
        for (int k = 0; k < 10; ++k) {
            TNetworkEngines engines = NetworkEngines(tandem, Seed, run + static_cast<std::uint64_t>(k));
            TLawSampler gap(tandem.Sources[0].Interarrival, tandem.Sources[0].MeanInterarrival);
            std::vector<TLawSampler> services;
            for (const TStation& station : tandem.Stations)
                services.emplace_back(station.Service, station.MeanService);
            for (std::uint64_t c = 0; c < clients / 10; ++c) {
                sink += gap(engines.Arrivals[0]);
                for (std::size_t i = 0; i < services.size(); ++i)
                    sink += services[i](engines.Services[i]);
            }
        }
        drawEvents += 6 * (clients / 10) * 10;
        drawSeconds += CpuSeconds() - start;
        run += 200;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["M/M/1 s/event"] = singleSeconds / static_cast<double>(singleEvents);
    state.counters["tandem s/event"] = tandemSeconds / static_cast<double>(tandemEvents);
    state.counters["draws s/event"] = drawSeconds / static_cast<double>(drawEvents);
    state.counters["ratio"] = (tandemSeconds / static_cast<double>(tandemEvents)) /
                              (singleSeconds / static_cast<double>(singleEvents));
    state.counters["by stations s/event"] = stationsSeconds / static_cast<double>(stationsEvents);
    state.counters["by stations ratio"] = (stationsSeconds / static_cast<double>(stationsEvents)) /
                                          (singleSeconds / static_cast<double>(singleEvents));
}
BENCHMARK(BM_TandemAgainstSingle)->Unit(benchmark::kMillisecond);

} // namespace

// One station of load 0.75 on the network's engine, as one class under
// fcfs, as two classes of different priorities (non-preemptive, then
// preemptive-resume) with the same arrivals split between them, and as one
// class shared under ps: each iteration times 20 runs of each, one after the
// other on this thread's CPU clock. Counters: seconds per event of each and
// each one's ratio to the single class.
void BM_ClassesAndSharing(benchmark::State& state)
{
    const auto station = [](TDiscipline discipline, TPriorityRule rule) {
        TNetworkModel m;
        TStation s;
        s.Name = "s";
        s.Discipline = discipline;
        s.PriorityRule = rule;
        m.Stations = {s};
        m.Routing = {{0.0}};
        return m;
    };
    const auto classes = [&station](TPriorityRule rule) {
        TNetworkModel m = station(TDiscipline::Fcfs, rule);
        m.Classes.resize(2);
        m.Classes[0].Name = "high";
        m.Classes[0].Priority = 1;
        m.Classes[1].Name = "low";
        m.Classes[1].Priority = 2;
        for (std::size_t c = 0; c < 2; ++c) {
            TSource source;
            source.MeanInterarrival = 120;
            source.Class = c;
            m.Sources.push_back(source);
        }
        return m;
    };
    TNetworkModel one = station(TDiscipline::Fcfs, TPriorityRule::NonPreemptive);
    one.Sources = {TSource{}};
    TNetworkModel shared = one;
    shared.Stations[0].Discipline = TDiscipline::Ps;
    const TNetworkModel models[] = {one, classes(TPriorityRule::NonPreemptive),
                                    classes(TPriorityRule::PreemptiveResume), shared};
    const char* names[] = {"one class", "two classes", "preemptive", "ps"};
    double seconds[4] = {}, events[4] = {};
    std::uint64_t run = 0;
    for (auto _ : state) {
        for (std::size_t m = 0; m < 4; ++m) {
            const double start = CpuSeconds();
            for (int k = 0; k < 20; ++k) {
                TNetworkEngines engines = NetworkEngines(models[m], Seed, run + static_cast<std::uint64_t>(k));
                TNetworkSystem system(models[m], engines);
                system.Run(Never);
                events[m] += static_cast<double>(system.EventCount());
                benchmark::DoNotOptimize(system.Measures());
            }
            seconds[m] += CpuSeconds() - start;
        }
        run += 20;
    }
    for (std::size_t m = 0; m < 4; ++m) {
        state.counters[std::string(names[m]) + " s/event"] = seconds[m] / events[m];
        if (m > 0)
            state.counters[std::string(names[m]) + " ratio"] = (seconds[m] / events[m]) / (seconds[0] / events[0]);
    }
}
BENCHMARK(BM_ClassesAndSharing)->Unit(benchmark::kMillisecond);
