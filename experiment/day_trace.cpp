#include "experiment/day_trace.hpp"

#include <algorithm>
#include <atomic>

#include "experiment/client_trace.hpp"
#include "network/network_model.hpp"

namespace mm1sim {

namespace {

// A change of the line at one station, as the visits tell it: a client
// joins it at its arrival, or leaves it for service, or arrives to a free
// server and starts at once, passing the line by.
struct TLineEvent {
    double Time;
    // What the run handled first at equal times: departures, whose freed
    // servers take clients from the line (0), before arrivals (1).
    int Order;
    // The visit's place in the trace: arrival order, which also orders the
    // events of one kind at one time.
    std::size_t Visit;
    enum { Join, Leave, PassBy } Kind;
    double Wait;
};

} // namespace

TDayTrace TraceDay(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t run)
{
    TDayTrace day;
    // Never stopped, so the run always completes.
    const std::atomic<bool> never{false};
    RunSeeded(parameters, seed, run, never, day.Record);
    const TClientTrace trace = TraceClients(SingleStation(parameters), seed, run);

    std::vector<TLineEvent> events;
    for (std::size_t k = 0; k < trace.Visits.size(); ++k) {
        const TVisit& v = trace.Visits[k];
        if (v.Outcome == TVisitOutcome::Lost)
            continue;
        day.End = std::max({day.End, v.Arrival, v.End.value_or(0.0)});
        if (v.ServiceStart && *v.ServiceStart == v.Arrival) {
            events.push_back({v.Arrival, 1, k, TLineEvent::PassBy, 0});
            continue;
        }
        events.push_back({v.Arrival, 1, k, TLineEvent::Join, 0});
        if (v.ServiceStart)
            events.push_back({*v.ServiceStart, 0, k, TLineEvent::Leave, *v.ServiceStart - v.Arrival});
    }
    std::sort(events.begin(), events.end(), [](const TLineEvent& a, const TLineEvent& b) {
        if (a.Time != b.Time)
            return a.Time < b.Time;
        return a.Order != b.Order ? a.Order < b.Order : a.Visit < b.Visit;
    });
    std::int64_t waiting = 0;
    for (const TLineEvent& e : events) {
        if (e.Kind == TLineEvent::Join) {
            day.Line.push_back({e.Time, ++waiting});
        } else if (e.Kind == TLineEvent::Leave) {
            day.Line.push_back({e.Time, --waiting});
            day.Services.push_back({e.Time, e.Wait, waiting});
        } else {
            day.Services.push_back({e.Time, 0, waiting});
        }
    }
    return day;
}

} // namespace mm1sim
