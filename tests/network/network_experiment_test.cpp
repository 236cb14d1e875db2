#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/seeded_experiment.hpp"
#include "experiment/transient_series.hpp"
#include "network/network_system.hpp"
#include "theory/network_theory.hpp"

namespace mm1sim {
namespace {

// A clinic: reception, three doctors who see at most four patients at once,
// a lab that a tenth of the patients visit and come back from.
TNetworkModel Clinic()
{
    TNetworkModel m;
    const auto station = [&m](std::string name, std::int64_t servers, double mean) {
        TStation s;
        s.Name = std::move(name);
        s.Servers = servers;
        s.MeanService = mean;
        m.Stations.push_back(s);
    };
    station("reception", 1, 2);
    station("doctor", 3, 12);
    m.Stations.back().Capacity = 4;
    station("lab", 1, 8);
    TSource source;
    source.MeanInterarrival = 6;
    m.Sources.push_back(source);
    m.Routing = {{0, 1, 0}, {0, 0, 0.1}, {0, 1, 0}};
    m.Horizon = 5000;
    return m;
}

TExperimentPlan NetworkPlan(std::uint64_t firstRun, std::uint64_t runs, bool grid = false)
{
    TExperimentPlan plan(TModelParameters(), 17, firstRun, runs);
    plan.Network = Clinic();
    plan.Parameters.Horizon = plan.Network->Horizon;
    plan.Grid = grid;
    return plan;
}

// However the runs are split, between threads or between parts, a network's
// sums are the same, bit for bit: without the grid and with every station's.
class NetworkSplits : public testing::TestWithParam<bool> {};

TEST_P(NetworkSplits, SumsAreTheSameHoweverTheRunsAreSplit)
{
    const bool grid = GetParam();
    const TPartialResult serial = RunSeededExperiment(NetworkPlan(0, 300, grid));
    // The grid of each station after the first, none without the grid; the
    // lab, visited by a tenth of the patients, is busy at some grid times.
    ASSERT_EQ(serial.StationGrids.size(), grid ? 2U : 0U);
    if (grid) {
        EXPECT_NE(serial.StationGrids[1].Busy, TGridSums().Busy);
    }
    ASSERT_EQ(serial.Stations.size(), 2U);
    for (int jobs : {2, 3}) {
        TRunOptions options;
        options.Jobs = jobs;
        EXPECT_EQ(RunSeededExperiment(NetworkPlan(0, 300, grid), options), serial) << jobs << " jobs";
    }
    const TPartialResult joined =
        Join(RunSeededExperiment(NetworkPlan(120, 180, grid)), RunSeededExperiment(NetworkPlan(0, 120, grid)));
    EXPECT_EQ(joined, serial);
    // The network's losses are its stations', run by run, so their sums are
    // equal, exactly; and some clients were lost.
    const auto lost = static_cast<std::size_t>(TQuantity::Lost);
    TExactSum stations = serial.Moments[lost].PowerSum(1);
    for (const TBlockSums<QuantityCount>& station : serial.Stations)
        stations += station.Moments[lost].PowerSum(1);
    EXPECT_EQ(stations, serial.Network.Moments[static_cast<std::size_t>(TNetworkQuantity::Lost)].PowerSum(1));
    EXPECT_NE(serial.Stations[0].Moments[lost].PowerSum(1), TExactSum());
}

INSTANTIATE_TEST_SUITE_P(Grids, NetworkSplits, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithTheGrid" : "WithoutTheGrid"; });

// Each row carries its own run's route counts, in run order, whether the
// runs go in one thread or several.
TEST(NetworkExperiment, RowsCarryTheirRunsRoutes)
{
    const TExperimentPlan plan = NetworkPlan(40, 30);
    for (int jobs : {1, 3}) {
        std::vector<std::vector<std::vector<std::int64_t>>> routes;
        TRunOptions options;
        options.Jobs = jobs;
        options.PerRun = [&routes](const TRunRow& row) { routes.push_back(row.Routes); };
        RunSeededExperiment(plan, options);
        ASSERT_EQ(routes.size(), 30U);
        for (std::uint64_t k = 0; k < 30; ++k) {
            TNetworkEngines engines = NetworkEngines(*plan.Network, plan.Seed, 40 + k);
            TNetworkSystem system(*plan.Network, engines);
            ASSERT_TRUE(system.Run(std::atomic<bool>{false}));
            EXPECT_EQ(routes[k], system.Measures().Routes) << jobs << " jobs, run " << 40 + k;
        }
    }
}

// A single station run as a network of one sums to what it sums to as a
// model of today, and parts of a network do not join parts of another.
TEST(NetworkExperiment, OneStationNetworkSumsAsTheSingleStation)
{
    TModelParameters p(60, 45, 28800);
    p.Servers = 2;
    p.Capacity = 4;
    TExperimentPlan single(p, 5, 0, 200);
    TExperimentPlan network = single;
    network.Network = SingleStation(p);
    const TPartialResult a = RunSeededExperiment(single), b = RunSeededExperiment(network);
    EXPECT_EQ(a.Moments, b.Moments);
    EXPECT_EQ(a.Bins, b.Bins);
    EXPECT_EQ(a.Events, b.Events);
    EXPECT_THROW(Join(RunSeededExperiment(TExperimentPlan(p, 5, 200, 10)), b), std::invalid_argument);
}

// A single station run as a network of one records the same grid as the
// single station's engine, count for count, whatever its discipline's
// engine: so its transient series are the same numbers.
struct TOneStationCase {
    const char* name;
    TModelParameters model;
};

class OneStationGrid : public testing::TestWithParam<TOneStationCase> {};

TEST_P(OneStationGrid, IsTheSingleStationsGrid)
{
    TExperimentPlan single(GetParam().model, 9, 3, 150);
    single.Grid = true;
    TExperimentPlan network = single;
    network.Network = SingleStation(single.Parameters);
    const TPartialResult a = RunSeededExperiment(single), b = RunSeededExperiment(network);
    EXPECT_TRUE(b.StationGrids.empty());
    EXPECT_EQ(a.Grid, b.Grid);
    EXPECT_NE(a.Grid, TGridSums());
    const TTransientSeries alone = MakeTransientSeries(a, 0.95);
    const std::vector<TTransientSeries> stations = MakeNetworkTransientSeries(b, 0.95);
    ASSERT_EQ(stations.size(), 1U);
    EXPECT_EQ(stations[0].Time, alone.Time);
    EXPECT_EQ(stations[0].Waiting.Mean, alone.Waiting.Mean);
    EXPECT_EQ(stations[0].Busy.HalfWidth, alone.Busy.HalfWidth);
    EXPECT_FALSE(stations[0].WaitingExact);
}

TModelParameters WithWarmUp(TModelParameters p, double warmUp, std::int64_t servers, std::optional<std::int64_t> capacity)
{
    p.WarmUp = warmUp;
    p.Servers = servers;
    p.Capacity = capacity;
    return p;
}

INSTANTIATE_TEST_SUITE_P(Models, OneStationGrid,
                         testing::Values(TOneStationCase{"MM1", TModelParameters(60, 45, 5000)},
                                         TOneStationCase{"MM2CappedAfterAWarmUp",
                                                         WithWarmUp(TModelParameters(30, 50, 5000), 700, 2, 5)}),
                         [](const auto& info) { return info.param.name; });

// Two exponential stations in tandem are a Jackson network: late in long
// runs from empty, each station's mean number waiting and busy servers at
// the last grid times lie within their intervals (at 99.9%, so that the
// six looks of each station all hold) of its steady-state L_q and load.
TEST(NetworkGrid, TandemReachesJacksonsSteadyState)
{
    TNetworkModel m;
    for (const auto& [name, mean] : {std::pair{"first", 6.0}, std::pair{"second", 8.0}}) {
        TStation s;
        s.Name = name;
        s.Servers = 1;
        s.MeanService = mean;
        m.Stations.push_back(s);
    }
    TSource source;
    source.MeanInterarrival = 10;
    m.Sources.push_back(source);
    m.Routing = {{0, 1}, {0, 0}};
    m.Horizon = 20000;
    TExperimentPlan plan(TModelParameters(), 21, 0, 400);
    plan.Network = m;
    plan.Parameters.Horizon = m.Horizon;
    plan.Grid = true;
    const std::vector<TTransientSeries> series = MakeNetworkTransientSeries(RunSeededExperiment(plan), 0.999);
    const TNetworkTheory theory = NetworkTheory(m);
    ASSERT_EQ(theory.Exact.Stations.size(), 2U) << theory.Exact.Reason;
    // L_q = ρ²/(1 − ρ): 0.9 and 3.2.
    EXPECT_NEAR(theory.Exact.Stations[0].AverageQueueLength, 0.9, 1e-12);
    EXPECT_NEAR(theory.Exact.Stations[1].AverageQueueLength, 3.2, 1e-12);
    for (std::size_t i = 0; i < 2; ++i) {
        const TStationTheory& t = theory.Exact.Stations[i];
        for (const std::size_t j : {GridPoints - 21, GridPoints - 11, GridPoints - 1}) {
            const double waitingHalf = (*series[i].Waiting.HalfWidth)[j];
            const double busyHalf = (*series[i].Busy.HalfWidth)[j];
            EXPECT_NEAR(series[i].Waiting.Mean[j], t.AverageQueueLength, waitingHalf) << i << " at " << j;
            EXPECT_NEAR(series[i].Busy.Mean[j], t.Utilisation, busyHalf) << i << " at " << j;
            // Narrow enough to tell the stations' levels apart.
            EXPECT_LT(waitingHalf, 0.5 * t.AverageQueueLength) << i << " at " << j;
        }
    }
}

} // namespace
} // namespace mm1sim
