/*
 * Checks the clients' trace against the experiment it claims to show. FromVisits works out a
 * station's figures from the visits of TraceClients alone, and the first test compares them with
 * what RunPlanned records for the same plan and run. The second test looks at the visits
 * themselves: their order in time and the use of each server. Both go through the plans of
 * TraceCases, single stations and networks alike, which PointNetworks turns into one network form.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/client_trace.hpp"
#include "experiment/seeded_experiment.hpp"
#include "network/model_file.hpp"
#include "support/models.hpp"

namespace mm1sim {
namespace {

// A station's figures worked out from its visits alone, by the measuring
// rules of the window [w, w + t], as a reader of the trace would.
TRunResult FromVisits(const std::vector<TVisit>& visits, std::size_t station, double w, double t, double servers)
{
    // Points into the caller's vector, so nothing is copied. Lost and unserved visits stay in, as
    // the count of those left waiting needs the latter.
    std::vector<const TVisit*> here;
    for (const TVisit& v : visits)
        if (v.Station == station)
            here.push_back(&v);
    TRunResult r;
    double totalWait = 0, windowWait = 0, busy = 0;
    for (const TVisit* v : here) {
        if (v->Outcome == TVisitOutcome::Lost) {
            // Both ends of the window count: an arrival at exactly w or w + t that is turned away
            // is a loss.
            r.Lost += v->Arrival >= w && v->Arrival <= w + t ? 1 : 0;
            continue;
        }
        if (!v->ServiceStart)
            continue;
        const double start = *v->ServiceStart;
        // A service without an end was still going on when the trace stopped. Infinity lets the
        // window's end cut it off below.
        const double end = v->End ? *v->End : std::numeric_limits<double>::infinity();
        // The part of the service inside the window. With w = 1000 and t = 5000, a service from
        // 900 to 1050 adds 1050 - 1000 = 50; one that ended before 1000 would come out negative
        // and adds 0.
        busy += std::max(std::min(end, w + t) - std::max(start, w), 0.0);
        // This must come after the busy time: a service begun in the warm-up may still hold a
        // server inside the window, but its wait is not counted.
        if (start < w)
            continue;
        const double wait = start - v->Arrival;
        ++r.Served;
        totalWait += wait;
        // The average wait takes the whole wait, the line only its part inside the window. With w
        // = 1000, an arrival at 990 that starts at 1010 adds 20 to the first and 10 to the second.
        windowWait += v->Arrival >= w ? wait : start - w;
        r.MaxWait = std::max(wait, r.MaxWait);
        // Those who came before this start and began theirs after it were
        // left waiting; one routed back here at this very time joins after.
        std::int64_t left = 0;
        // Goes by times and not by row order, so it holds for any discipline. For a start at 10, a
        // client who came at 4 and starts at 12 counts, as does one who came at 6 and never
        // starts; one who came at 10 does not.
        for (const TVisit* o : here)
            if (o != v && o->Outcome != TVisitOutcome::Lost && o->Arrival < start &&
                (!o->ServiceStart || *o->ServiceStart > start))
                ++left;
        r.MaxQueue = std::max(left, r.MaxQueue);
    }
    r.AverageWait = r.Served > 0 ? totalWait / static_cast<double>(r.Served) : 0;
    // Each client adds one to the line for as long as it waits, so the summed waits over t are the
    // time-average line.
    r.AverageQueueLength = windowWait / t;
    r.Utilisation = busy / (servers * t);
    return r;
}

struct TTraceCase {
    const char* Name;
    TExperimentPlan Plan;
};

// Plans runs 0 to 2 under a fixed seed. The first test counts its runs from 0, so the plan has to
// begin there.
TExperimentPlan Single(TModelParameters p)
{
    return TExperimentPlan(std::move(p), 20261217, 0, 3);
}

// The plan can't be built without single-station parameters, so it gets some before the network is
// set. The horizon and warm-up replace the file's own and agree in both places.
TExperimentPlan Network(const char* file, double horizon, double warmUp)
{
    TExperimentPlan plan(FamilyModel(60, 45, horizon, 1, std::nullopt, warmUp), 20261217, 0, 3);
    plan.Network = ReadModelFile(std::string(MM1SIM_EXAMPLES_DIR) + "/" + file);
    plan.Network->Horizon = horizon;
    plan.Network->WarmUp = warmUp;
    return plan;
}

TModelParameters WithDiscipline(TModelParameters p, TDiscipline d)
{
    p.Discipline = d;
    return p;
}

// Three servers with room for five bring lost clients and a warm-up into play. Lcfs and siro let
// later comers start first, so the order of starts is no longer that of arrivals.
std::vector<TTraceCase> TraceCases()
{
    return {
        {"MM1", Single(FamilyModel(60, 45, 28800))},
        {"MM3Capacity5WarmUp", Single(FamilyModel(20, 50, 5000, 3, 5, 1000))},
        {"LastComeFirstServed", Single(WithDiscipline(FamilyModel(60, 50, 5000), TDiscipline::Lcfs))},
        {"RandomOrderTwoServers", Single(WithDiscipline(FamilyModel(30, 55, 5000, 2), TDiscipline::Siro))},
        {"Clinic", Network("clinic.yaml", 600, 60)},
        {"MachineRepair", Network("machine-repair.yaml", 5000, 0)},
    };
}

class ClientTrace : public testing::TestWithParam<TTraceCase> {};

// Every station's figures read from the trace are those the experiment
// reports for the same run: the trace is of that very run.
TEST_P(ClientTrace, GivesTheFiguresOfTheRunItTraces)
{
    const TExperimentPlan& plan = GetParam().Plan;
    const TNetworkModel network = PointNetworks(plan).front();
    const std::atomic<bool> never{false};
    for (std::uint64_t run = 0; run < plan.Runs; ++run) {
        TRunRecord record;
        ASSERT_TRUE(RunPlanned(plan, run, never, record));
        const std::vector<TVisit> visits = TraceClients(network, plan.Seed, run).Visits;
        for (std::size_t s = 0; s < network.Stations.size(); ++s) {
            SCOPED_TRACE("run " + std::to_string(run) + ", station " + network.Stations[s].Name);
            const TStation& station = network.Stations[s];
            // The first station's figures are the record's own result and the others follow in
            // Stations, one place down: station 2 is Stations[1].
            const TRunResult& want = s == 0 ? record.Result : record.Stations[s - 1];
            // A delay station has no number of servers to divide by. With 1 its utilisation is the
            // mean number in service, which may exceed 1.
            const TRunResult got = FromVisits(visits, s, network.WarmUp, network.Horizon,
                                              station.Delay() ? 1.0 : static_cast<double>(station.Servers));
            EXPECT_EQ(got.Served, want.Served);
            EXPECT_EQ(got.Lost, want.Lost);
            EXPECT_EQ(got.MaxQueue, want.MaxQueue);
            // Relative to the expected value, but absolute below 1, so that an expected 0 still
            // leaves some room for rounding.
            const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); };
            EXPECT_PRED2(near, got.AverageWait, want.AverageWait);
            EXPECT_PRED2(near, got.MaxWait, want.MaxWait);
            EXPECT_PRED2(near, got.AverageQueueLength, want.AverageQueueLength);
            EXPECT_PRED2(near, got.Utilisation, want.Utilisation);
        }
    }
}

// Rows come in time order; a server serves one client at a time, and each
// station uses no more servers than it has.
TEST_P(ClientTrace, KeepsTimeOrderAndOneClientAServer)
{
    const TExperimentPlan& plan = GetParam().Plan;
    const TNetworkModel network = PointNetworks(plan).front();
    const std::vector<TVisit> visits = TraceClients(network, plan.Seed, 1).Visits;
    ASSERT_FALSE(visits.empty());
    EXPECT_TRUE(std::is_sorted(visits.begin(), visits.end(),
                               [](const TVisit& a, const TVisit& b) { return a.Arrival < b.Arrival; }));
    std::map<std::pair<std::size_t, std::int64_t>, double> freeFrom;
    std::vector<TVisit> byStart;
    std::copy_if(visits.begin(), visits.end(), std::back_inserter(byStart),
                 [](const TVisit& v) { return v.Server.has_value(); });
    // Visits come by arrival, and a later arrival may start first, so each server's services must
    // be put in order of their starts before they are compared.
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const TVisit& a, const TVisit& b) { return *a.ServiceStart < *b.ServiceStart; });
    for (const TVisit& v : byStart) {
        const TStation& station = network.Stations[v.Station];
        // Servers are numbered from 1.
        EXPECT_GE(*v.Server, 1);
        if (!station.Delay()) {
            EXPECT_LE(*v.Server, station.Servers);
        }
        // The time this server becomes free, 0 before its first client. A start at the very moment
        // the last service ends is allowed.
        double& free = freeFrom[{v.Station, *v.Server}];
        EXPECT_LE(free, *v.ServiceStart) << "client " << v.Client << " on a busy server";
        // A client still in service keeps the server for good, so any later start on it fails the
        // check above.
        free = v.End ? *v.End : std::numeric_limits<double>::infinity();
    }
}

// The cases are built when the tests are registered, so the model files are read before the first
// test runs.
INSTANTIATE_TEST_SUITE_P(Models, ClientTrace, testing::ValuesIn(TraceCases()),
                         [](const testing::TestParamInfo<TTraceCase>& info) { return info.param.Name; });

} // namespace
} // namespace mm1sim
