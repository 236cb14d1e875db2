#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/network_system.hpp"

namespace mm1sim {
namespace {

const std::atomic<bool> NoStop{false};

TLaw Deterministic()
{
    TLaw law;
    law.Kind = TLawKind::Deterministic;
    return law;
}

TLaw Exponential() { return TLaw{}; }

// One server of deterministic services of 10 under `discipline`, clients
// every 1 from time 0 with deterministic patience `patience`, a service
// level of `tau`, measured over [0, horizon].
TNetworkModel Fixture(TDiscipline discipline, double patience, double tau, double horizon)
{
    TNetworkModel m;
    m.Stations.push_back(TStation{.Name = "s", .Servers = 1, .Capacity = std::nullopt, .Service = Deterministic(),
                                  .MeanService = 10, .Discipline = discipline, .Patience = Deterministic(),
                                  .MeanPatience = patience, .ServiceLevel = tau});
    m.Sources.push_back(TSource{.Station = 0, .Interarrival = Deterministic(), .MeanInterarrival = 1});
    m.Routing = {{0.0}};
    m.Horizon = horizon;
    return m;
}

TNetworkMeasures RunOnce(const TNetworkModel& model, std::uint64_t seed = 1, std::uint64_t run = 0)
{
    TNetworkEngines engines = NetworkEngines(model, seed, run);
    TNetworkSystem system(model, engines);
    EXPECT_TRUE(system.Run(NoStop));
    return system.Measures();
}

// Worked by hand, clients k = 0, 1, ... arriving at time k, patience 3.5,
// window [0, 20]. Client 0 is served at once, to 10; clients 1 to 6 abandon
// at k + 3.5, the line never above 4 (clients 6 to 9 at time 9). At 10 three
// wait (7, 8, 9): fcfs takes 7 after a wait of 3, lcfs 9 after 1; the other
// two abandon. Clients 10 to 16 abandon before 20, when 17, 18 and 19 wait
// and the server takes 17 (fcfs) or 19 (lcfs) again. In the window: 21
// arrivals (0 to 20), 3 service starts, 15 abandonments of a wait of 3.5
// each, the line a start leaves behind 2 at most; the line's area is every
// wait in the window.
struct TAbandonCase {
    std::string Name;
    TDiscipline Discipline;
    double Patience;
    double Tau;
    double Horizon;
    std::int64_t Served;
    double TotalWait;
    std::int64_t Abandoned;
    double AbandonedWait;
    std::int64_t ServedWithin;
    std::int64_t PeakQueue;
    std::int64_t MaxQueue;
    double WindowWait;
};

class Abandonment : public testing::TestWithParam<TAbandonCase> {};

TEST_P(Abandonment, ClientsLeaveTheLineWhenTheirPatienceIsSpent)
{
    const TAbandonCase& c = GetParam();
    const TNetworkMeasures n = RunOnce(Fixture(c.Discipline, c.Patience, c.Tau, c.Horizon));
    const TRunMeasures& m = n.Stations.front();
    EXPECT_EQ(m.Served, c.Served);
    EXPECT_DOUBLE_EQ(m.TotalWait, c.TotalWait);
    EXPECT_EQ(m.Abandoned, c.Abandoned);
    EXPECT_DOUBLE_EQ(m.TotalAbandonedWait, c.AbandonedWait);
    EXPECT_EQ(m.Joined, static_cast<std::int64_t>(c.Horizon) + 1);
    EXPECT_EQ(m.Reached, c.Served + c.Abandoned);
    EXPECT_EQ(m.ServedWithin, c.ServedWithin);
    EXPECT_EQ(m.PeakQueue, c.PeakQueue);
    EXPECT_EQ(m.MaxQueue, c.MaxQueue);
    EXPECT_DOUBLE_EQ(m.WindowWait, c.WindowWait);
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, Abandonment,
    testing::Values(
        TAbandonCase{"FirstComeTakesTheOldestStillWaiting", TDiscipline::Fcfs, 3.5, 3, 20, 3, 6, 15, 52.5, 3, 4, 2,
                     58.5},
        // Client 17 is left waiting at 20 and abandons at 20.5, the event
        // past the window, handled in full: its wait joins the line's area
        // as a service start's would, the abandonment falls outside.
        TAbandonCase{"LastComeTakesTheLatest", TDiscipline::Lcfs, 3.5, 3, 20, 3, 2, 15, 52.5, 3, 4, 2, 58},
        // TAU just below the waits of 3: only the client served at once.
        TAbandonCase{"WaitsAboveTauAreNotWithin", TDiscipline::Fcfs, 3.5, 2.9, 20, 3, 6, 15, 52.5, 1, 4, 2, 58.5},
        // Patience 9: client 1's runs out at 10, the moment the server is
        // freed; the departure goes first and client 1 is served. Client
        // 2's runs out at 11: the event past the window, handled in full,
        // adds its wait to the line's area as a service start would, but
        // the abandonment falls outside the window.
        TAbandonCase{"PatienceEndingAtTheStartIsServed", TDiscipline::Fcfs, 9, 9, 10, 2, 9, 0, 0, 2, 9, 8, 18}),
    [](const auto& info) { return info.param.Name; });

// Under siro the freed server draws among those still waiting only.
TEST(AbandonmentInRandomOrder, TheServerNeverTakesAClientWhoLeft)
{
    for (std::uint64_t run = 0; run < 50; ++run) {
        const TRunMeasures m = RunOnce(Fixture(TDiscipline::Siro, 3.5, 3, 20), 1, run).Stations.front();
        EXPECT_EQ(m.Served, 3);
        EXPECT_EQ(m.Abandoned, 15);
        EXPECT_LE(m.MaxWait, 3.5);
        EXPECT_EQ(m.PeakQueue, 4);
    }
}

// A tandem A -> B of exponential laws: patience at B draws from a stream of
// its own, so A sees the same gaps and services and measures the same.
TEST(PatienceStream, PatienceAtOneStationLeavesTheOthersDrawsAlone)
{
    TNetworkModel m;
    for (const char* name : {"A", "B"})
        m.Stations.push_back(TStation{.Name = name, .Servers = 1, .Capacity = std::nullopt, .Service = Exponential(),
                                      .MeanService = 45});
    m.Sources.push_back(TSource{.Station = 0, .Interarrival = Exponential(), .MeanInterarrival = 60});
    m.Routing = {{0.0, 1.0}, {0.0, 0.0}};
    m.Horizon = 20000;
    const TNetworkMeasures patient = RunOnce(m, 7, 3);
    m.Stations[1].Patience = Exponential();
    m.Stations[1].MeanPatience = 30;
    const TNetworkMeasures impatient = RunOnce(m, 7, 3);
    const TRunMeasures &a = patient.Stations[0], &b = impatient.Stations[0];
    EXPECT_EQ(a.Served, b.Served);
    EXPECT_EQ(a.TotalWait, b.TotalWait);
    EXPECT_EQ(a.BusyTime, b.BusyTime);
    EXPECT_EQ(a.TotalTimeInSystem, b.TotalTimeInSystem);
    EXPECT_GT(impatient.Stations[1].Abandoned, 0);
    EXPECT_EQ(patient.Stations[1].Abandoned, 0);
    // B's k-th arrival brings the k-th service time whether it waits or not:
    // the busy time of B changes only by the services not given.
    EXPECT_LT(impatient.Stations[1].BusyTime, patient.Stations[1].BusyTime);
}

} // namespace
} // namespace mm1sim
