#include "bench/lindley.hpp"

#include <cmath>

#include "sim/errors.hpp"
#include "sim/run_stream.hpp"

namespace mm1sim {

TRunRecord TLindley::Run(const TModelParameters& p, std::uint64_t seed, std::uint64_t run)
{
    TRunEngine engine = RunEngine(seed, run);
    const auto draw = [&engine](double mean, double now) {
        const double u = UniformDraw(engine);
        if (u == 0)
            throw EZeroDivide();
        return -mean * std::log(u) + now;
    };

    Line.clear();
    std::size_t head = 0;
    double now = 0;
    double arrival = 0;
    double departure = 0;
    bool busy = false;
    // Of two events at one time the model handles the one scheduled last first.
    bool departureScheduledLast = false;
    TRunRecord r;
    r.Run = run;
    double totalWait = 0;

    const auto startService = [&](double arrivedAt) {
        ++r.Result.Served;
        const auto waiting = static_cast<std::int32_t>(Line.size() - head);
        if (waiting > r.Result.MaxQueue)
            r.Result.MaxQueue = waiting;
        const double wait = now - arrivedAt;
        if (wait > r.Result.MaxWait)
            r.Result.MaxWait = wait;
        totalWait += wait;
        departure = draw(p.MeanService, now);
        busy = true;
        departureScheduledLast = true;
    };

    while (now <= p.Horizon) {
        if (busy && (departure < arrival || (departure == arrival && departureScheduledLast))) {
            now = departure;
            busy = false;
            if (head != Line.size()) {
                const double arrivedAt = Line[head++];
                if (head == Line.size()) {
                    Line.clear();
                    head = 0;
                }
                startService(arrivedAt);
            }
        } else {
            now = arrival;
            arrival = draw(p.MeanInterarrival, now);
            departureScheduledLast = false;
            if (busy)
                Line.push_back(now);
            else
                startService(now);
        }
        ++r.Events;
    }
    r.Result.AverageWait = totalWait / r.Result.Served;
    r.Result.AverageQueueLength = totalWait / p.Horizon;
    return r;
}

TPartialResult TLindley::Experiment(const TExperimentPlan& plan)
{
    TPartialResult result{plan, {}, 0};
    for (std::uint64_t i = 0; i < plan.Runs; ++i) {
        const TRunRecord record = Run(plan.Parameters, plan.Seed, plan.FirstRun + i);
        for (std::size_t q = 0; q < QuantityCount; ++q)
            result.Moments[q].Add(QuantityValue(record.Result, static_cast<TQuantity>(q)));
        result.Events += static_cast<std::uint64_t>(record.Events);
    }
    return result;
}

} // namespace mm1sim
