#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sim/model.hpp"
#include "sim/run_stream.hpp"
#include "sim/uniform_source.hpp"
#include "support/zero_engine.hpp"

using namespace mm1sim;

namespace {

std::vector<double> FirstDraws(TUniformSource& source, int n)
{
    std::vector<double> draws;
    for (int i = 0; i < n; ++i)
        draws.push_back(source.Draw());
    return draws;
}

struct StreamCase {
    const char* name;
    std::uint64_t seedA, runA, seedB, runB;
    bool same;
};

class RunStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(RunStreams, DependOnSeedAndRunAlone)
{
    const StreamCase& c = GetParam();
    TSeededSource a(c.seedA, c.runA), b(c.seedB, c.runB);
    EXPECT_EQ(FirstDraws(a, 64) == FirstDraws(b, 64), c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunStreams,
    testing::Values(StreamCase{"SameSeedSameRun", 7, 3, 7, 3, true},
                    StreamCase{"NextRun", 7, 3, 7, 4, false},
                    StreamCase{"NextSeed", 7, 3, 8, 3, false},
                    // The run index is mixed with a hash of the seed, not
                    // added to the seed, so shifted pairs do not collide.
                    StreamCase{"SeedAndRunSwapped", 3, 7, 7, 3, false},
                    StreamCase{"ShiftedPair", 7, 4, 8, 3, false},
                    StreamCase{"ExtremeSeed", UINT64_MAX, 0, 0, UINT64_MAX, false}),
    [](const auto& info) { return info.param.name; });

TEST(RunStreams, AreFixedAcrossBuildsAndMachines)
{
    // Published figures are reproduced from their seeds, so the stream of a
    // (seed, run) pair may never change within a version. The expected words
    // come from a separate implementation of the documented construction
    // (SplitMix64 mixer, PCG64 XSL-RR with its 128-bit multiplier).
    TRunEngine engine = RunEngine(7, 0);
    EXPECT_EQ(engine(), 0xa9fa8e495bb8e346u);
    EXPECT_EQ(engine(), 0xd3bea0aa9a954839u);
    EXPECT_EQ(RunEngine(UINT64_MAX, 123456789)(), 0x33805beca9d14052u);
    TSeededSource source(0, 0);
    EXPECT_EQ(source.Draw(), (0x8d3b06ba99401007u >> 11) * 0x1.0p-53);
    // The service stream: the next four SplitMix64 words of the same state.
    // Words from tests/sim/run_streams.py, written apart from this code.
    TRunEngines engines = RunEngines(7, 0);
    EXPECT_EQ(engines.Arrivals(), 0xa9fa8e495bb8e346u);
    EXPECT_EQ(engines.Services(), 0xc1ce34bbb8b8db0au);
    EXPECT_EQ(engines.Services(), 0x3a3b2c176159166du);
    EXPECT_EQ(RunEngines(UINT64_MAX, 123456789).Services(), 0x83c4645f091affc7u);
    EXPECT_EQ(RunEngines(0, 0).Services(), 0x3534a9c2ddbb4f77u);
}

TEST(RunStreams, DrawsAreUniformsInTheHalfOpenUnitInterval)
{
    TSeededSource source(1, 2);
    double sum = 0;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        const double u = source.Draw();
        ASSERT_GE(u, 0);
        ASSERT_LT(u, 1);
        sum += u;
    }
    // Mean of n uniforms: 0.5 with standard deviation 1/sqrt(12n) = 0.0009.
    EXPECT_NEAR(sum / n, 0.5, 0.005);
}

TEST(RunStreams, ReseedRestartsTheSameStream)
{
    TSeededSource source(11, 5);
    const std::vector<double> first = FirstDraws(source, 8);
    source.Reseed();
    EXPECT_EQ(FirstDraws(source, 8), first);
}

// A zero draw would give the designed model an infinite time; a seeded
// source passes over it, and every other draw stays the stream's own.
TEST(SeededSource, PassesOverAZeroDrawAndKeepsTheRest)
{
    TRunEngine reference = EngineThatDrawsZeroNext();
    ASSERT_EQ(reference(), 0u);
    TSeededSource source(EngineThatDrawsZeroNext());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(source.Draw(), UniformDraw(reference)) << i;
    TSeededSource again(EngineThatDrawsZeroNext());
    TModel model(again);
    model.Run();
    EXPECT_GT(model.Served(), 400);
}

// A clock that reads whatever the test last set.
std::uint64_t FakeTicks = 0;
std::uint64_t FakeClock() { return FakeTicks; }

TEST(ClockSeededSource, ReseedsFromTheClockReading)
{
    // Both sources have reseeded once (at construction), so their counts
    // agree; only the clock reading tells them apart.
    FakeTicks = 1000;
    TClockSeededSource a(FakeClock);
    FakeTicks = 1001;
    TClockSeededSource b(FakeClock);
    FakeTicks = 1000;
    TClockSeededSource c(FakeClock);
    const std::vector<double> drawsA = FirstDraws(a, 16);
    EXPECT_NE(drawsA, FirstDraws(b, 16));
    EXPECT_EQ(drawsA, FirstDraws(c, 16));
    // Within one clock tick the count still gives a new stream.
    a.Reseed();
    EXPECT_NE(FirstDraws(a, 16), drawsA);
}

struct TResults {
    std::int64_t Served;
    double TotalWait;
    std::int64_t MaxQueue;
};

TResults ResultsOf(const TModel& m) { return {m.Served(), m.TotalWait(), m.MaxQueue()}; }

void ExpectSameResults(const TModel& a, const TModel& b)
{
    EXPECT_EQ(a.Served(), b.Served());
    EXPECT_EQ(a.TotalWait(), b.TotalWait());
    EXPECT_EQ(a.MaxWait(), b.MaxWait());
    EXPECT_EQ(a.MaxQueue(), b.MaxQueue());
    EXPECT_EQ(a.EventCount(), b.EventCount());
}

TEST(ModelWithSource, DefaultParametersRunTheDesignedModel)
{
    TSeededSource forDesigned(5, 9), forOwn(5, 9);
    TScopedUniformSource scope(forDesigned);
    TModel designed;
    designed.Run();
    TModel own(forOwn);
    own.Run();
    ExpectSameResults(designed, own);
    EXPECT_GT(own.Time(), Horizon);
}

TEST(ModelWithSource, FollowsItsParameters)
{
    const TModelParameters p{10, 8, 500};
    TSeededSource source(5, 9);
    TModel m(source, p);
    m.Run();
    EXPECT_GT(m.Time(), 500);
    EXPECT_EQ(m.AverageQueueLength(), m.TotalWait() / 500);
    // About 50 arrivals in 500 time units with a mean gap of 10.
    EXPECT_GT(m.Served(), 20);
    EXPECT_LT(m.Served(), 90);
}

TEST(ModelWithSource, StopsWhenAskedAndFinishesOtherwise)
{
    TSeededSource a(1, 1), b(1, 1);
    const TModelParameters longRun{60, 45, 1e7};
    std::atomic<bool> stop{true};
    TModel stopped(a, longRun);
    EXPECT_FALSE(stopped.Run(stop));
    EXPECT_EQ(stopped.EventCount(), 1024);
    std::atomic<bool> go{false};
    TModel finished(b);
    EXPECT_TRUE(finished.Run(go));
    EXPECT_GT(finished.Time(), Horizon);
}

// Records what the observer hears, to rebuild the run's results from it.
class TTrace final : public TModelObserver {
public:
    void Arrived(double time, std::int64_t waiting) override
    {
        EXPECT_GE(time, LastTime);
        LastTime = time;
        ++Arrivals;
        MaxWaiting = std::max(MaxWaiting, waiting);
    }
    void ServiceStarted(double time, double wait, std::int64_t waiting) override
    {
        EXPECT_GE(time, LastTime);
        LastTime = time;
        ++Starts;
        TotalWait += wait;
        MaxWait = std::max(MaxWait, wait);
        MaxWaitingAtStart = std::max(MaxWaitingAtStart, waiting);
    }
    void Departed(double time) override
    {
        EXPECT_GE(time, LastTime);
        LastTime = time;
        ++Departures;
    }

    double LastTime = 0;
    std::int64_t Arrivals = 0, Starts = 0, Departures = 0;
    double TotalWait = 0, MaxWait = 0;
    std::int64_t MaxWaiting = 0, MaxWaitingAtStart = 0;
};

TEST(ModelObserver, HearsEveryChangeOfTheRun)
{
    TSeededSource traced(3, 14), plain(3, 14);
    TTrace trace;
    TModel observed(traced, {}, &trace);
    observed.Run();
    TModel unobserved(plain);
    unobserved.Run();
    ExpectSameResults(observed, unobserved);
    EXPECT_EQ(trace.Starts, observed.Served());
    EXPECT_EQ(trace.TotalWait, observed.TotalWait());
    EXPECT_EQ(trace.MaxWait, observed.MaxWait());
    EXPECT_EQ(trace.MaxWaitingAtStart, observed.MaxQueue());
    // The line is longest just after an arrival, one more than the next
    // service start leaves unless that start came first.
    EXPECT_GE(trace.MaxWaiting, observed.MaxQueue());
    EXPECT_EQ(trace.Arrivals + trace.Departures, observed.EventCount());
}

TEST(ModelWithSource, RunsOnManyThreadsAtOnce)
{
    // Each thread has its own sources; the results must match a serial run.
    constexpr int threads = 4;
    std::vector<TResults> serial, parallel(threads);
    for (int t = 0; t < threads; ++t) {
        TSeededSource source(21, t);
        TModel m(source);
        m.Run();
        serial.push_back(ResultsOf(m));
    }
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &parallel] {
            for (int repeat = 0; repeat < 20; ++repeat) {
                TSeededSource source(21, t);
                TModel m(source);
                m.Run();
                parallel[t] = ResultsOf(m);
            }
        });
    for (std::thread& w : workers)
        w.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(parallel[t].Served, serial[t].Served) << t;
        EXPECT_EQ(parallel[t].TotalWait, serial[t].TotalWait) << t;
        EXPECT_EQ(parallel[t].MaxQueue, serial[t].MaxQueue) << t;
    }
}

} // namespace
