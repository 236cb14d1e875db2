#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/day_trace.hpp"
#include "experiment/seeded_experiment.hpp"
#include "support/models.hpp"

using namespace mm1sim;

namespace {

struct DayCase {
    const char* name;
    TModelParameters parameters;
    std::uint64_t seed;
    std::uint64_t run;
};

// `p` with deterministic gaps and services, whose events meet. O(1).
TModelParameters Deterministic(TModelParameters p)
{
    p.Interarrival = Law(TLawKind::Deterministic);
    p.Service = Law(TLawKind::Deterministic);
    return p;
}

class DayTrace : public testing::TestWithParam<DayCase> {};

TEST_P(DayTrace, IsTheExperimentsRunOfThatIndex)
{
    const DayCase& c = GetParam();
    // Runs 0 to K of the experiment, as mm1sim-cli --per-run computes them.
    std::vector<TRunRow> rows;
    TRunOptions options;
    options.PerRun = [&rows](const TRunRow& r) { rows.push_back(r); };
    RunSeededExperiment({c.parameters, c.seed, 0, c.run + 1}, options);

    const TRunRow& row = rows.back();
    const TRunRecord& traced = TraceDay(c.parameters, c.seed, c.run).Record;
    EXPECT_EQ(traced.Run, c.run);
    EXPECT_EQ(traced.Events, row.Events);
    EXPECT_EQ(traced.Result.Served, row.Result.Served);
    EXPECT_EQ(traced.Result.AverageWait, row.Result.AverageWait);
    EXPECT_EQ(traced.Result.MaxWait, row.Result.MaxWait);
    EXPECT_EQ(traced.Result.AverageQueueLength, row.Result.AverageQueueLength);
    EXPECT_EQ(traced.Result.MaxQueue, row.Result.MaxQueue);
}

TEST_P(DayTrace, ServiceStartsAddUpToTheRunsResults)
{
    const DayCase& c = GetParam();
    const TDayTrace trace = TraceDay(c.parameters, c.seed, c.run);
    const TRunResult& result = trace.Record.Result;
    ASSERT_EQ(trace.Services.size(), static_cast<std::size_t>(result.Served));
    double total = 0, longest = 0;
    std::int64_t most = 0;
    for (const TServiceStart& s : trace.Services) {
        total += s.Wait;
        longest = std::max(longest, s.Wait);
        most = std::max(most, s.Waiting);
    }
    // Summed in the model's order, so exactly its total.
    EXPECT_EQ(total / static_cast<double>(result.Served), result.AverageWait);
    EXPECT_EQ(total / c.parameters.Horizon, result.AverageQueueLength);
    EXPECT_EQ(longest, result.MaxWait);
    EXPECT_EQ(most, result.MaxQueue);
    EXPECT_GT(trace.End, c.parameters.Horizon);
    EXPECT_LE(trace.Services.back().Time, trace.End);
}

// The line, first in first out: the k-th client to leave it is the k-th to
// join it, so the steps alone give every wait that was not zero.
TEST_P(DayTrace, LineStepsGiveTheWaitsOfTheServices)
{
    const DayCase& c = GetParam();
    const TDayTrace trace = TraceDay(c.parameters, c.seed, c.run);
    std::deque<double> joined;
    std::vector<double> waits;
    std::int32_t waiting = 0, most = 0;
    double last = 0;
    for (const TLineChange& change : trace.Line) {
        ASSERT_GE(change.Time, last);
        ASSERT_LE(change.Time, trace.End);
        last = change.Time;
        if (change.Waiting == waiting + 1) {
            joined.push_back(change.Time);
        } else {
            ASSERT_EQ(change.Waiting, waiting - 1) << "at " << change.Time;
            ASSERT_FALSE(joined.empty());
            waits.push_back(change.Time - joined.front());
            joined.pop_front();
        }
        waiting = change.Waiting;
        most = std::max(most, waiting);
    }
    std::vector<double> served;
    for (const TServiceStart& s : trace.Services)
        if (s.Wait > 0)
            served.push_back(s.Wait);
    EXPECT_EQ(waits, served);
    // After its last peak the line either shrinks, by a service start that
    // leaves one fewer, or stays so to the end.
    EXPECT_GE(most, trace.Record.Result.MaxQueue);
    EXPECT_TRUE(most <= trace.Record.Result.MaxQueue + 1 || most == waiting) << most;
}

// What the single station's engine tells its observer as it runs: the
// line's changes and the service starts, as the day's picture drew them
// before it read the clients' trace.
class TEngineTold final : public TModelObserver {
public:
    void Arrived(double time, std::int64_t waiting) override
    {
        End = time;
        Change(time, waiting);
    }
    void ServiceStarted(double time, double wait, std::int64_t waiting) override
    {
        Services.push_back({time, wait, waiting});
        Change(time, waiting);
    }
    void Departed(double time) override { End = time; }

    double End = 0;
    std::vector<TLineChange> Line;
    std::vector<TServiceStart> Services;

private:
    void Change(double time, std::int64_t waiting)
    {
        if (waiting != Waiting)
            Line.push_back({time, waiting});
        Waiting = waiting;
    }
    std::int64_t Waiting = 0;
};

// The day read from the clients' trace is the day the engine itself tells,
// step for step and bit for bit.
TEST_P(DayTrace, IsWhatTheEngineTellsAsItRuns)
{
    const DayCase& c = GetParam();
    const TDayTrace trace = TraceDay(c.parameters, c.seed, c.run);
    TEngineTold told;
    TRunRecord record;
    const std::atomic<bool> never{false};
    ASSERT_TRUE(RunSeeded(c.parameters, c.seed, c.run, never, record, &told));
    EXPECT_EQ(trace.End, told.End);
    EXPECT_EQ(trace.Line, told.Line);
    ASSERT_EQ(trace.Services.size(), told.Services.size());
    for (std::size_t k = 0; k < told.Services.size(); ++k) {
        EXPECT_EQ(trace.Services[k].Time, told.Services[k].Time) << k;
        EXPECT_EQ(trace.Services[k].Wait, told.Services[k].Wait) << k;
        EXPECT_EQ(trace.Services[k].Waiting, told.Services[k].Waiting) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DayTrace,
    testing::Values(DayCase{"DesignedDay", {}, 7, 3}, DayCase{"NearlyFull", {50, 49, 20000}, 1, 0},
                    DayCase{"Overloaded", {40, 45, 5000}, 99, 2}, DayCase{"Light", {100, 10, 28800}, 0, 5},
                    DayCase{"ShortestHorizon", {60, 45, 1}, 3, 1},
                    DayCase{"ThreeServersCapacityFive", FamilyModel(20, 50, 5000, 3, 5), 5, 1},
                    DayCase{"DeterministicTies", Deterministic(FamilyModel(60, 60, 3000, 2)), 2, 0}),
    [](const auto& info) { return info.param.name; });

} // namespace
