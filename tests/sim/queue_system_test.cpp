#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/queue_system.hpp"
#include "support/models.hpp"
#include "support/zero_engine.hpp"

using namespace mm1sim;

namespace {

const std::atomic<bool> Never{false};

TLaw Deterministic() { return Law(TLawKind::Deterministic); }

TModelParameters DeterministicModel(double gap, double service, double horizon, std::int64_t servers = 1,
                                    std::optional<std::int64_t> capacity = std::nullopt, double warmUp = 0)
{
    TModelParameters p = FamilyModel(gap, service, horizon, servers, capacity, warmUp);
    p.Interarrival = p.Service = Deterministic();
    return p;
}

// The measures of one whole run of `p`, which must end past its window.
TRunMeasures Measured(const TModelParameters& p)
{
    TRunEngines engines = RunEngines(1, 0);
    TQueueSystem system(p, engines.Arrivals, engines.Services);
    EXPECT_TRUE(system.Run(Never));
    EXPECT_GT(system.Time(), p.WarmUp + p.Horizon);
    return system.Measures();
}

struct HandWorkedCase {
    const char* name;
    TModelParameters parameters;
    std::int64_t served;
    double totalWait;
    double maxWait;
    std::int64_t maxQueue;
    double busyTime;
    std::int64_t lost;
    // The longest line at any instant of the window.
    std::int64_t peakQueue = 0;
};

class QueueSystemByHand : public testing::TestWithParam<HandWorkedCase> {};

// Deterministic gaps and services make every figure a matter of counting.
TEST_P(QueueSystemByHand, MeasuresWhatCountingGives)
{
    const HandWorkedCase& c = GetParam();
    const TRunMeasures m = Measured(c.parameters);
    EXPECT_EQ(m.Served, c.served);
    EXPECT_DOUBLE_EQ(m.TotalWait, c.totalWait);
    EXPECT_DOUBLE_EQ(m.MaxWait, c.maxWait);
    EXPECT_EQ(m.MaxQueue, c.maxQueue);
    EXPECT_DOUBLE_EQ(m.BusyTime, c.busyTime);
    EXPECT_EQ(m.Lost, c.lost);
    EXPECT_EQ(m.PeakQueue, c.peakQueue);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueueSystemByHand,
    testing::Values(
        // Arrivals at 0, 60, ..., 28800 each find the server idle; the last
        // begins at the horizon itself, so its service adds no busy time.
        HandWorkedCase{"DD1", DeterministicModel(60, 45, 28800), 481, 0, 0, 0, 480 * 45.0, 0},
        // A departure and an arrival at one time: the departure goes first,
        // so nobody waits.
        HandWorkedCase{"DD1Ties", DeterministicModel(45, 45, 450), 11, 0, 0, 0, 450, 0},
        // Services of 90 every 60: client k waits 30k until the line ends at
        // the horizon 600 (arrivals 0..600, starts at 0, 90, ..., 540, 630).
        // The line of 3 left at the start past the end (630) stood at 4 from
        // the arrival at 600 on: clients 7 to 10.
        HandWorkedCase{"DD1Growing", DeterministicModel(60, 90, 600), 8, 30.0 * (0 + 1 + 2 + 3 + 4 + 5 + 6 + 7),
                       210, 3, 600, 0, 4},
        // Measured from 500 to 530, where nothing happens: clients 6, 7 and
        // 8 wait all through it; the departure at 540 is handled in full and
        // starts client 6, who arrived at 360.
        HandWorkedCase{"DD1LineAtWindowStart", DeterministicModel(60, 90, 30, 1, std::nullopt, 500), 1, 180, 180, 2,
                       30, 0, 3},
        // Two servers of 45 for arrivals every 30: always one or two busy,
        // never a wait; clients 0 to 8 served within [0, 300], client 9 for
        // 30 of its 45 before the end.
        HandWorkedCase{"DD2", DeterministicModel(30, 45, 300, 2), 11, 0, 0, 0, 9 * 45.0 + 30, 0},
        // One place for services of 45 every 30: every other arrival (30,
        // 90, ..., 270) finds it full.
        HandWorkedCase{"DD1Capacity1", DeterministicModel(30, 45, 300, 1, 1), 6, 0, 0, 0, 5 * 45.0, 5},
        // Measured from 100 to 400: starts at 120, 180, ..., 360; busy time
        // is the window's share of [60, 105], four whole services and
        // [360, 405].
        HandWorkedCase{"DD1WarmUp", DeterministicModel(60, 45, 300, 1, std::nullopt, 100), 5, 0, 0, 0,
                       5 + 45 * 4.0 + 40, 0},
        // One place, and every arrival meets the departure of the client
        // before it: only if the departure goes first do all 11 get in.
        HandWorkedCase{"DD1Capacity1Ties", DeterministicModel(1, 1, 10, 1, 1), 11, 0, 0, 0, 10, 0},
        // As DD1Capacity1 but measured from 100 to 400: the arrivals at odd
        // multiples of 30 are turned away, and five of them (150 to 390) are
        // inside the window; those at 30 and 90 are not counted.
        HandWorkedCase{"DD1Capacity1WarmUp", DeterministicModel(30, 45, 300, 1, 1, 100), 5, 0, 0, 0,
                       5 + 45 * 4.0 + 40, 5}),
    [](const auto& info) { return info.param.name; });

struct DecimalCase {
    const char* name;
    TModelParameters parameters;
    std::int64_t served;
    double busyTime;
};

class QueueSystemDecimalTies : public testing::TestWithParam<DecimalCase> {};

// Means that are no sums of powers of two: arrival and departure times that
// are equal in exact arithmetic round apart, and must still meet, so that no
// client waits and none is turned away.
TEST_P(QueueSystemDecimalTies, MeetAsInExactArithmetic)
{
    const DecimalCase& c = GetParam();
    const TRunMeasures m = Measured(c.parameters);
    EXPECT_EQ(m.Served, c.served);
    EXPECT_EQ(m.TotalWait, 0);
    EXPECT_EQ(m.MaxWait, 0);
    EXPECT_EQ(m.MaxQueue, 0);
    EXPECT_EQ(m.Lost, 0);
    EXPECT_NEAR(m.BusyTime, c.busyTime, 1e-9 * c.busyTime);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueueSystemDecimalTies,
    testing::Values(
        // Arrivals at 0, 0.1, ..., 28800, each meeting the departure of the
        // client before it: the server is busy all the time.
        DecimalCase{"DD1", DeterministicModel(0.1, 0.1, 28800), 288001, 28800},
        DecimalCase{"DD1Capacity1", DeterministicModel(0.1, 0.1, 28800, 1, 1), 288001, 28800},
        // Every arrival from 0.2 on meets a departure; the second server
        // starts at 0.1.
        DecimalCase{"DD2Capacity2", DeterministicModel(0.1, 0.2, 28800, 2, 2), 288001, 2 * 28800 - 0.1},
        DecimalCase{"DD3Capacity3", DeterministicModel(0.1, 0.3, 2880, 3, 3), 28801, 3 * 2880 - 0.3},
        DecimalCase{"DD1WarmUp", DeterministicModel(0.7, 0.7, 700, 1, 1, 70), 1001, 700}),
    [](const auto& info) { return info.param.name; });

// The times at which clients arrive, as an observer sees them.
class TArrivalRecorder final : public TModelObserver {
public:
    void Arrived(double time, std::int64_t) override { Times.push_back(time); }
    void ServiceStarted(double, double, std::int64_t) override {}
    void Departed(double) override {}
    std::vector<double> Times;
};

std::vector<double> ArrivalTimes(TModelParameters p)
{
    TRunEngines engines = RunEngines(11, 3);
    TArrivalRecorder recorder;
    TQueueSystem system(p, engines.Arrivals, engines.Services, &recorder);
    EXPECT_TRUE(system.Run(Never));
    return recorder.Times;
}

// Common random numbers: the k-th client arrives at the same time whatever
// the servers or the service law, as the gaps have a stream of their own.
TEST(QueueSystemStreams, ArrivalsDoNotDependOnServersOrServiceLaw)
{
    TModelParameters one;
    one.Horizon = 5000;
    TModelParameters three = one;
    three.Servers = 3;
    three.MeanService = 150;
    TModelParameters deterministicService = one;
    deterministicService.Service = Deterministic();
    const std::vector<double> reference = ArrivalTimes(one);
    ASSERT_GT(reference.size(), 50u);
    for (const TModelParameters& p : {three, deterministicService}) {
        const std::vector<double> times = ArrivalTimes(p);
        const std::size_t n = std::min(times.size(), reference.size());
        ASSERT_GT(n, reference.size() - 3);
        EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(n), times.begin()));
    }
}

// A zero from the generator (once in 2^64 draws) is a time like any other,
// not a failure of the run.
TEST(QueueSystemStreams, AZeroFromTheGeneratorLeavesTheRunWhole)
{
    TRunEngine probe = EngineThatDrawsZeroNext();
    ASSERT_EQ(probe(), 0u);
    for (const bool inGaps : {true, false}) {
        SCOPED_TRACE(inGaps ? "gaps" : "services");
        TRunEngines engines = RunEngines(5, 5);
        (inGaps ? engines.Arrivals : engines.Services) = EngineThatDrawsZeroNext();
        // The first client's service, or the second's gap, is drawn from the zero.
        TQueueSystem system(TModelParameters{}, engines.Arrivals, engines.Services);
        ASSERT_TRUE(system.Run(Never));
        EXPECT_GT(system.Measures().Served, 400);
    }
}

// Each service start's time and wait, in the order they come.
class TStartRecorder : public TModelObserver {
public:
    void Arrived(double, std::int64_t) override {}
    void ServiceStarted(double time, double wait, std::int64_t) override { Starts.push_back({time, wait}); }
    void Departed(double) override {}
    std::vector<std::pair<double, double>> Starts;
};

struct ServersCase {
    std::string Name;
    std::int64_t Servers;
    // The load per server: below 1 servers stand idle, above it the line grows.
    double Load;
};

class QueueSystemServers : public testing::TestWithParam<ServersCase> {};

// First come, first served on C servers, without events: client k starts at
// the later of its arrival and the earliest time a server comes free
// (Kiefer and Wolfowitz's recursion), on the same draws. The event loop's
// heap of departures must give the very same starts, bit for bit.
TEST_P(QueueSystemServers, StartWhenTheRecursionSays)
{
    TModelParameters p;
    p.Servers = GetParam().Servers;
    p.MeanService = GetParam().Load * p.MeanInterarrival * static_cast<double>(p.Servers);
    p.Horizon = 20000;
    TRunEngines engines = RunEngines(17, 2);
    TStartRecorder recorder;
    TQueueSystem system(p, engines.Arrivals, engines.Services, &recorder);
    ASSERT_TRUE(system.Run(Never));
    ASSERT_GT(recorder.Starts.size(), 100u);

    TRunEngines draws = RunEngines(17, 2);
    TLawSampler gap(p.Interarrival, p.MeanInterarrival), service(p.Service, p.MeanService);
    std::vector<double> free(static_cast<std::size_t>(p.Servers), 0.0);
    double arrival = 0;
    for (std::size_t k = 0; k < recorder.Starts.size(); ++k) {
        const double nextArrival = arrival + gap(draws.Arrivals);
        const auto server = std::min_element(free.begin(), free.end());
        const double start = std::max(arrival, *server);
        *server = start + service(draws.Services);
        ASSERT_EQ(recorder.Starts[k].first, start) << "client " << k;
        ASSERT_EQ(recorder.Starts[k].second, start - arrival) << "client " << k;
        arrival = nextArrival;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QueueSystemServers,
                         testing::Values(ServersCase{"TwoIdleOften", 2, 0.6}, ServersCase{"FiveBusy", 5, 0.95},
                                         ServersCase{"SevenOverloaded", 7, 1.3},
                                         ServersCase{"SixtyFourIdleOften", 64, 0.75},
                                         ServersCase{"SixtyFourOverloaded", 64, 1.2}),
                         [](const auto& info) { return info.param.Name; });

struct GridCase {
    std::string Name;
    double Gap;
    double Service;
};

class QueueSystemGrid : public testing::TestWithParam<GridCase> {};

// Arrivals every G from time 0 and services of a fixed length S: at time t,
// floor(t / G) + 1 clients have come and, one at a time from 0, services have
// started floor(t / max(S, G)) + 1 times, so the line holds the difference
// and the server is busy unless the last service ended by t. Grid times
// 144 (j + 1) fall on arrivals and departures alike, where the state is the
// one after that instant's events, and gaps longer than 144 pass several.
TEST_P(QueueSystemGrid, HoldsTheStateAtEachGridTime)
{
    const double gap = GetParam().Gap;
    const double service = GetParam().Service;
    TModelParameters p = DeterministicModel(gap, service, 28800);
    TRunEngines engines = RunEngines(1, 1);
    TStateGrid grid;
    TQueueSystem system(p, engines.Arrivals, engines.Services, nullptr, &grid);
    ASSERT_TRUE(system.Run(Never));
    for (std::size_t j = 0; j < GridPoints; ++j) {
        const double t = 144.0 * static_cast<double>(j + 1);
        const double pace = std::max(service, gap);
        const auto arrived = static_cast<std::int64_t>(std::floor(t / gap)) + 1;
        const auto started = static_cast<std::int64_t>(std::floor(t / pace)) + 1;
        const double lastStart = pace * static_cast<double>(started - 1);
        EXPECT_EQ(grid.Waiting[j], arrived - started) << "t = " << t;
        EXPECT_EQ(grid.Busy[j], t < lastStart + service ? 1 : 0) << "t = " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QueueSystemGrid,
                         testing::Values(GridCase{"IdleBetweenClients", 60, 45}, GridCase{"LineGrows", 60, 90},
                                         GridCase{"QuietSpells", 600, 45}),
                         [](const auto& info) { return info.param.Name; });

TEST(QueueSystemRun, StopsWhenAsked)
{
    TModelParameters p;
    p.Horizon = 1e9;
    TRunEngines engines = RunEngines(1, 1);
    TQueueSystem system(p, engines.Arrivals, engines.Services);
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(system.Run(stop));
    EXPECT_EQ(system.EventCount(), 1024);
}

} // namespace

namespace {

// The line as an observer follows it, event by event: its length at the
// window's start and its longest inside the window.
class TLineWatcher final : public TModelObserver {
public:
    TLineWatcher(double start, double end) : Start(start), End(end) {}
    void Arrived(double time, std::int64_t waiting) override { Saw(time, waiting); }
    void ServiceStarted(double time, double, std::int64_t waiting) override { Saw(time, waiting); }
    void Departed(double) override {}
    std::int64_t Peak = 0;

private:
    void Saw(double time, std::int64_t waiting)
    {
        if (time < Start)
            Peak = waiting;
        else if (time <= End)
            Peak = std::max(Peak, waiting);
    }
    double Start, End;
};

} // namespace

// The peak line is the longest line at any instant of the window, counting
// the one standing when the window opens, and never below the designed
// longest line at a service start plus the client who left it.
TEST(QueueSystemPeakQueue, IsTheLongestLineAnObserverSees)
{
    for (const TModelParameters& p :
         {FamilyModel(60, 45, 28800), FamilyModel(60, 58, 5000, 1, std::nullopt, 3000),
          FamilyModel(20, 55, 3000, 3, 9, 500), FamilyModel(10, 45, 2000, 2, std::nullopt, 777)}) {
        for (std::uint64_t run = 0; run < 20; ++run) {
            TRunEngines engines = RunEngines(5, run);
            TLineWatcher watcher(p.WarmUp, p.WarmUp + p.Horizon);
            TQueueSystem system(p, engines.Arrivals, engines.Services, &watcher);
            ASSERT_TRUE(system.Run(Never));
            const TRunMeasures& m = system.Measures();
            EXPECT_EQ(m.PeakQueue, watcher.Peak) << "run " << run << " warm-up " << p.WarmUp;
            EXPECT_GE(m.PeakQueue, m.MaxQueue + (m.MaxQueue > 0 ? 1 : 0));
        }
    }
}
