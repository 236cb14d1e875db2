#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/seeded_experiment.hpp"
#include "experiment/statistics.hpp"
#include "experiment/summary.hpp"
#include "sim/errors.hpp"

using namespace mm1sim;

namespace {

TExperimentPlan Plan(std::uint64_t first, std::uint64_t runs)
{
    return {TModelParameters{}, 17, first, runs};
}

class SeededExperimentJobs : public testing::TestWithParam<int> {};

TEST_P(SeededExperimentJobs, GiveTheSameSumsAndRowsInRunOrder)
{
    const TPartialResult serial = RunSeededExperiment(Plan(40, 1100));
    std::vector<std::uint64_t> order;
    TRunOptions options;
    options.Jobs = GetParam();
    options.PerRun = [&order](const TRunRow& r) { order.push_back(r.Run); };
    const TPartialResult parallel = RunSeededExperiment(Plan(40, 1100), options);
    EXPECT_TRUE(parallel == serial);
    ASSERT_EQ(order.size(), 1100u);
    for (std::size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], 40 + i);
}

INSTANTIATE_TEST_SUITE_P(Jobs, SeededExperimentJobs, testing::Values(1, 2, 3, 8));

TEST(SeededExperiment, JoinedRangesEqualTheWhole)
{
    const TPartialResult whole = RunSeededExperiment(Plan(0, 300));
    for (std::uint64_t cut : {1u, 150u, 299u}) {
        const TPartialResult a = RunSeededExperiment(Plan(0, cut));
        const TPartialResult b = RunSeededExperiment(Plan(cut, 300 - cut));
        EXPECT_TRUE(Join(a, b) == whole) << cut;
        EXPECT_TRUE(Join(b, a) == whole) << cut;
    }
}

struct JoinCase {
    const char* name;
    TExperimentPlan b;
    const char* mentions;
};

class SeededExperimentJoin : public testing::TestWithParam<JoinCase> {};

TEST_P(SeededExperimentJoin, RefusesPartsOfDifferentExperimentsOrRanges)
{
    const TPartialResult a = RunSeededExperiment(Plan(10, 10));
    const TPartialResult b = RunSeededExperiment(GetParam().b);
    try {
        static_cast<void>(Join(a, b));
        FAIL() << "joined";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().mentions), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeededExperimentJoin,
    testing::Values(JoinCase{"Overlap", Plan(15, 10), "overlap"}, JoinCase{"Same", Plan(10, 10), "overlap"},
                    JoinCase{"Gap", Plan(21, 3), "missing"}, JoinCase{"GapBefore", Plan(0, 9), "missing"},
                    JoinCase{"OtherSeed", {TModelParameters{}, 18, 20, 5}, "seed"},
                    JoinCase{"OtherModel", {TModelParameters{60, 45, 1000}, 17, 20, 5}, "model"}),
    [](const auto& info) { return info.param.name; });

// A part that claims `runs` runs and `events` events without computing them,
// as one read from an edited file may.
TPartialResult Claimed(std::uint64_t first, std::uint64_t runs, std::uint64_t events)
{
    TPartialResult p;
    p.Plan = Plan(first, runs);
    for (TMoments& m : p.Moments)
        m = TMoments::FromParts(static_cast<std::int64_t>(runs), {});
    p.Events = events;
    return p;
}

struct CountCase {
    const char* name;
    TPartialResult a;
    TPartialResult b;
    const char* mentions;
};

class SeededExperimentJoinCounts : public testing::TestWithParam<CountCase> {};

TEST_P(SeededExperimentJoinCounts, JoinsOnlyWhatTheCountersHold)
{
    const CountCase& c = GetParam();
    if (c.mentions == nullptr) {
        const TPartialResult whole = Join(c.a, c.b);
        EXPECT_EQ(whole.Plan.Runs, c.a.Plan.Runs + c.b.Plan.Runs);
        EXPECT_EQ(whole.Moments[0].Count(), static_cast<std::int64_t>(whole.Plan.Runs));
        EXPECT_EQ(whole.Events, c.a.Events + c.b.Events);
        return;
    }
    try {
        static_cast<void>(Join(c.a, c.b));
        FAIL() << "joined";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
}

constexpr std::uint64_t CountMax = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, SeededExperimentJoinCounts,
    testing::Values(
        CountCase{"RunsUpToACount", Claimed(0, CountMax - 5, 1), Claimed(CountMax - 5, 5, 2), nullptr},
        CountCase{"RunsPastACount", Claimed(0, CountMax - 4, 1), Claimed(CountMax - 4, 5, 2), "more runs"},
        CountCase{"RunsPastACountSecondFirst", Claimed(5, CountMax, 1), Claimed(0, 5, 2), "more runs"},
        CountCase{"EventsUpToACount", Claimed(0, 1, UINT64_MAX - 7), Claimed(1, 1, 7), nullptr},
        CountCase{"EventsPastACount", Claimed(0, 1, UINT64_MAX - 7), Claimed(1, 1, 8), "more events"}),
    [](const auto& info) { return info.param.name; });

// Failures of two runs, each with its own error, and how long each run
// takes before it fails or finishes.
struct FailureCase {
    const char* name;
    std::uint64_t low, high;
    int lowDelayMs, highDelayMs;
    // The low run gives up (returns false) instead of throwing.
    bool lowGivesUp;
};

class FailingRun : public Exception {
public:
    explicit FailingRun(std::uint64_t run) : Exception("run " + std::to_string(run) + " failed"), Run(run) {}
    std::uint64_t Run;
};

class SeededExperimentLowestFailure : public testing::TestWithParam<std::tuple<FailureCase, int>> {};

TEST_P(SeededExperimentLowestFailure, PassesOnTheLowestFailingRunWhateverTheTiming)
{
    const auto& [c, jobs] = GetParam();
    TRunOptions options;
    options.Jobs = jobs;
    std::atomic<bool> callerStop{false};
    options.Stop = &callerStop;
    std::atomic<std::uint64_t> finishedBelowLow{0}, started{0};
    options.Run = [&](std::uint64_t run, const std::atomic<bool>& stop, TRunRecord& record) {
        ++started;
        if (run == c.low || run == c.high) {
            // Waits as a long run does, watching its stop flag.
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(run == c.low ? c.lowDelayMs : c.highDelayMs);
            while (std::chrono::steady_clock::now() < until)
                if (stop.load())
                    return false;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (run == c.low && c.lowGivesUp)
                return false;
            throw FailingRun(run);
        }
        if (!RunSeeded(TModelParameters{}, 1, run, stop, record))
            return false;
        if (run < c.low)
            ++finishedBelowLow;
        return true;
    };
    std::vector<std::uint64_t> named;
    options.Failed = [&named](std::uint64_t run) { named.push_back(run); };
    try {
        RunSeededExperiment(Plan(0, 100000), options);
        FAIL() << "finished";
    } catch (const FailingRun& e) {
        EXPECT_FALSE(c.lowGivesUp);
        EXPECT_EQ(e.Run, c.low);
    } catch (const ECancelled&) {
        EXPECT_TRUE(c.lowGivesUp);
    }
    // The run whose failure comes out is named, once.
    EXPECT_EQ(named, std::vector<std::uint64_t>{c.low});
    EXPECT_EQ(finishedBelowLow.load(), c.low);
    // Ended promptly: far from all of the runs were started.
    EXPECT_LT(started.load(), 20000u);
    // The runner stops its workers with flags of its own.
    EXPECT_FALSE(callerStop.load());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeededExperimentLowestFailure,
    testing::Combine(
        testing::Values(FailureCase{"Apart", 300, 2000, 0, 0, false},
                        // The higher run fails first, in the same chunk and in a later one.
                        FailureCase{"LowerFailsLaterNextToIt", 700, 701, 300, 0, false},
                        FailureCase{"LowerFailsLaterFarBelow", 60, 1500, 400, 0, false},
                        // The higher run would go on for long; the lower one stops it.
                        FailureCase{"HigherRunsLong", 600, 601, 50, 60000, false},
                        FailureCase{"LowerGivesUpLater", 700, 701, 300, 0, true}),
        testing::Values(1, 2, 4)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "Jobs" + std::to_string(std::get<1>(info.param));
    });

class SeededExperimentCallbackFailure : public testing::TestWithParam<int> {};

TEST_P(SeededExperimentCallbackFailure, EndsItAndLeavesTheCallersStopFlagAlone)
{
    TRunOptions options;
    options.Jobs = GetParam();
    std::atomic<bool> callerStop{false};
    options.Stop = &callerStop;
    options.PerRun = [](const TRunRow& record) {
        if (record.Run == 900)
            throw EZeroDivide();
    };
    // Nor is a failing callback a run's.
    bool named = false;
    options.Failed = [&named](std::uint64_t) { named = true; };
    EXPECT_THROW(RunSeededExperiment(Plan(0, 100000), options), EZeroDivide);
    EXPECT_FALSE(callerStop.load());
    EXPECT_FALSE(named);
}

INSTANTIATE_TEST_SUITE_P(Jobs, SeededExperimentCallbackFailure, testing::Values(1, 2));

// The serial loop and the parallel runner, each with the same expectations.
class SeededExperimentEitherRunner : public testing::TestWithParam<int> {};

TEST_P(SeededExperimentEitherRunner, HandsOverRowsAndProgressBeforeTheEndOfSlowRuns)
{
    constexpr std::uint64_t runs = 12;
    TRunOptions options;
    options.Jobs = GetParam();
    // Rows are counted on the calling thread and read on a worker's.
    std::atomic<std::uint64_t> rows{0}, rowsAtLastStart{0};
    std::uint64_t progressCalls = 0;
    options.Run = [&](std::uint64_t run, const std::atomic<bool>& stop, TRunRecord& record) {
        if (run == runs - 1)
            rowsAtLastStart = rows.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return RunSeeded(TModelParameters{}, 1, run, stop, record);
    };
    options.PerRun = [&rows](const TRunRow&) { ++rows; };
    options.Progress = [&](std::uint64_t done) {
        if (done < runs)
            ++progressCalls;
    };
    RunSeededExperiment(Plan(0, runs), options);
    EXPECT_EQ(rows.load(), runs);
    EXPECT_GT(rowsAtLastStart.load(), 0u);
    EXPECT_GT(progressCalls, 0u);
}

TEST_P(SeededExperimentEitherRunner, StopsWhenAskedAndStartsAtMostOneRunPerWorkerAfter)
{
    std::atomic<bool> stop{false};
    TRunOptions options;
    options.Jobs = GetParam();
    options.Stop = &stop;
    options.Progress = [&stop](std::uint64_t) { stop.store(true); };
    // Serially the request comes between runs, and no other starts. In
    // parallel it may come while runs go on: each worker may already be past
    // its look at the flag for one more.
    std::atomic<int> startedAfterStop{0};
    options.Run = [&](std::uint64_t run, const std::atomic<bool>& runStop, TRunRecord& record) {
        if (stop.load())
            ++startedAfterStop;
        return RunSeeded(TModelParameters{}, 1, run, runStop, record);
    };
    // A stop request is no run's failure.
    bool named = false;
    options.Failed = [&named](std::uint64_t) { named = true; };
    EXPECT_THROW(RunSeededExperiment(Plan(0, 1000000), options), ECancelled);
    EXPECT_LE(startedAfterStop.load(), GetParam() == 1 ? 0 : GetParam());
    EXPECT_FALSE(named);
}

TEST_P(SeededExperimentEitherRunner, AStopRequestEndsRunsInProgress)
{
    std::atomic<bool> stop{false};
    TRunOptions options;
    options.Jobs = GetParam();
    options.Stop = &stop;
    // Runs that would take a minute each unless told to stop.
    options.Run = [](std::uint64_t, const std::atomic<bool>& runStop, TRunRecord&) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < until)
            if (runStop.load())
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };
    std::thread signal([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(RunSeededExperiment(Plan(0, 10), options), ECancelled);
    signal.join();
    // Not a timing of speed: without the stop the call would last minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_P(SeededExperimentEitherRunner, ARunThatGivesUpCancelsIt)
{
    TRunOptions options;
    options.Jobs = GetParam();
    options.Run = [](std::uint64_t run, const std::atomic<bool>& stop, TRunRecord& record) {
        return run != 500 && RunSeeded(TModelParameters{}, 1, run, stop, record);
    };
    EXPECT_THROW(RunSeededExperiment(Plan(0, 1000), options), ECancelled);
}

INSTANTIATE_TEST_SUITE_P(Jobs, SeededExperimentEitherRunner, testing::Values(1, 2));

TEST(SeededExperiment, RefusesEmptyOrOverflowingPlansAndNoJobs)
{
    EXPECT_THROW(RunSeededExperiment(Plan(0, 0)), std::invalid_argument);
    EXPECT_THROW(RunSeededExperiment(Plan(UINT64_MAX, 1)), std::invalid_argument);
    TRunOptions none;
    none.Jobs = 0;
    EXPECT_THROW(RunSeededExperiment(Plan(0, 1), none), std::invalid_argument);
}

double Ulp(double x) { return std::nextafter(std::abs(x), INFINITY) - std::abs(x); }

TEST(SeededExperiment, ExactSummaryAgreesWithTheWindowsRunOrderSumsWithinAFewUlps)
{
    // The window sums in run order and rounds at each step; the exact sums
    // round once. Over 100 runs each double sum is off by at most about
    // 100 half-ulps relative to its terms, so the mean may differ by a few
    // units in the last place and the variance, a difference of two such
    // sums, by a few more. Both stay within 8 ulps here.
    std::vector<std::vector<double>> series(QuantityCount);
    TRunOptions options;
    options.PerRun = [&series](const TRunRow& r) {
        for (std::size_t q = 0; q < QuantityCount; ++q)
            series[q].push_back(QuantityValue(r.Result, static_cast<TQuantity>(q)));
    };
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        for (auto& s : series)
            s.clear();
        const TPartialResult exact = RunSeededExperiment({TModelParameters{}, seed, 0, 100}, options);
        for (std::size_t q = 0; q < QuantityCount; ++q) {
            const TSummary s = Summarize(exact.Moments[q], 0.95);
            const double mean = Mean(series[q], 100), variance = Variance(series[q], 100);
            EXPECT_LE(std::abs(s.Mean - mean), 8 * Ulp(mean)) << q;
            EXPECT_LE(std::abs(s.Variance - variance), 8 * Ulp(variance)) << q;
        }
    }
}

} // namespace
