#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/model_file.hpp"
#include "network/network_system.hpp"

namespace mm1sim {
namespace {

const std::atomic<bool> NoStop{false};

TNetworkMeasures RunOnce(const TNetworkModel& model, std::uint64_t seed, std::uint64_t run)
{
    TNetworkEngines engines = NetworkEngines(model, seed, run);
    TNetworkSystem system(model, engines);
    EXPECT_TRUE(system.Run(NoStop));
    return system.Measures();
}

// A tandem without chance: a job every 1 from time 0, 0.5 at the first
// station and 0.25 at the second, so nobody waits and the first station's
// k-th job leaves it at k + 0.5 and the network at k + 0.75.
TNetworkModel ClockworkTandem(double warmUp, double horizon)
{
    TNetworkModel m;
    for (const auto& [name, service] : {std::pair{"first", 0.5}, std::pair{"second", 0.25}}) {
        TStation s;
        s.Name = name;
        s.Service.Kind = TLawKind::Deterministic;
        s.MeanService = service;
        m.Stations.push_back(s);
    }
    TSource source;
    source.Interarrival.Kind = TLawKind::Deterministic;
    source.MeanInterarrival = 1;
    m.Sources.push_back(source);
    m.Routing = {{0, 1}, {0, 0}};
    m.WarmUp = warmUp;
    m.Horizon = horizon;
    return m;
}

struct TClockworkCase {
    std::string Name;
    double WarmUp;
    double Horizon;
    // Counted by hand: jobs into the second station (k + 0.5 in the window)
    // and out of the network (k + 0.75 in the window).
    std::int64_t IntoSecond;
    std::int64_t Out;
};

class ClockworkRoutes : public testing::TestWithParam<TClockworkCase> {};

// The route into the second station counts exactly that station's arrivals,
// which all start service at once, and each station's routes add up to its
// departures in the window.
TEST_P(ClockworkRoutes, CountEachDepartureInTheWindowOnce)
{
    const TClockworkCase& c = GetParam();
    const TNetworkMeasures m = RunOnce(ClockworkTandem(c.WarmUp, c.Horizon), 1, 0);
    ASSERT_EQ(m.Routes.size(), 2U);
    EXPECT_EQ(m.Routes[0], (std::vector<std::int64_t>{0, c.IntoSecond, 0}));
    EXPECT_EQ(m.Routes[1], (std::vector<std::int64_t>{0, 0, c.Out}));
    EXPECT_EQ(m.Routes[0][1], m.Stations[1].Served);
    EXPECT_EQ(m.Routes[1][2], m.Left);
}

INSTANTIATE_TEST_SUITE_P(
    Tandem, ClockworkRoutes,
    testing::Values(
        // Window [10, 110.6]: 10.5 .. 110.5 in, 10.75 .. 109.75 out.
        TClockworkCase{"WarmUpAndLongWindow", 10, 100.6, 101, 100},
        // Window [10.6, 20.6]: 11.5 .. 20.5 in, 10.75 .. 19.75 out.
        TClockworkCase{"ShortWindow", 10.6, 10, 10, 10},
        // Window [0, 5.6]: 0.5 .. 5.5 in, 0.75 .. 4.75 out.
        TClockworkCase{"FromTimeZero", 0, 5.6, 6, 5}),
    [](const auto& info) { return info.param.Name; });

struct TExampleCase {
    std::string Name;
    std::string File;
};

class ExampleRoutes : public testing::TestWithParam<TExampleCase> {};

// Whatever the network, the clients routed out of it in the window are
// exactly those it counts as having left, and nobody is routed along a route
// of probability 0.
TEST_P(ExampleRoutes, OutOfTheNetworkIsWhoLeft)
{
    TNetworkModel model = ReadModelFile(std::string(MM1SIM_EXAMPLES_DIR) + "/" + GetParam().File);
    model.WarmUp = 500;
    model.Horizon = 20000;
    const std::size_t n = model.Stations.size();
    for (std::uint64_t run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const TNetworkMeasures m = RunOnce(model, 17, run);
        std::int64_t out = 0;
        for (std::size_t i = 0; i < n; ++i) {
            out += m.Routes[i][n];
            for (std::size_t j = 0; j < n; ++j) {
                if (model.Routing[i][j] == 0) {
                    EXPECT_EQ(m.Routes[i][j], 0) << i << " to " << j;
                }
            }
        }
        EXPECT_EQ(out, m.Left);
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRoutes,
                         testing::Values(TExampleCase{"Clinic", "clinic.yaml"},
                                         TExampleCase{"CallCentre", "call-centre.yaml"},
                                         TExampleCase{"Tandem", "tandem.yaml"},
                                         TExampleCase{"MachineRepair", "machine-repair.yaml"}),
                         [](const auto& info) { return info.param.Name; });

// The clinic sends 0.3 of the doctors' patients to the laboratory: over a
// long run, each departure is a Bernoulli(0.3) draw, so the share lies within
// four binomial standard errors of 0.3; and every departure in the window is
// the end of a service begun at most a few service times before, so the
// doctors' departures and service starts differ by a handful.
TEST(RouteCounts, ShareOfALongRunFollowsTheRoutingProbability)
{
    TNetworkModel model = ReadModelFile(std::string(MM1SIM_EXAMPLES_DIR) + "/clinic.yaml");
    model.WarmUp = 1000;
    model.Horizon = 2e6;
    const std::size_t doctor = *model.StationIndex("doctor"), lab = *model.StationIndex("lab");
    const TNetworkMeasures m = RunOnce(model, 23, 0);
    const std::vector<std::int64_t>& row = m.Routes[doctor];
    const auto departures = static_cast<double>(std::accumulate(row.begin(), row.end(), std::int64_t{0}));
    const double share = static_cast<double>(row[lab]) / departures;
    EXPECT_NEAR(share, 0.3, 4 * std::sqrt(0.3 * 0.7 / departures));
    EXPECT_NEAR(departures, static_cast<double>(m.Stations[doctor].Served), 25);
    // The laboratory sends everyone back, so its departures all return.
    EXPECT_EQ(m.Routes[lab][doctor], std::accumulate(m.Routes[lab].begin(), m.Routes[lab].end(), std::int64_t{0}));
}

} // namespace
} // namespace mm1sim
