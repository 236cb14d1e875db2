/*
 * Compares two ways of simulating the same queue: TQueueSystem, the event engine, and RunLindley,
 * a recursion. ByEngine and ByRecursion put the results of both into a TRunOutcome, each from
 * random engines made anew from the same seed and run, so that both see the same gaps and
 * services. The results must then be equal to the last bit, not just close. LindleyReproduces says
 * for which models that is promised; one test takes it as a precondition, another checks its
 * answers. A further test sets a stop request beforehand and expects both to end alike.
 */
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/law_option.hpp"
#include "sim/lindley_run.hpp"
#include "sim/queue_system.hpp"
#include "support/models.hpp"
#include "support/same_measures.hpp"

using namespace mm1sim;

namespace {

// The default stop flag, which stays false. It stands at namespace scope because the default
// arguments below bind a reference to it.
const std::atomic<bool> Never{false};

struct TRunOutcome {
    bool Finished = false;
    TRunMeasures Measures;
    std::int64_t Events = 0;
    // Filled where asked for.
    TStateGrid Grid;
};

TRunOutcome ByEngine(const TModelParameters& p, std::uint64_t seed, std::uint64_t run,
                     const std::atomic<bool>& stop = Never, bool gridded = false)
{
    // Gaps and services come from separate engines, so the nth gap and the nth service are the
    // same however the two simulations interleave their draws. With one shared engine, drawing in
    // another order would change the times.
    TRunEngines engines = RunEngines(seed, run);
    TRunOutcome o;
    // The system gets a pointer into o, so o must be declared before it and outlive the run; a
    // null pointer asks for no grid.
    TQueueSystem system(p, engines.Arrivals, engines.Services, nullptr, gridded ? &o.Grid : nullptr);
    o.Finished = system.Run(stop);
    o.Measures = system.Measures();
    o.Events = system.EventCount();
    return o;
}

TRunOutcome ByRecursion(const TModelParameters& p, std::uint64_t seed, std::uint64_t run,
                        const std::atomic<bool>& stop = Never, bool gridded = false)
{
    TRunEngines engines = RunEngines(seed, run);
    TRunOutcome o;
    // The result is false for a run that was stopped; its measures are then not to be compared.
    o.Finished = RunLindley(p, engines.Arrivals, engines.Services, stop, o.Measures, o.Events,
                            gridded ? &o.Grid : nullptr);
    return o;
}


// Replaces just the laws: the means stay those of the model, since a law gives the shape and the
// mean is a field of its own. An empirical law needs its mean set too, as EmpiricalGaps does.
TModelParameters WithLaws(TModelParameters p, TLaw gap, TLaw service)
{
    p.Interarrival = std::move(gap);
    p.Service = std::move(service);
    return p;
}

TLaw Exponential() { return Law(TLawKind::Exponential); }
TLaw Deterministic() { return Law(TLawKind::Deterministic); }

TLaw Empirical(std::vector<double> values) { return EmpiricalLaw(std::move(values), "values.txt"); }

// Empirical gaps, whose arrivals fall on sums of a few values, and services
// of `service`'s law and mean.
TModelParameters EmpiricalGaps(std::vector<double> gaps, TLaw service, double meanService, double horizon)
{
    // The mean gap of 1 is a placeholder, replaced below by the mean of the values: gaps {1, 2, 3}
    // give 2, and with services of mean 1.8 a load of 0.9.
    TModelParameters p = FamilyModel(1, meanService, horizon);
    p.Interarrival = Empirical(std::move(gaps));
    p.MeanInterarrival = EmpiricalMean(p.Interarrival);
    p.Service = std::move(service);
    return p;
}

struct SameRunCase {
    const char* name;
    TModelParameters parameters;
    std::uint64_t seed = 1;
    // Raised to 200 where the window holds a few clients, lowered to 4 where thousands pass. Where
    // gaps and services are both constant, further runs repeat the first, and 2 are enough.
    std::uint64_t runs = 40;
};

class LindleyAgainstEngine : public testing::TestWithParam<SameRunCase> {};

// Each run's measures, event count and grid of states equal the engine's
// exactly: the sums in the same order, the event past the window and the
// ties as it handles them; with the grid and without it.
TEST_P(LindleyAgainstEngine, MeasuresEveryRunBitForBit)
{
    const SameRunCase& c = GetParam();
    // Without this promise a difference below would say nothing, so a model the recursion does not
    // take ends the test here.
    ASSERT_TRUE(LindleyReproduces(c.parameters));
    for (std::uint64_t run = 0; run < c.runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // One engine run, with its grid, is the standard for both passes below, so the recursion
        // without a grid is held to it as well.
        const TRunOutcome engine = ByEngine(c.parameters, c.seed, run, Never, true);
        ASSERT_TRUE(engine.Finished);
        for (const bool gridded : {false, true}) {
            SCOPED_TRACE(gridded ? "with the grid" : "without the grid");
            const TRunOutcome recursion = ByRecursion(c.parameters, c.seed, run, Never, gridded);
            EXPECT_TRUE(recursion.Finished);
            EXPECT_EQ(recursion.Events, engine.Events);
            ExpectSameMeasures(recursion.Measures, engine.Measures);
            // Without the grid the recursion got a null pointer and its Grid stayed as
            // constructed, so there is nothing to compare.
            if (gridded) {
                EXPECT_EQ(recursion.Grid.Waiting, engine.Grid.Waiting);
                EXPECT_EQ(recursion.Grid.Busy, engine.Grid.Busy);
            }
        }
    }
}

// The load per server is the mean service over the mean gap times the servers: 45 / 60 = 0.75 for
// one, 360 / (60 * 8) = 0.75 for eight. At load 1.5 with gaps of 1 and a window of 5000, about
// 5000 clients arrive and 3333 are served, leaving a line of some 1700. The uniform law of CV
// 1e-17 has ends 60 * (1 -+ 1.7e-17), which both round to 60: it draws constant times, yet the
// pair of laws passes LindleyReproduces, which refuses deterministic gaps with deterministic
// services.
INSTANTIATE_TEST_SUITE_P(
    Models, LindleyAgainstEngine,
    testing::Values(
        SameRunCase{"DesignedMM1", FamilyModel(60, 45, 28800), 1, 100},
        SameRunCase{"OtherSeed", FamilyModel(60, 45, 28800), 987654321, 50},
        SameRunCase{"HeavyLoad", FamilyModel(60, 58, 28800)},
        SameRunCase{"Overloaded", FamilyModel(60, 90, 50000), 3, 10},
        SameRunCase{"LightLoad", FamilyModel(60, 5, 28800)},
        SameRunCase{"WarmUp", FamilyModel(60, 45, 28800, 1, std::nullopt, 5000)},
        SameRunCase{"WarmUpLongerThanWindow", FamilyModel(60, 55, 300, 1, std::nullopt, 20000)},
        SameRunCase{"HorizonBelowOneGap", FamilyModel(60, 45, 1), 1, 200},
        SameRunCase{"ShortHorizon", FamilyModel(60, 45, 200), 1, 200},
        SameRunCase{"ShortHorizonAndWarmUp", FamilyModel(60, 45, 100, 1, std::nullopt, 30), 1, 200},
        SameRunCase{"ManyClientsAcrossBlocks", FamilyModel(1, 0.97, 20000), 5, 4},
        SameRunCase{"LineLongerThanABlock", FamilyModel(1, 1.5, 5000), 6, 4},
        SameRunCase{"GammaService", WithLaws(FamilyModel(60, 45, 28800), Exponential(), Law(TLawKind::Gamma, 0.5))},
        SameRunCase{"ErlangGaps", WithLaws(FamilyModel(60, 50, 28800), Law(TLawKind::Erlang, 3), Exponential())},
        SameRunCase{"HyperexponentialService",
                    WithLaws(FamilyModel(60, 45, 28800), Exponential(), Law(TLawKind::Hyperexponential, 2))},
        SameRunCase{"LognormalAndUniform",
                    WithLaws(FamilyModel(60, 45, 28800, 1, std::nullopt, 1000), Law(TLawKind::Lognormal, 0.8),
                             Law(TLawKind::Uniform, 0.5))},
        SameRunCase{"DeterministicGaps", WithLaws(FamilyModel(60, 45, 28800), Deterministic(), Exponential())},
        SameRunCase{"DeterministicService", WithLaws(FamilyModel(60, 45, 28800), Exponential(), Deterministic())},
        // Arrivals at exact multiples of the gap, and services of one
        // length, each against continuous draws.
        SameRunCase{"DeterministicGapsShortHorizon",
                    WithLaws(FamilyModel(60, 45, 130, 1, std::nullopt, 60), Deterministic(), Exponential()), 1, 200},
        // A uniform law whose ends round to its mean draws the mean: with
        // arrivals at multiples of 60, every departure meets an arrival
        // exactly, and goes first.
        SameRunCase{"ExactTiesEveryDeparture",
                    WithLaws(FamilyModel(60, 60, 3000), Deterministic(), Law(TLawKind::Uniform, 1e-17)), 1, 2},
        SameRunCase{"ExactTiesOverloaded",
                    WithLaws(FamilyModel(60, 120, 3000), Deterministic(), Law(TLawKind::Uniform, 1e-17)), 1, 2},
        SameRunCase{"ExactTiesAtWindowEdges",
                    WithLaws(FamilyModel(60, 120, 600, 1, std::nullopt, 120), Deterministic(),
                             Law(TLawKind::Uniform, 1e-17)),
                    1, 2},
        SameRunCase{"EmpiricalGapsGammaService", EmpiricalGaps({1, 2, 3}, Law(TLawKind::Gamma, 0.3), 1.8, 2000)},
        // C servers, by the servers' free times: the load per server as
        // above, fewer clients than servers, lines across blocks, servers
        // mostly idle, and departures that meet arrivals or each other.
        SameRunCase{"TwoServers", FamilyModel(60, 90, 28800, 2)},
        SameRunCase{"EightServers", FamilyModel(60, 360, 28800, 8), 1, 100},
        SameRunCase{"SixtyFourServers", FamilyModel(60, 2880, 28800, 64)},
        SameRunCase{"EightServersWarmUp", FamilyModel(60, 400, 28800, 8, std::nullopt, 5000)},
        SameRunCase{"TwoServersWarmUpLongerThanWindow", FamilyModel(60, 110, 300, 2, std::nullopt, 20000)},
        SameRunCase{"EightServersShortHorizon", FamilyModel(60, 360, 200, 8), 1, 200},
        SameRunCase{"SixtyFourServersHorizonBelowOneGap", FamilyModel(60, 2880, 1, 64), 1, 200},
        SameRunCase{"EightServersShortHorizonAndWarmUp", FamilyModel(60, 360, 300, 8, std::nullopt, 100), 1, 200},
        SameRunCase{"EightServersHeavyLoadAcrossBlocks", FamilyModel(1, 7.8, 20000, 8), 5, 4},
        SameRunCase{"TwoServersLineLongerThanABlock", FamilyModel(1, 3, 5000, 2), 6, 4},
        SameRunCase{"SixtyFourServersLineLongerThanABlock", FamilyModel(1, 96, 3000, 64), 6, 4},
        SameRunCase{"EightServersMostlyIdle", FamilyModel(60, 30, 28800, 8)},
        SameRunCase{"SixtyFourServersMostlyIdle", FamilyModel(60, 45, 28800, 64)},
        SameRunCase{"TwoServersGammaService",
                    WithLaws(FamilyModel(60, 90, 28800, 2), Exponential(), Law(TLawKind::Gamma, 0.5))},
        SameRunCase{"EightServersErlangGapsHyperexponentialService",
                    WithLaws(FamilyModel(60, 400, 28800, 8), Law(TLawKind::Erlang, 3),
                             Law(TLawKind::Hyperexponential, 2))},
        SameRunCase{"EightServersLognormalAndUniformWarmUp",
                    WithLaws(FamilyModel(60, 360, 28800, 8, std::nullopt, 1000), Law(TLawKind::Lognormal, 0.8),
                             Law(TLawKind::Uniform, 0.5))},
        SameRunCase{"EightServersDeterministicGaps",
                    WithLaws(FamilyModel(60, 400, 28800, 8), Deterministic(), Exponential())},
        // Departures of one length from starts a rounding apart can meet.
        SameRunCase{"EightServersDeterministicService",
                    WithLaws(FamilyModel(60, 400, 28800, 8), Exponential(), Deterministic())},
        SameRunCase{"TwoServersEmpiricalGaps", EmpiricalGaps({1, 2, 3}, Law(TLawKind::Gamma, 0.3), 3.6, 2000)},
        // Every departure meets an arrival exactly, and goes first.
        SameRunCase{"TwoServersExactTies",
                    WithLaws(FamilyModel(60, 120, 3000, 2), Deterministic(), Law(TLawKind::Uniform, 1e-17)), 1, 2},
        SameRunCase{"TwoServersExactTiesOverloaded",
                    WithLaws(FamilyModel(60, 240, 3000, 2), Deterministic(), Law(TLawKind::Uniform, 1e-17)), 1, 2},
        SameRunCase{"EightServersExactTiesAtWindowEdges",
                    WithLaws(FamilyModel(60, 960, 1200, 8, std::nullopt, 240), Deterministic(),
                             Law(TLawKind::Uniform, 1e-17)),
                    1, 2},
        // Services below the clock's resolution: a client at a free server
        // leaves at its arrival time, after arriving.
        SameRunCase{"TwoServersVanishingServices", FamilyModel(60, 1e-20, 28800, 2), 1, 10}),
    [](const testing::TestParamInfo<SameRunCase>& info) { return std::string(info.param.name); });

// A stop request ends both at the same event with the same answer: a long
// run stops unfinished, a run that ends at that event counts as finished.
TEST(LindleyRun, StopsWhereTheEngineStops)
{
    // Set before either run begins, so each stops the first time it looks at the flag, and the two
    // must look after the same events.
    const std::atomic<bool> stop{true};
    struct StopCase {
        const char* name;
        TModelParameters parameters;
    };
    // The designed run expects 28800 / 60 = 480 arrivals, some 960 events with the departures,
    // which is close to 1024: it may finish or be stopped, and either is right if both agree. In
    // the cases that end at event 1024, the uniform law of CV 1e-9 keeps each service within 1e-9
    // of 0.5, so the events keep their order although the services are random.
    const StopCase cases[] = {
        {"long run", FamilyModel(60, 45, 1e7)},
        {"designed run", FamilyModel(60, 45, 28800)},
        // 512 arrivals and 511 departures inside; the event past the end,
        // the departure at 511.5, is event 1024.
        {"ends at event 1024", WithLaws(FamilyModel(1, 0.5, 511.2), Deterministic(), Law(TLawKind::Uniform, 1e-9))},
        {"eight servers, long run", FamilyModel(60, 360, 1e7, 8)},
        {"eight servers, designed load", FamilyModel(60, 360, 28800, 8)},
        {"two servers, ends at event 1024",
         WithLaws(FamilyModel(1, 0.5, 511.2, 2), Deterministic(), Law(TLawKind::Uniform, 1e-9))},
        {"two servers, vanishing services", FamilyModel(60, 1e-20, 1e7, 2)},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TRunOutcome engine = ByEngine(c.parameters, 1, 0, stop);
        const TRunOutcome recursion = ByRecursion(c.parameters, 1, 0, stop);
        EXPECT_EQ(recursion.Finished, engine.Finished);
        // After a stop just the flag is compared; what an unfinished run leaves in its measures is
        // not required to agree.
        if (engine.Finished) {
            EXPECT_EQ(recursion.Events, engine.Events);
            ExpectSameMeasures(recursion.Measures, engine.Measures);
        }
    }
}

struct TakesCase {
    const char* name;
    TModelParameters parameters;
    bool takes;
};

// A plain function pointer is enough because the lambdas passed here capture nothing. The model
// comes by value, so the change touches a copy.
TModelParameters With(TModelParameters p, void (*change)(TModelParameters&))
{
    change(p);
    return p;
}

class LindleyTakes : public testing::TestWithParam<TakesCase> {};

// Just the answer is asked for, without a run; that a yes holds true is what
// MeasuresEveryRunBitForBit shows for its own models.
TEST_P(LindleyTakes, AnUnlimitedFirstComeFirstServedLineOnly)
{
    EXPECT_EQ(LindleyReproduces(GetParam().parameters), GetParam().takes);
}

// A yes needs first-come order, no capacity, no patience and no service level, with one server or
// more, up to MaxServers. The laws count as a pair: deterministic gaps go with exponential
// services and empirical gaps with gamma services, but deterministic services are refused with
// deterministic or empirical gaps, where both times come from a finite set of values.
INSTANTIATE_TEST_SUITE_P(
    Models, LindleyTakes,
    testing::Values(
        TakesCase{"Designed", TModelParameters{}, true},
        TakesCase{"WarmUpAndOtherLaws",
                  WithLaws(FamilyModel(60, 45, 100, 1, std::nullopt, 10), Deterministic(), Law(TLawKind::Gamma, 2)),
                  true},
        TakesCase{"DeterministicGapsExponentialService",
                  WithLaws(TModelParameters{}, Deterministic(), Exponential()), true},
        TakesCase{"BothDeterministic", WithLaws(TModelParameters{}, Deterministic(), Deterministic()), false},
        TakesCase{"EmpiricalAndDeterministic",
                  EmpiricalGaps({1, 2}, Deterministic(), 1, 100), false},
        TakesCase{"EmpiricalGapsGammaService", EmpiricalGaps({1, 2}, Law(TLawKind::Gamma, 2), 1, 100), true},
        TakesCase{"TwoServers", FamilyModel(60, 45, 28800, 2), true},
        TakesCase{"MostServers", FamilyModel(60, 45, 28800, MaxServers), true},
        TakesCase{"ServersDeterministicGapsExponentialService",
                  WithLaws(FamilyModel(60, 360, 28800, 8), Deterministic(), Exponential()), true},
        TakesCase{"ServersBothDeterministic",
                  WithLaws(FamilyModel(60, 360, 28800, 8), Deterministic(), Deterministic()), false},
        TakesCase{"Capacity", FamilyModel(60, 45, 28800, 1, 5), false},
        TakesCase{"ServersAndCapacity", FamilyModel(60, 45, 28800, 8, 20), false},
        TakesCase{"ServersAndLcfs", With(FamilyModel(60, 360, 28800, 8),
                                          [](TModelParameters& p) { p.Discipline = TDiscipline::Lcfs; }),
                  false},
        TakesCase{"Lcfs", With(TModelParameters{}, [](TModelParameters& p) { p.Discipline = TDiscipline::Lcfs; }),
                  false},
        TakesCase{"Patience",
                  With(TModelParameters{},
                       [](TModelParameters& p) {
                           // A patience takes two fields, the law for its shape and the mean
                           // beside it.
                           p.Patience = Law(TLawKind::Exponential);
                           p.MeanPatience = 100;
                       }),
                  false},
        TakesCase{"ServiceLevel", With(TModelParameters{}, [](TModelParameters& p) { p.ServiceLevel = 20.0; }),
                  false}),
    [](const testing::TestParamInfo<TakesCase>& info) { return std::string(info.param.name); });

} // namespace
