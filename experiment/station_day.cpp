#include "experiment/station_day.hpp"

#include <algorithm>
#include <atomic>
#include <set>

#include "sim/errors.hpp"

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

void FillStationDay(const std::vector<TVisit>& visits, std::size_t station, TDayTrace& day)
{
    std::vector<TLineEvent> events;
    for (std::size_t k = 0; k < visits.size(); ++k) {
        const TVisit& v = visits[k];
        if (v.Outcome == TVisitOutcome::Lost)
            continue;
        day.End = std::max({day.End, v.Arrival, v.End.value_or(0.0)});
        if (v.Station != station)
            continue;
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
}

std::string StationDayRefusal(const TNetworkModel& network, std::size_t station)
{
    const TStation& s = network.Stations.at(station);
    if (s.Delay())
        return "has infinite servers, so nobody waits in a line there";
    if (s.Discipline == TDiscipline::Ps)
        return "serves under processor sharing, where nobody waits in a line";
    if (s.Patience)
        return "has clients of limited patience, who leave the line unserved";
    std::set<std::int64_t> priorities;
    for (const TClientClass& c : network.Classes)
        priorities.insert(c.Priority);
    if (s.PriorityRule == TPriorityRule::PreemptiveResume && priorities.size() > 1)
        return "preempts clients of a lower priority, who go back to the line unseen by the clients' trace";
    return {};
}

TDayTrace TraceStationDay(const TNetworkModel& network, std::size_t station, std::uint64_t seed, std::uint64_t run)
{
    MM1_ASSERT(StationDayRefusal(network, station).empty());
    TDayTrace day;
    TExperimentPlan plan;
    plan.Network = network;
    plan.Seed = seed;
    plan.FirstRun = run;
    // Never stopped, so the run always completes.
    const std::atomic<bool> never{false};
    RunPlanned(plan, run, never, day.Record);
    FillStationDay(TraceClients(network, seed, run).Visits, station, day);
    return day;
}

const TRunResult& ResultAtStation(const TRunRow& row, std::size_t station)
{
    return station == 0 ? row.Result : row.Stations.at(station - 1);
}

} // namespace mm1sim
