#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/seeded_experiment.hpp"
#include "experiment/summary.hpp"
#include "network/model_file.hpp"
#include "network/network_system.hpp"
#include "theory/class_theory.hpp"

namespace mm1sim {
namespace {

const std::atomic<bool> NoStop{false};

TNetworkModel Parse(const std::string& text) { return ParseModel(text, "m.yaml", {}); }

TNetworkMeasures RunOnce(const TNetworkModel& model, std::uint64_t seed = 1, std::uint64_t run = 0)
{
    TNetworkEngines engines = NetworkEngines(model, seed, run);
    TNetworkSystem system(model, engines);
    EXPECT_TRUE(system.Run(NoStop));
    return system.Measures();
}

// A class of low priority arrives at time 0 with a service of 10; one of
// high priority arrives at the same time, just after it (its source comes
// later), with a service of 2. Worked by hand: without preemption the low
// client is served from 0 to 10 and the high one waits 10, to 12; with
// preemptive-resume the high one takes the server at once, 0 to 2, and the
// low one resumes at 2 with its 10 left, done at 12, its wait counted once,
// up to its first start.
struct TPreemptCase {
    const char* Name;
    const char* Rule;
    double HighWait, HighTime, LowWait, LowTime;
};

class Preemption : public testing::TestWithParam<TPreemptCase> {};

TEST_P(Preemption, FollowsTheRuleWorkedByHand)
{
    const TPreemptCase& c = GetParam();
    TNetworkModel m = Parse(std::string("stations:\n  s: { service: deterministic, mean-service: 10, priority-rule: ") +
                            c.Rule +
                            " }\n"
                            "classes:\n"
                            "  low: { priority: 2, arrivals: { s: { interarrival: deterministic, "
                            "mean-interarrival: 1000 } } }\n"
                            "  high: { priority: 1, arrivals: { s: { interarrival: deterministic, "
                            "mean-interarrival: 1000 } }, service: { s: { mean-service: 2 } } }\n");
    m.Horizon = 100;
    const TNetworkMeasures r = RunOnce(m);
    ASSERT_EQ(r.Classes.size(), 2u);
    const TRunMeasures& low = r.Classes[0];
    const TRunMeasures& high = r.Classes[1];
    // The low class's second client, at 1000, is the event handled past
    // the window, in full.
    EXPECT_EQ(high.Served, 1);
    EXPECT_EQ(low.Served, 2);
    EXPECT_DOUBLE_EQ(high.TotalWait, c.HighWait);
    EXPECT_DOUBLE_EQ(high.TotalTimeInSystem, c.HighTime);
    EXPECT_DOUBLE_EQ(low.TotalWait, c.LowWait);
    EXPECT_DOUBLE_EQ(low.TotalTimeInSystem, c.LowTime);
    // The server was busy 12 either way, each class for its own service.
    EXPECT_DOUBLE_EQ(r.Stations[0].BusyTime, 12);
    EXPECT_DOUBLE_EQ(high.BusyTime, 2);
    EXPECT_DOUBLE_EQ(low.BusyTime, 10);
    // The totals are the classes' sums.
    EXPECT_DOUBLE_EQ(r.Stations[0].TotalTimeInSystem, c.HighTime + c.LowTime);
    EXPECT_EQ(r.Stations[0].Departed, 2);
}

INSTANTIATE_TEST_SUITE_P(Rules, Preemption,
                         testing::Values(TPreemptCase{"NonPreemptive", "non-preemptive", 10, 12, 0, 10},
                                         TPreemptCase{"PreemptiveResume", "preemptive-resume", 0, 2, 0, 12}),
                         [](const testing::TestParamInfo<TPreemptCase>& info) { return std::string(info.param.Name); });

// With two servers busy, an urgent arrival interrupts the lowest class in
// service, not the first it finds: low and mid start at 0 (services of 10),
// high arrives just after (a service of 2) and takes low's server, so low,
// resumed at 2, is done at 12 and mid at 10.
TEST(Classes, PreemptionTakesTheLowestClassInService)
{
    TNetworkModel m = Parse("stations:\n  s: { servers: 2, service: deterministic, mean-service: 10, "
                            "priority-rule: preemptive-resume }\n"
                            "classes:\n"
                            "  low: { priority: 3, arrivals: { s: { interarrival: deterministic, "
                            "mean-interarrival: 1000 } } }\n"
                            "  mid: { priority: 2, arrivals: { s: { interarrival: deterministic, "
                            "mean-interarrival: 1000 } } }\n"
                            "  high: { priority: 1, arrivals: { s: { interarrival: deterministic, "
                            "mean-interarrival: 1000 } }, service: { s: { mean-service: 2 } } }\n");
    m.Horizon = 100;
    const TNetworkMeasures r = RunOnce(m);
    ASSERT_EQ(r.Classes.size(), 3u);
    EXPECT_DOUBLE_EQ(r.Classes[0].TotalTimeInSystem, 12);
    EXPECT_DOUBLE_EQ(r.Classes[1].TotalTimeInSystem, 10);
    EXPECT_DOUBLE_EQ(r.Classes[2].TotalTimeInSystem, 2);
    EXPECT_DOUBLE_EQ(r.Stations[0].BusyTime, 22);
}

// Classes of one priority share first come first served: the station's
// figures are those of the same clients without classes whatever their
// class, and one class alone gives the very same run as no classes at all.
TEST(Classes, OneClassRunsAsTheModelWithout)
{
    const TNetworkModel plain = Parse("stations:\n  a: { servers: 2, mean-service: 80 }\n  b: { mean-service: 30 }\n"
                                      "arrivals:\n  a: { mean-interarrival: 60 }\n"
                                      "routing:\n  a: { b: 0.5 }\n");
    const TNetworkModel one = Parse("stations:\n  a: { servers: 2, mean-service: 80 }\n  b: { mean-service: 30 }\n"
                                    "classes:\n  only: { arrivals: { a: { mean-interarrival: 60 } } }\n"
                                    "routing:\n  a: { b: 0.5 }\n");
    for (std::uint64_t run = 0; run < 5; ++run) {
        const TNetworkMeasures x = RunOnce(plain, 3, run), y = RunOnce(one, 3, run);
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_TRUE(x.Stations[i] == y.Stations[i]) << "run " << run << " station " << i;
        EXPECT_EQ(x.Routes, y.Routes);
        EXPECT_TRUE(y.Classes.empty());
    }
}

// Each class draws from streams of its own: a class's arrivals and services
// stay as they were when another class's change, which shows where the
// classes meet at no station.
TEST(Classes, ChangingOneClassLeavesTheOthersDraws)
{
    const auto model = [](const char* urgentGap) {
        return Parse(std::string("stations:\n  a: {}\n  b: {}\n"
                                 "classes:\n"
                                 "  urgent: { priority: 1, arrivals: { a: { mean-interarrival: ") +
                     urgentGap +
                     " } }, service: { a: { mean-service: 20 } } }\n"
                     "  routine: { priority: 2, arrivals: { b: { mean-interarrival: 70 } } }\n");
    };
    const TNetworkMeasures x = RunOnce(model("100"), 5), y = RunOnce(model("150"), 5);
    // Station b serves routine clients alone.
    EXPECT_TRUE(x.Stations[1] == y.Stations[1]);
    EXPECT_FALSE(x.Stations[0] == y.Stations[0]);
}

// The figures of each class add up to the station's.
TEST(Classes, AddUpToTheStation)
{
    const TNetworkModel m = Parse("stations:\n  ed: { servers: 2, mean-service: 40 }\n"
                                  "classes:\n"
                                  "  urgent: { priority: 1, arrivals: { ed: { mean-interarrival: 50 } } }\n"
                                  "  routine: { priority: 2, arrivals: { ed: { mean-interarrival: 40 } } }\n"
                                  "  walk-in: { priority: 2, arrivals: { ed: { mean-interarrival: 90 } } }\n");
    const TNetworkMeasures r = RunOnce(m, 9);
    ASSERT_EQ(r.Classes.size(), 3u);
    TRunMeasures sum;
    for (const TRunMeasures& c : r.Classes) {
        sum.Served += c.Served;
        sum.TotalWait += c.TotalWait;
        sum.BusyTime += c.BusyTime;
        sum.WindowWait += c.WindowWait;
        sum.Departed += c.Departed;
        sum.TotalTimeInSystem += c.TotalTimeInSystem;
        sum.Joined += c.Joined;
    }
    const TRunMeasures& s = r.Stations[0];
    EXPECT_EQ(sum.Served, s.Served);
    EXPECT_EQ(sum.Departed, s.Departed);
    EXPECT_EQ(sum.Joined, s.Joined);
    EXPECT_NEAR(sum.TotalWait, s.TotalWait, 1e-9 * s.TotalWait);
    EXPECT_NEAR(sum.BusyTime, s.BusyTime, 1e-9 * s.BusyTime);
    EXPECT_NEAR(sum.WindowWait, s.WindowWait, 1e-9 * s.WindowWait);
    EXPECT_NEAR(sum.TotalTimeInSystem, s.TotalTimeInSystem, 1e-9 * s.TotalTimeInSystem);
}

// The theory of classes against figures worked by hand: two exponential
// classes at one server, urgent every 200 with services of 30, routine every
// 100 with services of 40; rho_1 = 0.15, rho = 0.55 and the mean residual
// work R = (0.005 * 1800 + 0.01 * 3200) / 2 = 20.5.
//   Cobham:      W_1 = R / (1 - rho_1) = 24.1176..., W_2 = R / ((1 - rho_1)(1 - rho)) = 53.5947...
//   preemptive:  T_1 = 30 + 4.5 / 0.85 = 35.2941..., T_2 = 40 / 0.85 + 53.5947... = 100.6535...
//   ps:          T_c = E[S_c] / (1 - rho): 66.666..., 88.888...
struct TClassTheoryCase {
    const char* Name;
    const char* Station;
    const char* Method;
    std::optional<double> UrgentWait, RoutineWait;
    double UrgentTime, RoutineTime;
};

class ClassTheoryByHand : public testing::TestWithParam<TClassTheoryCase> {};

TEST_P(ClassTheoryByHand, GivesTheWorkedFigures)
{
    const TClassTheoryCase& c = GetParam();
    const TNetworkModel m = Parse(std::string("stations:\n  ed: ") + c.Station +
                                  "\nclasses:\n"
                                  "  urgent: { priority: 1, arrivals: { ed: { mean-interarrival: 200 } }, "
                                  "service: { ed: { mean-service: 30 } } }\n"
                                  "  routine: { priority: 2, arrivals: { ed: { mean-interarrival: 100 } } }\n");
    const TClassTheory t = ClassTheory(m);
    ASSERT_EQ(t.Method, c.Method) << t.Reason;
    ASSERT_EQ(t.Classes.size(), 2u);
    const auto near = [](const std::optional<double>& got, const std::optional<double>& want) {
        ASSERT_EQ(got.has_value(), want.has_value());
        if (want) {
            EXPECT_NEAR(*got, *want, 1e-9 * *want);
        }
    };
    near(t.Classes[0].AverageWait, c.UrgentWait);
    near(t.Classes[1].AverageWait, c.RoutineWait);
    near(t.Classes[0].TimeInSystem, c.UrgentTime);
    near(t.Classes[1].TimeInSystem, c.RoutineTime);
    EXPECT_NEAR(*t.Classes[0].Utilisation, 0.15, 1e-12);
    EXPECT_NEAR(*t.Station.Utilisation, 0.55, 1e-12);
}

constexpr double R = 20.5;
INSTANTIATE_TEST_SUITE_P(
    Rules, ClassTheoryByHand,
    testing::Values(TClassTheoryCase{"Cobham", "{ mean-service: 40 }", "Cobham", R / 0.85, R / (0.85 * 0.45),
                                     30 + R / 0.85, 40 + R / (0.85 * 0.45)},
                    TClassTheoryCase{"PreemptiveResume", "{ mean-service: 40, priority-rule: preemptive-resume }",
                                     "preemptive-resume priority", std::nullopt, std::nullopt, 30 + 4.5 / 0.85,
                                     40 / 0.85 + R / (0.85 * 0.45)},
                    TClassTheoryCase{"ProcessorSharing", "{ mean-service: 40, discipline: ps }", "processor sharing",
                                     30 / 0.45 - 30, 40 / 0.45 - 40, 30 / 0.45, 40 / 0.45}),
    [](const testing::TestParamInfo<TClassTheoryCase>& info) { return std::string(info.param.Name); });

// Two classes of one priority under preemption share their level's wait
// but not its service: worked by hand with a walk-in class (every 400,
// services of 20) beside the routine one, sigma_1 = 0.15, sigma_2 = 0.6 and
// R_2 = 4.5 + (0.01 * 3200 + 0.0025 * 800) / 2 = 21.5, so that
// T_c = E[S_c] / 0.85 + 21.5 / (0.85 * 0.4).
TEST(ClassTheory, PreemptiveClassesOfOneLevelKeepTheirOwnService)
{
    const TNetworkModel m = Parse("stations:\n  ed: { mean-service: 40, priority-rule: preemptive-resume }\n"
                                  "classes:\n"
                                  "  urgent: { priority: 1, arrivals: { ed: { mean-interarrival: 200 } }, "
                                  "service: { ed: { mean-service: 30 } } }\n"
                                  "  routine: { priority: 2, arrivals: { ed: { mean-interarrival: 100 } } }\n"
                                  "  walk-in: { priority: 2, arrivals: { ed: { mean-interarrival: 400 } }, "
                                  "service: { ed: { mean-service: 20 } } }\n");
    const TClassTheory t = ClassTheory(m);
    ASSERT_EQ(t.Method, "preemptive-resume priority") << t.Reason;
    const double shared = 21.5 / (0.85 * 0.4);
    EXPECT_NEAR(*t.Classes[0].TimeInSystem, 30 + 4.5 / 0.85, 1e-9);
    EXPECT_NEAR(*t.Classes[1].TimeInSystem, 40 / 0.85 + shared, 1e-9);
    EXPECT_NEAR(*t.Classes[2].TimeInSystem, 20 / 0.85 + shared, 1e-9);
}

// Kleinrock's conservation law, which needs no priority formula: under any
// non-preemptive order the load-weighted waits sum to rho times the
// first-come-first-served wait, R / (1 - rho) by Pollaczek-Khinchine.
TEST(ClassTheory, ConservesTheLoadWeightedWait)
{
    const TNetworkModel m = Parse("stations:\n  ed: { mean-service: 40, service: gamma:0.5 }\n"
                                  "classes:\n"
                                  "  a: { priority: 3, arrivals: { ed: { mean-interarrival: 300 } }, "
                                  "service: { ed: { service: deterministic, mean-service: 25 } } }\n"
                                  "  b: { priority: 1, arrivals: { ed: { mean-interarrival: 150 } } }\n"
                                  "  c: { priority: 2, arrivals: { ed: { mean-interarrival: 400 } }, "
                                  "service: { ed: { mean-service: 60 } } }\n");
    const TClassTheory t = ClassTheory(m);
    ASSERT_EQ(t.Method, "Cobham") << t.Reason;
    // E[S^2]: deterministic 25^2; gamma of CV 0.5 with mean 40 or 60:
    // mean^2 (1 + 0.5^2).
    const double rates[] = {1.0 / 300, 1.0 / 150, 1.0 / 400};
    const double means[] = {25, 40, 60};
    const double second[] = {625, 1.25 * 1600, 1.25 * 3600};
    double rho = 0, residual = 0, weighted = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        rho += rates[c] * means[c];
        residual += rates[c] * second[c] / 2;
        weighted += rates[c] * means[c] * *t.Classes[c].AverageWait;
    }
    EXPECT_NEAR(weighted, rho * residual / (1 - rho), 1e-9 * weighted);
}

// Worked by hand: one server of services of 10; two classes of one
// priority arriving together every 4 from time 0, the calm one first, and
// one of them with a patience of 3 at the station: the calm clients always
// fill the line ahead, so every client of that patience leaves after 3 and
// no other ever does. Window [0, 40]: those arriving at 0 to 36 abandon in
// it. The patience is the hasty class's own at a station without one, or
// the station's, which the calm class sets aside with none of its own.
struct TClassPatienceCase {
    const char* Name;
    const char* Station;
    const char* Calm;
    const char* Hasty;
};

class ClassPatience : public testing::TestWithParam<TClassPatienceCase> {};

TEST_P(ClassPatience, IsTheClasssOwnAtTheStation)
{
    const TClassPatienceCase& c = GetParam();
    TNetworkModel m =
        Parse(std::string("stations:\n  s: { service: deterministic, mean-service: 10") + c.Station +
              " }\nclasses:\n"
              "  calm:  { arrivals: { s: { interarrival: deterministic, mean-interarrival: 4 } }" + c.Calm + " }\n"
              "  hasty: { arrivals: { s: { interarrival: deterministic, mean-interarrival: 4 } }" + c.Hasty + " }\n");
    m.Horizon = 40;
    const TNetworkMeasures measures = RunOnce(m);
    ASSERT_EQ(measures.Classes.size(), 2u);
    EXPECT_EQ(measures.Classes[0].Abandoned, 0);
    EXPECT_EQ(measures.Classes[1].Abandoned, 10);
    EXPECT_DOUBLE_EQ(measures.Classes[1].TotalAbandonedWait, 30);
    EXPECT_EQ(measures.Stations[0].Abandoned, 10);
    EXPECT_EQ(measures.Classes[1].Served, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassPatience,
    testing::Values(TClassPatienceCase{"OwnAtAPatientStation", "", "",
                                       ", service: { s: { patience: deterministic, mean-patience: 3 } }"},
                    TClassPatienceCase{"NoneAtAnImpatientStation", ", patience: deterministic, mean-patience: 3",
                                       ", service: { s: { patience: none } }", ""}),
    [](const testing::TestParamInfo<TClassPatienceCase>& info) { return std::string(info.param.Name); });

// Against long seeded simulations: each class's mean wait (or time in the
// system under preemption) lies within its 99.9% interval of the figure.
struct TSimulatedCase {
    const char* Name;
    const char* Station;
    const char* UrgentService;
    bool Times;
};

class ClassTheoryBySimulation : public testing::TestWithParam<TSimulatedCase> {};

TEST_P(ClassTheoryBySimulation, LiesWithinTheIntervals)
{
    const TSimulatedCase& c = GetParam();
    TNetworkModel m = Parse(std::string("stations:\n  ed: ") + c.Station +
                            "\nclasses:\n"
                            "  urgent: { priority: 1, arrivals: { ed: { mean-interarrival: 80 } }, "
                            "service: { ed: " + c.UrgentService + " } }\n"
                            "  routine: { priority: 2, arrivals: { ed: { mean-interarrival: 60 } } }\n");
    m.Horizon = 50000;
    m.WarmUp = 5000;
    const TClassTheory t = ClassTheory(m);
    ASSERT_FALSE(t.Method.empty()) << t.Reason;
    TExperimentPlan plan(TModelParameters(), 11, 0, 200);
    plan.Parameters.Horizon = m.Horizon;
    plan.Parameters.WarmUp = m.WarmUp;
    plan.Network = m;
    TRunOptions options;
    options.Jobs = 2;
    const TPartialResult result = RunSeededExperiment(plan, options);
    const std::size_t q = static_cast<std::size_t>(c.Times ? TQuantity::TimeInSystem : TQuantity::AverageWait);
    for (std::size_t k = 0; k < 2; ++k) {
        const TSummary s = Summarize(result.Stations[k].Moments[q], 0.999);
        const double expected = c.Times ? *t.Classes[k].TimeInSystem : *t.Classes[k].AverageWait;
        ASSERT_TRUE(s.MeanInterval);
        EXPECT_LE(s.MeanInterval->Lower, expected) << "class " << k << " mean " << s.Mean;
        EXPECT_GE(s.MeanInterval->Upper, expected) << "class " << k << " mean " << s.Mean;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ClassTheoryBySimulation,
    testing::Values(
        TSimulatedCase{"Cobham", "{ mean-service: 30, service: gamma:2 }", "{ mean-service: 20 }", false},
        TSimulatedCase{"PreemptiveResume", "{ mean-service: 30, priority-rule: preemptive-resume }",
                       "{ mean-service: 20 }", true},
        TSimulatedCase{"ErlangCWithPriorities", "{ servers: 3, mean-service: 60 }", "{}", false},
        TSimulatedCase{"ProcessorSharing", "{ mean-service: 30, discipline: ps }", "{ mean-service: 20 }", true}),
    [](const testing::TestParamInfo<TSimulatedCase>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace mm1sim
