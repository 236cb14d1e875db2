#include "experiment/day_trace.hpp"

#include <atomic>

#include "sim/model_observer.hpp"

namespace mm1sim {

namespace {

class TTracer final : public TModelObserver {
public:
    explicit TTracer(TDayTrace& trace) : Trace(trace) {}

    void Arrived(double time, std::int64_t waiting) override
    {
        Trace.End = time;
        Change(time, waiting);
    }

    void ServiceStarted(double time, double wait, std::int64_t waiting) override
    {
        Trace.Services.push_back({time, wait, waiting});
        Change(time, waiting);
    }

    void Departed(double time) override { Trace.End = time; }

private:
    // An arrival that finds the server idle, and the service it starts at
    // once, leave the line as it was: no change to draw.
    void Change(double time, std::int64_t waiting)
    {
        if (waiting != Waiting)
            Trace.Line.push_back({time, waiting});
        Waiting = waiting;
    }

    TDayTrace& Trace;
    std::int64_t Waiting = 0;
};

} // namespace

TDayTrace TraceDay(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t run)
{
    TDayTrace trace;
    TTracer tracer(trace);
    // Never stopped, so the run always completes.
    const std::atomic<bool> never{false};
    RunSeeded(parameters, seed, run, never, trace.Record, &tracer);
    return trace;
}

} // namespace mm1sim
