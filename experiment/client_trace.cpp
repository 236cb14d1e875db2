/*
 * Replays one seeded run of a network and records its clients' visits. TraceClients hands the
 * simulated system a recorder, whose callbacks open a visit on arrival, fill in its start and
 * server, and close it when service ends or patience runs out. An index from client to open visit
 * ties these calls together, and a pool per station numbers the servers. PointNetworks gives the
 * networks of a plan's points, ready to be traced.
 */
#include "experiment/client_trace.hpp"

#include <atomic>
#include <functional>
#include <queue>
#include <unordered_map>

#include "network/visit_observer.hpp"
#include "sim/errors.hpp"

namespace mm1sim {

// A value outside the table gives an empty name.
const char* OutcomeName(TVisitOutcome outcome) noexcept
{
    for (const auto& [value, name] : VisitOutcomes)
        if (value == outcome)
            return name;
    return "";
}

namespace {

class TVisitRecorder final : public TVisitObserver {
public:
    TVisitRecorder(const TNetworkModel& network, std::vector<TVisit>& visits)
        : Network(network), Visits(visits), Stations(network.Stations.size())
    {
    }

    void Arrived(std::int64_t client, std::size_t clientClass, std::size_t station, double time, bool lost) override
    {
        TVisit visit;
        visit.Client = client;
        visit.Class = clientClass;
        visit.Station = station;
        visit.Arrival = time;
        // A lost client's visit is complete at once and never enters Open, so no later callback
        // may refer to it.
        if (lost) {
            visit.End = time;
            visit.Outcome = TVisitOutcome::Lost;
        } else {
            // The index the visit is about to take in the push below. An index stays right when
            // the vector grows and moves its visits, where a pointer would not.
            Open[client] = Visits.size();
        }
        Visits.push_back(visit);
    }

    void Started(std::int64_t client, std::size_t station, double time) override
    {
        TVisit& visit = Visits[Open.at(client)];
        // A client resuming after an interruption keeps its first start.
        if (!visit.ServiceStart)
            visit.ServiceStart = time;
        // Under Ps the number stays unset, so Ended has none to give back.
        if (Network.Stations[station].Discipline != TDiscipline::Ps)
            visit.Server = Stations[station].Take();
    }

    void Ended(std::int64_t client, std::size_t station, double time) override
    {
        const TVisit& visit = Close(client, time, TVisitOutcome::Served);
        if (visit.Server)
            Stations[station].Free.push(*visit.Server);
    }

    // Gives the server back but leaves the visit open, so the client's next Started finds it and
    // sets a new number.
    void Interrupted(std::int64_t client, std::size_t station, double) override
    {
        TVisit& visit = Visits[Open.at(client)];
        if (visit.Server)
            Stations[station].Free.push(*visit.Server);
    }

    void Abandoned(std::int64_t client, std::size_t, double time) override
    {
        Close(client, time, TVisitOutcome::Abandoned);
    }

private:
    // End the visit under way of `client` at `time` with `outcome`. O(1).
    const TVisit& Close(std::int64_t client, double time, TVisitOutcome outcome)
    {
        const auto at = Open.find(client);
        MM1_ASSERT(at != Open.end());
        TVisit& visit = Visits[at->second];
        // Erasing the map's entry leaves `visit` intact, since it refers into Visits and not into
        // the map.
        Open.erase(at);
        visit.End = time;
        visit.Outcome = outcome;
        return visit;
    }

    struct TServers {
        // Servers freed and not taken since, lowest first; numbers above
        // Used have never been taken.
        std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> Free;
        std::int64_t Used = 0;

        // Takes the lowest freed number, or a new one when none is free: with 1, 2 and 3 taken and
        // then 3 and 1 freed, the next calls give 1, 3 and 4.
        std::int64_t Take()
        {
            if (Free.empty())
                return ++Used;
            const std::int64_t server = Free.top();
            Free.pop();
            return server;
        }
    };

    const TNetworkModel& Network;
    std::vector<TVisit>& Visits;
    std::vector<TServers> Stations;
    // The visit under way of each client in the network.
    std::unordered_map<std::int64_t, std::size_t> Open;
};

} // namespace

TClientTrace TraceClients(const TNetworkModel& network, std::uint64_t seed, std::uint64_t run)
{
    TClientTrace trace;
    // Writes straight into trace.Visits. Visits still open when the run ends keep their initial
    // outcome, Present.
    TVisitRecorder recorder(network, trace.Visits);
    TNetworkEngines engines = NetworkEngines(network, seed, run);
    TNetworkSystem system(network, engines, {}, &recorder);
    // Never stopped, so the run always completes.
    const std::atomic<bool> never{false};
    system.Run(never);
    trace.Measures = system.Measures();
    return trace;
}

std::vector<TNetworkModel> PointNetworks(const TExperimentPlan& plan)
{
    if (plan.Network) {
        // The plan's own model is point 0 and the sweep's stored points follow, so two stored
        // points give networks 0, 1 and 2.
        std::vector<TNetworkModel> points{*plan.Network};
        points.insert(points.end(), plan.NetworkSweepPoints.begin(), plan.NetworkSweepPoints.end());
        return points;
    }
    std::vector<TNetworkModel> points{SingleStation(plan.Parameters)};
    for (const TModelParameters& point : plan.SweepPoints)
        points.push_back(SingleStation(point));
    return points;
}

} // namespace mm1sim
