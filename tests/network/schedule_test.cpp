#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/seeded_experiment.hpp"
#include "experiment/summary.hpp"
#include "experiment/transient_series.hpp"
#include "network/model_file.hpp"
#include "network/network_system.hpp"
#include "theory/scheduled_day.hpp"
#include "theory/theory.hpp"

namespace mm1sim {
namespace {

const std::atomic<bool> NoStop{false};
constexpr double Never = std::numeric_limits<double>::infinity();

TSchedule Schedule(std::vector<double> ends, std::vector<double> values, double period = 0)
{
    return TSchedule{std::move(ends), std::move(values), period};
}

// Where a stretch of operational time ends, worked by hand: pieces of mean 2
// until 10 and 5 after (until 30 where it repeats every 30).
struct TTimeChangeCase {
    const char* Name;
    double Period;
    double From;
    double Work;
    double End;
    std::size_t Piece;
};

class TimeChange : public testing::TestWithParam<TTimeChangeCase> {};

TEST_P(TimeChange, CrossesEachPieceAtItsOwnMean)
{
    const TTimeChangeCase& c = GetParam();
    const TSchedule means = Schedule({10, 30}, {2, 5}, c.Period);
    TSchedule::TPlace place = means.At(c.From);
    EXPECT_DOUBLE_EQ(TimeChanged(means, place, c.From, c.Work), c.End);
    EXPECT_EQ(place.Piece, c.Piece);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeChange,
    testing::Values(TTimeChangeCase{"WithinAPiece", 0, 0, 3, 6, 0},
                    // 5 units take the first piece to 10, the other 2 go at mean 5.
                    TTimeChangeCase{"SpanningAChange", 0, 0, 7, 20, 1},
                    TTimeChangeCase{"LastPieceHoldsOn", 0, 25, 100, 525, 1},
                    // 1 unit takes 25 to 30, the next 1 goes at mean 2 again.
                    TTimeChangeCase{"IntoTheNextRepeat", 30, 25, 2, 32, 0},
                    TTimeChangeCase{"ManyRepeatsLater", 30, 3000, 1, 3002, 0}),
    [](const testing::TestParamInfo<TTimeChangeCase>& info) { return std::string(info.param.Name); });

TEST(Schedules, AStepsAtItsEndsAndRepeats)
{
    const TSchedule once = Schedule({10, 30}, {2, 5});
    EXPECT_EQ(once.At(0).End, 10);
    EXPECT_EQ(once.At(10).Piece, 1u);
    EXPECT_EQ(once.At(10).End, Never);
    const TSchedule daily = Schedule({10, 30}, {2, 5}, 30);
    EXPECT_EQ(daily.At(65).Piece, 0u);
    EXPECT_EQ(daily.At(65).End, 70);
    EXPECT_EQ(daily.Next(daily.At(65)).End, 90);
    EXPECT_EQ(daily.Next(daily.Next(daily.At(65))).End, 100);
}

// The smallest value in force somewhere in [from, until): the pieces met,
// and no more; a repeating schedule's whole period at most.
struct TSmallestCase {
    const char* Name;
    double Period;
    double From;
    double Until;
    double Smallest;
};

class SmallestIn : public testing::TestWithParam<TSmallestCase> {};

TEST_P(SmallestIn, IsOfThePiecesInForce)
{
    const TSmallestCase& c = GetParam();
    EXPECT_EQ(Schedule({10, 20, 30}, {4, 3, 1}, c.Period).SmallestIn(c.From, c.Until), c.Smallest);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallestIn,
                         testing::Values(TSmallestCase{"WithinAPiece", 0, 2, 8, 4},
                                         TSmallestCase{"EndingAtAChange", 0, 0, 10, 4},
                                         TSmallestCase{"IntoTheNextPiece", 0, 5, 15, 3},
                                         TSmallestCase{"LastPieceHeldOn", 0, 40, 90, 1},
                                         TSmallestCase{"AcrossARepeat", 30, 25, 45, 1},
                                         TSmallestCase{"ARepeatsMiddle", 30, 41, 49, 3}),
                         [](const testing::TestParamInfo<TSmallestCase>& info) { return std::string(info.param.Name); });

TLaw Deterministic()
{
    TLaw law;
    law.Kind = TLawKind::Deterministic;
    return law;
}

// Records each arrival's time at station 0.
struct TArrivals : TVisitObserver {
    std::vector<double> Times;
    void Arrived(std::int64_t, std::size_t, std::size_t, double time, bool) override { Times.push_back(time); }
    void Started(std::int64_t, std::size_t, double) override {}
    void Interrupted(std::int64_t, std::size_t, double) override {}
    void Ended(std::int64_t, std::size_t, double) override {}
    void Abandoned(std::int64_t, std::size_t, double) override {}
};

// One station of deterministic services of `service` fed by deterministic
// gaps, measured over [0, horizon].
TNetworkModel Deterministic(double service, double horizon)
{
    TNetworkModel m;
    m.Stations.push_back(
        TStation{.Name = "s", .Servers = 1, .Capacity = std::nullopt, .Service = Deterministic(), .MeanService = service});
    m.Sources.push_back(TSource{.Station = 0, .Interarrival = Deterministic(), .MeanInterarrival = 1});
    m.Routing = {{0.0}};
    m.Horizon = horizon;
    return m;
}

// A deterministic gap of 1 under a schedule of means: mean 3 until 10 and 1
// after gives 0, 3, 6, 9, then 1/3 of a unit to 10 and 2/3 at mean 1; a
// repeating day of mean 2 until 4 and 1 until 6 starts again at mean 2.
struct TGapCase {
    const char* Name;
    TSchedule Means;
    double Horizon;
    std::vector<double> Arrivals;
};

class ScheduledGaps : public testing::TestWithParam<TGapCase> {};

TEST_P(ScheduledGaps, ComeWhereTheScheduleStretchesThem)
{
    const TGapCase& c = GetParam();
    TNetworkModel m = Deterministic(0.5, c.Horizon);
    m.Sources.front().Schedule = c.Means;
    TArrivals seen;
    TNetworkEngines engines = NetworkEngines(m, 1, 0);
    TNetworkSystem system(m, engines, {}, &seen);
    ASSERT_TRUE(system.Run(NoStop));
    ASSERT_EQ(seen.Times.size(), c.Arrivals.size());
    for (std::size_t k = 0; k < c.Arrivals.size(); ++k)
        EXPECT_NEAR(seen.Times[k], c.Arrivals[k], 1e-12) << "arrival " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduledGaps,
    testing::Values(TGapCase{"SpanningAChange", Schedule({10, 20}, {3, 1}), 12.5,
                             {0, 3, 6, 9, 10 + 2.0 / 3, 11 + 2.0 / 3, 12 + 2.0 / 3}},
                    TGapCase{"RepeatingDay", Schedule({4, 6}, {2, 1}, 6), 17.5,
                             {0, 2, 4, 5, 6, 8, 10, 11, 12, 14, 16, 17, 18}}),
    [](const testing::TestParamInfo<TGapCase>& info) { return std::string(info.param.Name); });

// Worked by hand: clients every 1 from time 0, services of 10, two servers
// until 5, one until 25, three after; window [0, 30]. Clients 0 and 1 start
// at once; at 5 both busy servers stay on to finish; at 10 client 0 leaves
// and its server goes off duty without taking client 2, who starts at 11
// when client 1 leaves (a wait of 9), client 3 at 21 (18); at 25 two more
// servers come on and take clients 4 and 5 at once (21, 20); the event past
// the window, client 3's departure at 31, starts client 6 (25). Busy
// servers: 1 on [0, 1), 2 to 10, 1 to 25, 3 to 30: 49. On duty, a server
// kept busy counted: 2 to 10, 1 to 25, 3 to 30: 50.
TEST(ScheduledServers, LeaveWhenFreeAndComeOnToTheLine)
{
    TNetworkModel m = Deterministic(10, 30);
    m.Stations.front().ServersSchedule = Schedule({5, 25, 26}, {2, 1, 3});
    m.Stations.front().Servers = 3;
    TNetworkEngines engines = NetworkEngines(m, 1, 0);
    TNetworkSystem system(m, engines);
    ASSERT_TRUE(system.Run(NoStop));
    const TRunMeasures& s = system.Measures().Stations.front();
    EXPECT_EQ(s.Served, 7);
    EXPECT_DOUBLE_EQ(s.TotalWait, 93);
    EXPECT_DOUBLE_EQ(s.MaxWait, 25);
    EXPECT_DOUBLE_EQ(s.BusyTime, 49);
    EXPECT_DOUBLE_EQ(s.StaffTime, 50);
}

TEST(ScheduledServers, UtilisationIsOfTheTimeOnDuty)
{
    TNetworkModel m = Deterministic(10, 30);
    m.Stations.front().ServersSchedule = Schedule({5, 25, 26}, {2, 1, 3});
    m.Stations.front().Servers = 3;
    TExperimentPlan plan(TModelParameters(), 1, 0, 1);
    plan.Parameters.Horizon = 30;
    plan.Network = m;
    const TPartialResult result = RunSeededExperiment(plan, TRunOptions{});
    const std::size_t u = static_cast<std::size_t>(TQuantity::Utilisation);
    EXPECT_DOUBLE_EQ(Summarize(result.Moments[u], 0.95).Mean, 49.0 / 50);
}

// A day of a call centre: calls at mean gaps of 40, 22 and 30 over three
// stretches, 8, 12 and 9 agents of mean service 240, callers who hang up
// after an exponential patience of mean 300.
const char* const CallCentre = R"(stations:
  agents: { servers-schedule: [ { until: 3600, servers: 8 }, { until: 7200, servers: 12 }, { until: 28800, servers: 9 } ],
            mean-service: 240, patience: exponential, mean-patience: 300 }
arrivals:
  agents: { interarrival: exponential, schedule: [ { until: 3600, mean-interarrival: 40 }, { until: 7200, mean-interarrival: 22 }, { until: 28800, mean-interarrival: 30 } ] }
)";

TEST(ScheduledModelFile, ReadsBothSchedules)
{
    const TNetworkModel m = ParseModel(CallCentre, "m.yaml", {});
    const TStation& agents = m.Stations.front();
    EXPECT_EQ(agents.ServersSchedule, Schedule({3600, 7200, 28800}, {8, 12, 9}));
    EXPECT_EQ(agents.Servers, 12);
    EXPECT_EQ(m.Sources.front().Schedule, Schedule({3600, 7200, 28800}, {40, 22, 30}));
    EXPECT_TRUE(m.Scheduled());
}

// The exact day of a model with one piece is the single station's finite
// horizon, which another chain (the birth-death one of the single station)
// computes.
TEST(ScheduledDayTheory, OfOnePieceIsTheSingleStationsFiniteHorizon)
{
    TModelParameters p;
    p.Servers = 2;
    p.Capacity = 6;
    p.MeanInterarrival = 30;
    p.MeanService = 50;
    p.Horizon = 2000;
    p.WarmUp = 300;
    TNetworkModel m = SingleStation(p);
    m.Stations.front().ServersSchedule = Schedule({5000}, {2});
    m.Sources.front().Schedule = Schedule({5000}, {30});
    const auto day = ScheduledDayFigures(m);
    ASSERT_TRUE(std::holds_alternative<TTheoryFigures>(day)) << std::get<std::string>(day);
    const TTheoryFigures& f = std::get<TTheoryFigures>(day);
    const TTheoryFigures single = *Theory(p).FiniteHorizon.Figures;
    EXPECT_NEAR(*f.Served, *single.Served, 1e-8 * *single.Served);
    EXPECT_NEAR(*f.AverageQueueLength, *single.AverageQueueLength, 1e-8);
    EXPECT_NEAR(*f.Utilisation, *single.Utilisation, 1e-8);
    EXPECT_NEAR(*f.Lost, *single.Lost, 1e-8);
}

// Against a long seeded simulation: each exact figure of the call centre's
// day, and its curve of the number waiting at a few times across the
// changes, within the 99.9% interval of 400 runs.
TEST(ScheduledDayTheory, LiesWithinTheSimulatedIntervals)
{
    const TNetworkModel m = ParseModel(CallCentre, "m.yaml", {});
    const auto day = ScheduledDayFigures(m);
    ASSERT_TRUE(std::holds_alternative<TTheoryFigures>(day)) << std::get<std::string>(day);
    const TTheoryFigures& f = std::get<TTheoryFigures>(day);
    TExperimentPlan plan(TModelParameters(), 21, 0, 400);
    plan.Parameters.Horizon = m.Horizon;
    plan.Network = m;
    plan.Grid = true;
    TRunOptions options;
    options.Jobs = 2;
    const TPartialResult result = RunSeededExperiment(plan, options);
    const auto within = [&](TQuantity q, double expected) {
        const TSummary s = Summarize(result.Moments[static_cast<std::size_t>(q)], 0.999);
        ASSERT_TRUE(s.MeanInterval);
        EXPECT_LE(s.MeanInterval->Lower, expected) << Info(q).Key << " mean " << s.Mean;
        EXPECT_GE(s.MeanInterval->Upper, expected) << Info(q).Key << " mean " << s.Mean;
    };
    within(TQuantity::Served, *f.Served);
    within(TQuantity::AverageQueueLength, *f.AverageQueueLength);
    within(TQuantity::Utilisation, *f.Utilisation);
    within(TQuantity::Abandoned, *f.Abandoned);
    within(TQuantity::AbandonedShare, *f.AbandonedShare);
    const TTransientSeries series = MakeNetworkTransientSeries(result, 0.999).front();
    ASSERT_TRUE(series.WaitingExact && series.Waiting.HalfWidth);
    // Grid time 24 is 3600, where the staff rises: both read after the change.
    for (std::size_t j : {20, 24, 30, 40, 100, 199}) {
        const double mean = series.Waiting.Mean[j], half = (*series.Waiting.HalfWidth)[j];
        EXPECT_NEAR(mean, (*series.WaitingExact)[j], half) << "waiting at " << series.Time[j];
        const double busy = series.Busy.Mean[j], busyHalf = (*series.Busy.HalfWidth)[j];
        EXPECT_NEAR(busy, (*series.BusyExact)[j], busyHalf) << "busy at " << series.Time[j];
    }
}

TEST(ScheduledDayTheory, SaysWhyWhereItHasNoFigures)
{
    TNetworkModel m = ParseModel(CallCentre, "m.yaml", {});
    m.Stations.front().Service.Kind = TLawKind::Deterministic;
    EXPECT_EQ(std::get<std::string>(ScheduledDayFigures(m)), "exact only for exponential gaps, services and patience");
}

} // namespace
} // namespace mm1sim
