#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/seeded_experiment.hpp"
#include "network/network_system.hpp"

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

TExperimentPlan NetworkPlan(std::uint64_t firstRun, std::uint64_t runs)
{
    TExperimentPlan plan(TModelParameters(), 17, firstRun, runs);
    plan.Network = Clinic();
    plan.Parameters.Horizon = plan.Network->Horizon;
    return plan;
}

// However the runs are split, between threads or between parts, a network's
// sums are the same, bit for bit.
TEST(NetworkExperiment, SumsAreTheSameHoweverTheRunsAreSplit)
{
    const TPartialResult serial = RunSeededExperiment(NetworkPlan(0, 300));
    ASSERT_EQ(serial.Stations.size(), 2U);
    for (int jobs : {2, 3}) {
        TRunOptions options;
        options.Jobs = jobs;
        EXPECT_EQ(RunSeededExperiment(NetworkPlan(0, 300), options), serial) << jobs << " jobs";
    }
    const TPartialResult joined =
        Join(RunSeededExperiment(NetworkPlan(120, 180)), RunSeededExperiment(NetworkPlan(0, 120)));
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

} // namespace
} // namespace mm1sim
