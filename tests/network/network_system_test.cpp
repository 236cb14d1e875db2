#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "network/network_system.hpp"
#include "sim/queue_system.hpp"
#include "sim/run_stream.hpp"

namespace mm1sim {
namespace {

const std::atomic<bool> NoStop{false};

TLaw Law(TLawKind kind, double parameter = 0)
{
    TLaw law;
    law.Kind = kind;
    law.Parameter = parameter;
    return law;
}

// A single station given as options, and the same station as a network of
// one, must measure the same run bit for bit.
struct TOneStationCase {
    std::string Name;
    TLaw Interarrival;
    TLaw Service;
    std::int64_t Servers;
    std::optional<std::int64_t> Capacity;
    double WarmUp;
};

class OneStationNetwork : public testing::TestWithParam<TOneStationCase> {};

TEST_P(OneStationNetwork, MeasuresWhatTheSingleStationMeasures)
{
    const TOneStationCase& c = GetParam();
    TModelParameters p(60, 45, 28800);
    p.Interarrival = c.Interarrival;
    p.Service = c.Service;
    p.Servers = c.Servers;
    p.Capacity = c.Capacity;
    p.WarmUp = c.WarmUp;
    const TNetworkModel network = SingleStation(p);
    for (std::uint64_t run = 0; run < 20; ++run) {
        TRunEngines single = RunEngines(11, run);
        TQueueSystem station(p, single.Arrivals, single.Services);
        ASSERT_TRUE(station.Run(NoStop));
        TNetworkEngines engines = NetworkEngines(network, 11, run);
        TNetworkSystem system(network, engines);
        ASSERT_TRUE(system.Run(NoStop));
        const TRunMeasures& a = station.Measures();
        const TRunMeasures& b = system.Measures().Stations[0];
        SCOPED_TRACE("run " + std::to_string(run));
        EXPECT_EQ(a.Served, b.Served);
        EXPECT_EQ(a.TotalWait, b.TotalWait);
        EXPECT_EQ(a.WindowWait, b.WindowWait);
        EXPECT_EQ(a.MaxWait, b.MaxWait);
        EXPECT_EQ(a.MaxQueue, b.MaxQueue);
        EXPECT_EQ(a.BusyTime, b.BusyTime);
        EXPECT_EQ(a.Lost, b.Lost);
        EXPECT_EQ(a.PeakQueue, b.PeakQueue);
        EXPECT_EQ(a.Departed, b.Departed);
        EXPECT_EQ(a.TotalTimeInSystem, b.TotalTimeInSystem);
        EXPECT_EQ(station.Time(), system.Time());
        EXPECT_EQ(station.EventCount(), system.EventCount());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Family, OneStationNetwork,
    testing::Values(
        TOneStationCase{"MM1", {}, {}, 1, std::nullopt, 0},
        TOneStationCase{"MM1WarmUp", {}, {}, 1, std::nullopt, 5000},
        TOneStationCase{"MM3Capacity5", {}, {}, 3, 5, 0},
        TOneStationCase{"MM1Capacity1WarmUp", {}, {}, 1, 1, 1000},
        TOneStationCase{"GammaService", {}, Law(TLawKind::Gamma, 0.5), 1, std::nullopt, 0},
        TOneStationCase{"LognormalGapsTwoServers", Law(TLawKind::Lognormal, 2), {}, 2, 4, 0},
        TOneStationCase{"ErlangAndHyperexponential", Law(TLawKind::Erlang, 3), Law(TLawKind::Hyperexponential, 2), 1,
                        std::nullopt, 300},
        TOneStationCase{"UniformService", {}, Law(TLawKind::Uniform, 0.3), 2, std::nullopt, 0},
        TOneStationCase{"DeterministicGaps", Law(TLawKind::Deterministic), {}, 1, 3, 0}),
    [](const auto& info) { return info.param.Name; });

// A figure of a run, and what theory says its mean over long runs is.
struct TFigure {
    std::string Name;
    std::function<double(const TNetworkMeasures&, const TNetworkModel&)> Of;
    double Expected;
};

struct TNetworkCase {
    std::string Name;
    std::function<TNetworkModel()> Model;
    std::vector<TFigure> Figures;
};

TStation Station(std::string name, double meanService, std::int64_t servers = 1)
{
    TStation station;
    station.Name = std::move(name);
    station.MeanService = meanService;
    station.Servers = servers;
    return station;
}

// Exponential gaps of mean `mean` at the first station.
TSource Source(double mean)
{
    TSource source;
    source.MeanInterarrival = mean;
    return source;
}

double AverageWait(const TNetworkMeasures& m, std::size_t i)
{
    return m.Stations[i].TotalWait / static_cast<double>(m.Stations[i].Served);
}

double Utilisation(const TNetworkMeasures& m, const TNetworkModel& model, std::size_t i)
{
    const auto servers = static_cast<double>(model.Stations[i].Servers);
    return m.Stations[i].BusyTime / (servers * model.Horizon);
}

TNetworkModel Tandem()
{
    // Five M/M/1 stations in line: by Burke's theorem each sees Poisson
    // arrivals of rate 1/60, so each is M/M/1 with rho = 45/60 = 0.75 and
    // W_q = rho / (mu - lambda) = 0.75 / (1/45 - 1/60) = 135.
    TNetworkModel m;
    for (int k = 0; k < 5; ++k)
        m.Stations.push_back(Station("s" + std::to_string(k), 45));
    m.Sources.push_back(Source(60));
    m.Routing.assign(5, std::vector<double>(5, 0.0));
    for (std::size_t k = 0; k + 1 < 5; ++k)
        m.Routing[k][k + 1] = 1;
    m.WarmUp = 20000;
    m.Horizon = 1e6;
    return m;
}

TNetworkModel Feedback()
{
    // One M/M/1 station that sends half its clients back to itself: the
    // traffic equation lambda = 1/120 + lambda/2 gives lambda = 1/60, so with
    // services of mean 30, rho = 0.5 and, in Jackson's product form, each
    // visit waits W_q = rho / (mu - lambda) = 0.5 / (1/30 - 1/60) = 30. A
    // client makes 2 visits on average, each of 30 + 30, so its time in the
    // network is 120.
    TNetworkModel m;
    m.Stations.push_back(Station("desk", 30));
    m.Sources.push_back(Source(120));
    m.Routing = {{0.5}};
    m.WarmUp = 10000;
    m.Horizon = 300000;
    return m;
}

TNetworkModel MachineRepair()
{
    // Three machines that work for an exponential time of mean 100 and then
    // queue for one repairer who takes an exponential time of mean 20: the
    // finite-source M/M/1//3 with r = lambda/mu = 0.2. p0 = 1 / (1 + 3r + 6r^2
    // + 6r^3) = 1 / 1.888 = 0.529661; the repairer is busy 1 - p0 = 0.470339
    // of the time, so X = 0.470339 / 20 = 0.0235169 repairs per unit of time
    // and a machine starts work every N / X = 127.568 units.
    TNetworkModel m;
    m.Stations.push_back(Station("working", 100, InfiniteServers));
    m.Stations.push_back(Station("repair", 20));
    m.Routing = {{0, 1}, {1, 0}};
    m.Population = 3;
    m.Start = 0;
    m.WarmUp = 2000;
    m.Horizon = 300000;
    return m;
}

// Each station draws from streams of its own: slowing the fourth station of
// a tandem changes nothing upstream of it, and the same run of the same
// model twice is the same, bit for bit.
TEST(NetworkStreams, ChangingOneStationLeavesTheOthersDrawsAlone)
{
    TNetworkModel model = Tandem();
    model.Horizon = 50000;
    TNetworkModel slower = model;
    slower.Stations[3].MeanService = 40;
    slower.Stations[3].Service.Kind = TLawKind::Gamma;
    slower.Stations[3].Service.Parameter = 0.5;
    auto measures = [](const TNetworkModel& m) {
        TNetworkEngines engines = NetworkEngines(m, 3, 9);
        TNetworkSystem system(m, engines);
        EXPECT_TRUE(system.Run(NoStop));
        return system.Measures();
    };
    const TNetworkMeasures a = measures(model), b = measures(slower), again = measures(model);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("station " + std::to_string(i));
        EXPECT_EQ(a.Stations[i].TotalWait, again.Stations[i].TotalWait);
        if (i < 3) {
            EXPECT_EQ(a.Stations[i].Served, b.Stations[i].Served);
            EXPECT_EQ(a.Stations[i].TotalWait, b.Stations[i].TotalWait);
            EXPECT_EQ(a.Stations[i].BusyTime, b.Stations[i].BusyTime);
        }
    }
    EXPECT_NE(a.Stations[3].TotalWait, b.Stations[3].TotalWait);
    EXPECT_EQ(a.TotalTimeInNetwork, again.TotalTimeInNetwork);
}

class NetworkAgainstTheory : public testing::TestWithParam<TNetworkCase> {};

// A hundred long seeded runs: every figure's mean lies within four standard
// errors of theory.
TEST_P(NetworkAgainstTheory, LongRunsAgreeWithTheory)
{
    const TNetworkCase& c = GetParam();
    const TNetworkModel model = c.Model();
    const int runs = 100;
    std::vector<std::vector<double>> values(c.Figures.size());
    for (int run = 0; run < runs; ++run) {
        TNetworkEngines engines = NetworkEngines(model, 5, static_cast<std::uint64_t>(run));
        TNetworkSystem system(model, engines);
        ASSERT_TRUE(system.Run(NoStop));
        for (std::size_t f = 0; f < c.Figures.size(); ++f)
            values[f].push_back(c.Figures[f].Of(system.Measures(), model));
    }
    for (std::size_t f = 0; f < c.Figures.size(); ++f) {
        double sum = 0, squares = 0;
        for (double v : values[f])
            sum += v;
        const double mean = sum / runs;
        for (double v : values[f])
            squares += (v - mean) * (v - mean);
        const double error = std::sqrt(squares / (runs - 1) / runs);
        EXPECT_NEAR(mean, c.Figures[f].Expected, 4 * error) << c.Figures[f].Name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Jackson, NetworkAgainstTheory,
    testing::Values(
        TNetworkCase{"Tandem",
                     Tandem,
                     {{"clients entered per unit of time",
                       [](auto& m, auto& model) { return static_cast<double>(m.Entered) / model.Horizon; }, 1.0 / 60},
                      {"first station's wait", [](auto& m, auto&) { return AverageWait(m, 0); }, 135},
                      {"last station's wait", [](auto& m, auto&) { return AverageWait(m, 4); }, 135},
                      {"last station's utilisation", [](auto& m, auto& model) { return Utilisation(m, model, 4); },
                       0.75},
                      {"time in network",
                       [](auto& m, auto&) { return m.TotalTimeInNetwork / static_cast<double>(m.Left); }, 5 * 180},
                      {"number in network", [](auto& m, auto& model) { return m.NumberInNetworkArea / model.Horizon; },
                       5 * 3}}},
        TNetworkCase{"Feedback",
                     Feedback,
                     {{"wait per visit", [](auto& m, auto&) { return AverageWait(m, 0); }, 30},
                      {"utilisation", [](auto& m, auto& model) { return Utilisation(m, model, 0); }, 0.5},
                      {"time in network",
                       [](auto& m, auto&) { return m.TotalTimeInNetwork / static_cast<double>(m.Left); }, 120}}},
        TNetworkCase{"MachineRepair",
                     MachineRepair,
                     {{"repairer busy", [](auto& m, auto& model) { return Utilisation(m, model, 1); }, 0.470339},
                      {"cycle time",
                       [](auto& m, auto&) { return m.TotalCycleTime / static_cast<double>(m.Cycles); }, 127.568},
                      {"starts of work per unit of time",
                       [](auto& m, auto& model) { return static_cast<double>(m.Completions) / model.Horizon; },
                       0.0235169},
                      {"number in network", [](auto& m, auto& model) { return m.NumberInNetworkArea / model.Horizon; },
                       3}}}),
    [](const auto& info) { return info.param.Name; });

} // namespace
} // namespace mm1sim
