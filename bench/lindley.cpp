/*
 * Simulates a single-server queue with just two candidate times, the next arrival and the current
 * departure, in place of an event list. Run takes the earlier one, moves the clock to it and keeps
 * waiting clients in Line, whose storage passes from run to run, so one object must not be used by
 * two threads at once. Experiment adds up Run's records over a plan, while DrawsOnly repeats just
 * the random draws.
 */
#include "bench/lindley.hpp"

#include <algorithm>

#include "sim/law_sampler.hpp"
#include "sim/run_stream.hpp"

namespace mm1sim {

TRunRecord TLindley::Run(const TModelParameters& p, std::uint64_t seed, std::uint64_t run)
{
    TRunEngines engines = RunEngines(seed, run);
    TLawSampler gap(p.Interarrival, p.MeanInterarrival);
    TLawSampler service(p.Service, p.MeanService);

    Line.clear();
    std::size_t head = 0;
    double now = 0;
    double arrival = 0;
    double departure = 0;
    bool busy = false;
    TRunRecord r;
    r.Run = run;
    double totalWait = 0;
    double busyTime = 0;
    std::int64_t departed = 0;
    double totalTimeInSystem = 0;

    const auto startService = [&](double arrivedAt, double serviceTime) {
        ++r.Result.Served;
        // The client starting service has already left the line, so this counts those still behind
        // it.
        const auto waiting = static_cast<std::int64_t>(Line.size() - head);
        if (waiting > r.Result.MaxQueue)
            r.Result.MaxQueue = waiting;
        const double wait = now - arrivedAt;
        if (wait > r.Result.MaxWait)
            r.Result.MaxWait = wait;
        totalWait += wait;
        departure = now + serviceTime;
        // The departure time is known at the start, so it is counted here: with a horizon of 100,
        // a start at 95 with service 8 ends at 103 and is left out.
        if (departure <= p.Horizon) {
            ++departed;
            totalTimeInSystem += wait + serviceTime;
        }
        busy = true;
    };
    // The model adds busy time event by event; the same pieces in the same
    // order give the same sum.
    const auto advance = [&](double to) {
        const double until = std::min(to, p.Horizon);
        if (busy && until > now)
            busyTime += until - now;
        now = to;
    };

    // The first event past the horizon is still handled in full, so Served and the waits can
    // include a start after it.
    while (now <= p.Horizon) {
        // Of a departure and an arrival at one time, the departure goes first.
        if (busy && departure <= arrival) {
            advance(departure);
            busy = false;
            if (head != Line.size()) {
                // Copied, because the clear below would destroy the element.
                const TWaiting c = Line[head++];
                if (head == Line.size()) {
                    Line.clear();
                    head = 0;
                }
                startService(c.ArrivedAt, c.Service);
            }
        } else {
            advance(arrival);
            arrival = now + gap(engines.Arrivals);
            const double serviceTime = service(engines.Services);
            if (busy) {
                Line.push_back({now, serviceTime});
                if (now <= p.Horizon)
                    r.Result.PeakQueue = std::max(r.Result.PeakQueue, static_cast<std::int64_t>(Line.size() - head));
            } else
                startService(now, serviceTime);
        }
        ++r.Events;
    }
    r.Result.AverageWait = totalWait / static_cast<double>(r.Result.Served);
    // Waits of 3 and 7 over a horizon of 100 give 0.1.
    r.Result.AverageQueueLength = totalWait / p.Horizon;
    r.Result.Utilisation = busyTime / p.Horizon;
    r.Result.TimeInSystem = departed > 0 ? totalTimeInSystem / static_cast<double>(departed) : 0.0;
    return r;
}

TPartialResult TLindley::Experiment(const TExperimentPlan& plan)
{
    TPartialResult result = EmptyResult(plan);
    for (std::uint64_t i = 0; i < plan.Runs; ++i) {
        result.Add(Run(plan.Parameters, plan.Seed, plan.FirstRun + i));
    }
    return result;
}

double DrawsOnly(const TModelParameters& p, std::uint64_t seed, std::uint64_t firstRun, std::uint64_t runs)
{
    double total = 0;
    for (std::uint64_t run = firstRun; run < firstRun + runs; ++run) {
        TRunEngines engines = RunEngines(seed, run);
        TLawSampler gap(p.Interarrival, p.MeanInterarrival);
        TLawSampler service(p.Service, p.MeanService);
        double arrival = 0;
        double services = 0;
        // With a horizon of 10, gaps of 4 and 7 give clients at 0 and 4, so two pairs of draws.
        while (arrival <= p.Horizon) {
            arrival += gap(engines.Arrivals);
            services += service(engines.Services);
        }
        total += arrival + services;
    }
    return total;
}

} // namespace mm1sim
