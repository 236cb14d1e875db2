#include <algorithm>
#include <atomic>
#include <set>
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

// One station of `servers` serving deterministic times `service` under
// `discipline`, fed by `sources` sources of deterministic gaps `gap` (each
// first arriving at 0), measured over [0, horizon].
TNetworkModel Fixture(TDiscipline discipline, std::int64_t servers, double service, std::size_t sources, double gap,
                      double horizon)
{
    TNetworkModel m;
    m.Stations.push_back(TStation{.Name = "s", .Servers = servers, .Capacity = std::nullopt,
                                  .Service = Deterministic(), .MeanService = service, .Discipline = discipline});
    for (std::size_t k = 0; k < sources; ++k)
        m.Sources.push_back(TSource{.Station = 0, .Interarrival = Deterministic(), .MeanInterarrival = gap});
    m.Routing = {{0.0}};
    m.Horizon = horizon;
    return m;
}

TRunMeasures RunOnce(const TNetworkModel& model, std::uint64_t seed = 1, std::uint64_t run = 0)
{
    TNetworkEngines engines = NetworkEngines(model, seed, run);
    TNetworkSystem system(model, engines);
    EXPECT_TRUE(system.Run(NoStop));
    return system.Measures().Stations.front();
}

// Clients every 1 with services of 10 on one server: at 10 the first leaves
// (departures go before the arrival at 10) and clients 1 to 9 wait, arrived
// at 1 to 9. The window [0, 10] sees two service starts, the first client's
// at 0 without a wait and the one the freed server takes at 10.
struct TNextCase {
    std::string Name;
    TDiscipline Discipline;
    double Wait;
};

class WhoIsServedNext : public testing::TestWithParam<TNextCase> {};

TEST_P(WhoIsServedNext, TheFreedServerTakesTheClientItsDisciplineNames)
{
    const TRunMeasures m = RunOnce(Fixture(GetParam().Discipline, 1, 10, 1, 1, 10));
    EXPECT_EQ(m.Served, 2);
    EXPECT_EQ(m.TotalWait, GetParam().Wait);
    EXPECT_EQ(m.MaxWait, GetParam().Wait);
    EXPECT_EQ(m.MaxQueue, 8);
}

INSTANTIATE_TEST_SUITE_P(Disciplines, WhoIsServedNext,
                         testing::Values(TNextCase{"FirstComeTakesTheOldest", TDiscipline::Fcfs, 9},
                                         TNextCase{"LastComeTakesTheLatest", TDiscipline::Lcfs, 1}),
                         [](const auto& info) { return info.param.Name; });

// The same line under siro: the choice is one of the nine, every one of them
// comes up over many runs, the same run chooses the same, and a fair draw
// averages the middle one's wait.
TEST(WhoIsServedNext, RandomOrderDrawsUniformlyFromTheLineAndRepeats)
{
    const TNetworkModel model = Fixture(TDiscipline::Siro, 1, 10, 1, 1, 10);
    std::set<double> seen;
    double sum = 0;
    const int runs = 2000;
    for (int run = 0; run < runs; ++run) {
        const TRunMeasures m = RunOnce(model, 7, static_cast<std::uint64_t>(run));
        ASSERT_EQ(m.Served, 2);
        EXPECT_EQ(m.TotalWait, RunOnce(model, 7, static_cast<std::uint64_t>(run)).TotalWait);
        seen.insert(m.TotalWait);
        sum += m.TotalWait;
    }
    EXPECT_EQ(seen, (std::set<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Uniform on 1..9: mean 5, standard deviation sqrt(80/12); five
    // standard errors of 2000 draws is 0.29.
    EXPECT_NEAR(sum / runs, 5, 0.29);
}

// Processor sharing by hand. Each case's figures are worked out from the
// rates min(1, C/n) alone.
struct TSharingCase {
    std::string Name;
    std::int64_t Servers;
    double Service;
    std::size_t Sources;
    double Gap;
    double Horizon;
    std::int64_t Served;
    double TotalWait;
    double BusyTime;
    // The line max(n - C, 0) integrated over the window.
    double LineArea;
    std::int64_t PeakQueue;
};

class SharedServers : public testing::TestWithParam<TSharingCase> {};

TEST_P(SharedServers, ServeEveryClientPresentAtItsShare)
{
    const TSharingCase& c = GetParam();
    const TRunMeasures m = RunOnce(Fixture(TDiscipline::Ps, c.Servers, c.Service, c.Sources, c.Gap, c.Horizon));
    EXPECT_EQ(m.Served, c.Served);
    EXPECT_EQ(m.TotalWait, c.TotalWait);
    EXPECT_EQ(m.BusyTime, c.BusyTime);
    EXPECT_EQ(m.WindowWait, c.LineArea);
    EXPECT_EQ(m.PeakQueue, c.PeakQueue);
}

INSTANTIATE_TEST_SUITE_P(
    ByHand, SharedServers,
    testing::Values(
        // Two clients of 5 arrive together at one server: each at rate 1/2,
        // both finish at 10, twice the work, each 5 beyond its own service;
        // the line is the one of the two beyond the server, all along.
        TSharingCase{"TwoTogetherFinishTogetherAtTwiceTheWork", 1, 5, 2, 1000, 10, 2, 10, 10, 10, 1},
        // At two servers each has one to itself: no wait, no line.
        TSharingCase{"TwoTogetherAtTwoServersDoNotWait", 2, 5, 2, 1000, 10, 2, 0, 10, 0, 0},
        // Services of 6 every 4: the first alone to 4 (4 done), then two at
        // rate 1/2, so it ends at 8, 2 beyond its service, as the third
        // arrives (after the departure, at the same time). The line is 1
        // over [4, 8].
        TSharingCase{"AnEarlierClientSlowsWhenTheNextComes", 1, 6, 1, 4, 8, 1, 2, 8, 4, 1}),
    [](const auto& info) { return info.param.Name; });

// A station's siro draws come from its own stream: a station beside it, fed
// by a source of its own, runs as it did under fcfs, bit for bit, and so
// does the station upstream of it in a tandem; the siro station's own
// arrivals are as they were.
TEST(DisciplineStreams, RandomOrderAtOneStationLeavesTheOthersDrawsAlone)
{
    TNetworkModel model;
    for (const char* name : {"a", "b", "c"}) {
        TStation& station = model.Stations.emplace_back();
        station.Name = name;
        station.MeanService = 50;
    }
    for (const std::size_t at : {std::size_t{0}, std::size_t{2}})
        model.Sources.emplace_back().Station = at;
    // a feeds b; c stands apart with its own arrivals.
    model.Routing = {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}};
    model.Horizon = 50000;
    TNetworkModel random = model;
    random.Stations[1].Discipline = TDiscipline::Siro;
    const auto run = [](const TNetworkModel& m) {
        TNetworkEngines engines = NetworkEngines(m, 3, 4);
        TNetworkSystem system(m, engines);
        EXPECT_TRUE(system.Run(NoStop));
        return system.Measures();
    };
    const TNetworkMeasures fcfs = run(model), siro = run(random), again = run(random);
    for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE("station " + std::to_string(i));
        EXPECT_EQ(fcfs.Stations[i].Served, siro.Stations[i].Served);
        EXPECT_EQ(fcfs.Stations[i].TotalWait, siro.Stations[i].TotalWait);
        EXPECT_EQ(fcfs.Stations[i].BusyTime, siro.Stations[i].BusyTime);
    }
    EXPECT_EQ(fcfs.Entered, siro.Entered);
    // The busy periods at b are the same, up to the rounding of sums over
    // other event times; who waits how long in them is not.
    EXPECT_NEAR(fcfs.Stations[1].BusyTime, siro.Stations[1].BusyTime, 1e-9 * fcfs.Stations[1].BusyTime);
    EXPECT_NE(fcfs.Stations[1].MaxWait, siro.Stations[1].MaxWait);
    EXPECT_EQ(siro.Stations[1].TotalWait, again.Stations[1].TotalWait);
    EXPECT_EQ(siro.Stations[1].MaxWait, again.Stations[1].MaxWait);
}

} // namespace
} // namespace mm1sim
