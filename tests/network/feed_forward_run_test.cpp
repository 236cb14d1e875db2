/*
 * Holds RunFeedForward to the exact results of TNetworkSystem, and FeedForwardReproduces and
 * FeedForwardFits to the models they should accept. Small builders make the networks, ByEngine and
 * ByRecursion run one from the same seed and run number, and ExpectSame compares the measures
 * without any tolerance. The random streams are compared too: each runner keeps its own
 * NetworkEngines in the outcome, so their states after the run can be set side by side. The other
 * tests change one property of a model, lengthen a run, or start it with the stop flag already
 * raised.
 */
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/feed_forward_run.hpp"
#include "network/model_file.hpp"
#include "network/network_system.hpp"
#include "sim/law.hpp"
#include "support/same_measures.hpp"

namespace mm1sim {
namespace {

// The default stop flag of both runners. They take it by reference, so it is a namespace constant
// that outlives each call.
const std::atomic<bool> Never{false};

// The parameter stays 0 for laws that are given none here, such as the deterministic one.
TLaw Law(TLawKind kind, double parameter = 0)
{
    TLaw law;
    law.Kind = kind;
    law.Parameter = parameter;
    return law;
}

// Fields not set here keep the defaults of TStation. The refusal cases further down rely on that:
// they switch on one feature, such as a capacity, at a station that otherwise has none.
TStation Station(const char* name, double meanService, std::int64_t servers = 1, TLaw service = {})
{
    TStation s;
    s.Name = name;
    s.MeanService = meanService;
    s.Servers = servers;
    s.Service = std::move(service);
    return s;
}

// The station is an index into the model's list of stations, so sources depend on the order in
// which a builder lists them.
TSource Source(std::size_t station, double mean, TLaw gaps = {})
{
    TSource s;
    s.Station = station;
    s.MeanInterarrival = mean;
    s.Interarrival = std::move(gaps);
    return s;
}

// A model of `stations` fed by `sources`, routed by `routing` (rows by
// station), over `horizon` after `warmUp`.
TNetworkModel Network(std::vector<TStation> stations, std::vector<TSource> sources,
                      std::vector<std::vector<double>> routing, double horizon = 28800, double warmUp = 0)
{
    TNetworkModel m;
    m.Stations = std::move(stations);
    m.Sources = std::move(sources);
    m.Routing = std::move(routing);
    m.Horizon = horizon;
    m.WarmUp = warmUp;
    return m;
}

// The file is read anew at each call. Passed as a function to the cases below, it is opened when a
// test runs, not while the cases are being registered.
TNetworkModel TandemFile() { return ReadModelFile(MM1SIM_EXAMPLES_DIR "/tandem.yaml"); }

// Takes the model by value, so the caller's own model keeps its window and warm-up.
TNetworkModel Timed(TNetworkModel m, double horizon, double warmUp)
{
    m.Horizon = horizon;
    m.WarmUp = warmUp;
    return m;
}

// One source into a station that sends 30% of its clients to a second
// station and the rest to a third of two servers, both feeding a fourth;
// a fifth of the fourth's clients leave from there, the rest after a last.
TNetworkModel SplitAndMerge()
{
    // With a mean gap of 5 each station can keep up with its arrivals: the loads are 4/5 = 0.8,
    // 0.3 * 9/5 = 0.54, 0.7 * 11/(5 * 2) = 0.77, 4.5/5 = 0.9 and 0.8 * 5/5 = 0.8. The queues are
    // busy without growing through the run.
    return Network({Station("sort", 4), Station("fast", 9, 1, Law(TLawKind::Gamma, 0.7)),
                    Station("slow", 11, 2, Law(TLawKind::Erlang, 3)), Station("join", 4.5),
                    Station("last", 5, 1, Law(TLawKind::Lognormal, 1.2))},
                   {Source(0, 5, Law(TLawKind::Erlang, 2))},
                   {{0, 0.3, 0.7, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0.8}, {0, 0, 0, 0, 0}});
}

// Two sources into one station, a third into the station after it.
TNetworkModel ThreeSources()
{
    // The first row sums to 0.6, so 40% of the clients leave after the front station. The back
    // station thus merges a thinned stream with arrivals of its own, at a rate of 0.6 * (1/9 +
    // 1/12) + 1/30 = 0.15.
    return Network({Station("front", 3, 1, Law(TLawKind::Uniform, 0.3)), Station("back", 4, 1, Law(TLawKind::Deterministic))},
                   {Source(0, 9), Source(0, 12, Law(TLawKind::Hyperexponential, 2)), Source(1, 30)},
                   {{0, 0.6}, {0, 0}});
}

// Three servers at each of two stations, the first of deterministic
// services.
TNetworkModel ThreeServers()
{
    // Clients come every 10 on average, so the three servers carry 25/30 = 0.83 and 27/30 = 0.9 of
    // their capacity, and waiting is common at both stations.
    return Network({Station("a", 25, 3, Law(TLawKind::Deterministic)), Station("b", 27, 3, Law(TLawKind::Gamma, 1.5))},
                   {Source(0, 10)}, {{0, 1}, {0, 0}});
}

// The second station is overloaded: its line grows through the run.
TNetworkModel Overloaded()
{
    // Clients reach b at a rate of 1 but are served at 1/1.3 = 0.77, so its line gains about 0.23
    // clients per unit of time, some 4,600 over the window of 20000.
    return Network({Station("a", 0.8), Station("b", 1.3, 1, Law(TLawKind::Erlang, 2)), Station("c", 0.5, 2)},
                   {Source(0, 1)}, {{0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, 20000, 1000);
}

// A station no client ever reaches beside a line of two: its grid and
// measures stay at nothing.
TNetworkModel IdleStation()
{
    // The middle column of the routing is all zeros and no source names station 1, which is what
    // keeps it empty. Its own row still leads on to b.
    return Network({Station("a", 5), Station("never", 5), Station("b", 6, 2)}, {Source(0, 8)},
                   {{0, 0, 1}, {0, 0, 1}, {0, 0, 0}});
}

// What one run leaves behind, in the same shape for both runners. Engines holds the streams as
// they stand after the run, and Grids stays empty when no grids were asked for.
struct TRunOutcome {
    bool Finished = false;
    TNetworkMeasures Measures;
    std::int64_t Events = 0;
    std::vector<TStateGrid> Grids;
    TNetworkEngines Engines;
};

// The pointers lead into the vector's own storage, so it must have its final size before this call
// and must not be resized while they are in use.
std::vector<TStateGrid*> GridPointers(std::vector<TStateGrid>& grids)
{
    std::vector<TStateGrid*> pointers;
    for (TStateGrid& g : grids)
        pointers.push_back(&g);
    return pointers;
}

// The streams are made from the seed and run number inside the outcome, and the grids get their
// size before pointers to them are taken. Measures and event count are read after the run whether
// or not it finished, so callers look at Finished first.
TRunOutcome ByEngine(const TNetworkModel& model, std::uint64_t seed, std::uint64_t run,
                     const std::atomic<bool>& stop = Never, bool gridded = false)
{
    TRunOutcome o;
    o.Engines = NetworkEngines(model, seed, run);
    o.Grids.resize(gridded ? model.Stations.size() : 0);
    const std::vector<TStateGrid*> grids = GridPointers(o.Grids);
    TNetworkSystem system(model, o.Engines, grids);
    o.Finished = system.Run(stop);
    o.Measures = system.Measures();
    o.Events = system.EventCount();
    return o;
}

// Sets up streams and grids just as ByEngine does, so that a difference in the outcome can come
// only from how the run itself is carried out. RunFeedForward writes measures and event count
// through its arguments.
TRunOutcome ByRecursion(const TNetworkModel& model, std::uint64_t seed, std::uint64_t run,
                        const std::atomic<bool>& stop = Never, bool gridded = false)
{
    TRunOutcome o;
    o.Engines = NetworkEngines(model, seed, run);
    o.Grids.resize(gridded ? model.Stations.size() : 0);
    const std::vector<TStateGrid*> grids = GridPointers(o.Grids);
    o.Finished = RunFeedForward(model, o.Engines, stop, o.Measures, o.Events, grids);
    return o;
}


// Doubles are compared with EXPECT_EQ, so even a sum added up in another order could fail. The
// sizes are asserted first because the loop indexes both lists; that assertion ends this helper,
// not the test that called it.
void ExpectSame(const TNetworkMeasures& a, const TNetworkMeasures& b)
{
    ASSERT_EQ(a.Stations.size(), b.Stations.size());
    for (std::size_t i = 0; i < a.Stations.size(); ++i) {
        SCOPED_TRACE("station " + std::to_string(i));
        ExpectSameMeasures(a.Stations[i], b.Stations[i]);
    }
    EXPECT_EQ(a.Entered, b.Entered);
    EXPECT_EQ(a.Left, b.Left);
    EXPECT_EQ(a.TotalTimeInNetwork, b.TotalTimeInNetwork);
    EXPECT_EQ(a.MaxTimeInNetwork, b.MaxTimeInNetwork);
    EXPECT_EQ(a.NumberInNetworkArea, b.NumberInNetworkArea);
    EXPECT_EQ(a.Lost, b.Lost);
    EXPECT_EQ(a.Completions, b.Completions);
    EXPECT_EQ(a.Cycles, b.Cycles);
    EXPECT_EQ(a.TotalCycleTime, b.TotalCycleTime);
    EXPECT_EQ(a.Routes, b.Routes);
    EXPECT_TRUE(a.Classes.empty() && b.Classes.empty());
}

// Model is a function, so each network is built inside the test that uses it. The runs are
// numbered from 0 to Runs - 1 under the one seed.
struct TSameRunCase {
    const char* Name;
    std::function<TNetworkModel()> Model;
    std::uint64_t Seed = 1;
    std::uint64_t Runs = 20;
};

class FeedForwardAgainstEngine : public testing::TestWithParam<TSameRunCase> {};

// Each run's measures, event count and grids equal the engine's exactly,
// and the streams are left where the engine leaves them: the same draws,
// none more.
TEST_P(FeedForwardAgainstEngine, MeasuresEveryRunBitForBit)
{
    const TSameRunCase& c = GetParam();
    const TNetworkModel model = c.Model();
    // Comparing runs of a model the recursion does not accept would mean nothing, so the test ends
    // here if it is refused.
    ASSERT_TRUE(FeedForwardReproduces(model));
    for (std::uint64_t run = 0; run < c.Runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // One engine run, with grids, is the reference for both passes below. The pass without
        // grids must give the same measures and leave the same streams, so keeping grids may not
        // alter the recursion.
        const TRunOutcome engine = ByEngine(model, c.Seed, run, Never, true);
        ASSERT_TRUE(engine.Finished);
        for (const bool gridded : {false, true}) {
            SCOPED_TRACE(gridded ? "with the grids" : "without the grids");
            const TRunOutcome recursion = ByRecursion(model, c.Seed, run, Never, gridded);
            EXPECT_TRUE(recursion.Finished);
            EXPECT_EQ(recursion.Events, engine.Events);
            ExpectSame(recursion.Measures, engine.Measures);
            EXPECT_TRUE(recursion.Engines.Arrivals == engine.Engines.Arrivals);
            EXPECT_TRUE(recursion.Engines.Services == engine.Engines.Services);
            EXPECT_TRUE(recursion.Engines.Routing == engine.Engines.Routing);
            // Without grids the recursion's list is empty, so the condition on gridded has to come
            // before any indexing.
            for (std::size_t i = 0; gridded && i < model.Stations.size(); ++i) {
                EXPECT_EQ(recursion.Grids[i].Waiting, engine.Grids[i].Waiting) << "station " << i;
                EXPECT_EQ(recursion.Grids[i].Busy, engine.Grids[i].Busy) << "station " << i;
            }
        }
    }
}

// The cases on very short windows use 200 runs in place of the default 20, since each run holds
// little to compare. The overloaded network has 4, as its line grows long.
INSTANTIATE_TEST_SUITE_P(
    Models, FeedForwardAgainstEngine,
    testing::Values(TSameRunCase{"Tandem", TandemFile},
                    TSameRunCase{"TandemOtherSeed", TandemFile, 987654321, 10},
                    TSameRunCase{"TandemWarmUp", [] { return Timed(TandemFile(), 20000, 6000); }},
                    TSameRunCase{"TandemShortHorizon", [] { return Timed(TandemFile(), 45, 0); }, 1, 200},
                    TSameRunCase{"TandemShortHorizonAndWarmUp", [] { return Timed(TandemFile(), 30, 20); }, 2, 200},
                    TSameRunCase{"SplitAndMerge", SplitAndMerge},
                    TSameRunCase{"SplitAndMergeWarmUp", [] { return Timed(SplitAndMerge(), 10000, 3000); }, 3},
                    // Two servers whose row draws: 40% of the slow
                    // station's clients leave from there.
                    TSameRunCase{"DrawnRowAtTwoServers",
                                 [] {
                                     // The row now sums to 0.6, where it used to send each client
                                     // on to station 3.
                                     TNetworkModel m = SplitAndMerge();
                                     m.Routing[2] = {0, 0, 0, 0.6, 0};
                                     return m;
                                 }},
                    TSameRunCase{"ThreeSources", ThreeSources},
                    TSameRunCase{"ThreeServers", ThreeServers},
                    TSameRunCase{"Overloaded", Overloaded, 4, 4},
                    TSameRunCase{"IdleStation", IdleStation, 5, 10}),
    [](const testing::TestParamInfo<TSameRunCase>& info) { return std::string(info.param.Name); });

// Change edits a fresh split-and-merge model in place, and Takes is the answer expected
// afterwards.
struct TTakesCase {
    const char* Name;
    std::function<void(TNetworkModel&)> Change;
    bool Takes;
};

class FeedForwardTakes : public testing::TestWithParam<TTakesCase> {};

// The split-and-merge model as it is, and changed in one way.
TEST_P(FeedForwardTakes, OnlyModelsItReproduces)
{
    TNetworkModel model = SplitAndMerge();
    GetParam().Change(model);
    EXPECT_EQ(FeedForwardReproduces(model), GetParam().Takes);
}

// A value of 2 up to time 3600 and of 1 up to 7200. The same schedule serves as numbers of servers
// in one case and for a source's arrivals in another.
TSchedule TwoPieces()
{
    TSchedule s;
    s.Ends = {3600, 7200};
    s.Values = {2, 1};
    return s;
}

// One deterministic station is accepted but two stations with fixed or listed service times are
// not. GapsOfOneDouble has a uniform law so narrow that it is constant in practice: around a mean
// of 5 neighbouring doubles lie about 9e-16 apart, while a spread of 1e-17 of the mean is far
// below that.
INSTANTIATE_TEST_SUITE_P(
    Changes, FeedForwardTakes,
    testing::Values(
        TTakesCase{"AsItIs", [](TNetworkModel&) {}, true},
        TTakesCase{"OneAtomicStation", [](TNetworkModel& m) { m.Stations[3].Service = Law(TLawKind::Deterministic); },
                   true},
        TTakesCase{"ManyServers", [](TNetworkModel& m) { m.Stations[0].Servers = 40; }, true},
        TTakesCase{"Closed", [](TNetworkModel& m) { m.Sources.clear(); m.Population = 4; }, false},
        TTakesCase{"Classes",
                   [](TNetworkModel& m) {
                       // A single class is enough for a refusal, even though all clients would
                       // belong to it.
                       m.Classes.resize(1);
                       m.Classes[0].Name = "only";
                   },
                   false},
        TTakesCase{"DelayStation", [](TNetworkModel& m) { m.Stations[1].Servers = InfiniteServers; }, false},
        TTakesCase{"Lcfs", [](TNetworkModel& m) { m.Stations[2].Discipline = TDiscipline::Lcfs; }, false},
        TTakesCase{"Siro", [](TNetworkModel& m) { m.Stations[2].Discipline = TDiscipline::Siro; }, false},
        TTakesCase{"SharedServer", [](TNetworkModel& m) { m.Stations[2].Discipline = TDiscipline::Ps; }, false},
        TTakesCase{"Capacity", [](TNetworkModel& m) { m.Stations[3].Capacity = 10; }, false},
        TTakesCase{"Patience",
                   [](TNetworkModel& m) {
                       m.Stations[3].Patience = TLaw{};
                       m.Stations[3].MeanPatience = 20;
                   },
                   false},
        TTakesCase{"ServiceLevel", [](TNetworkModel& m) { m.Stations[0].ServiceLevel = 10; }, false},
        TTakesCase{"ServersSchedule",
                   [](TNetworkModel& m) {
                       // The number of servers is kept at the schedule's largest value, 2, so that
                       // the two fields agree.
                       m.Stations[2].ServersSchedule = TwoPieces();
                       m.Stations[2].Servers = 2;
                   },
                   false},
        TTakesCase{"ArrivalsSchedule", [](TNetworkModel& m) { m.Sources[0].Schedule = TwoPieces(); }, false},
        TTakesCase{"BackToAnEarlierStation", [](TNetworkModel& m) { m.Routing[4][1] = 0.1; }, false},
        TTakesCase{"BackToItself", [](TNetworkModel& m) { m.Routing[3][3] = 0.1; }, false},
        TTakesCase{"DeterministicGaps", [](TNetworkModel& m) { m.Sources[0].Interarrival = Law(TLawKind::Deterministic); },
                   false},
        TTakesCase{"EmpiricalGaps",
                   [](TNetworkModel& m) {
                       // The mean is set to that of the values, (4 + 5 + 6)/3 = 5, because here
                       // the model is filled in directly and not by the reader.
                       m.Sources[0].Interarrival = EmpiricalLaw({4, 5, 6}, "gaps.txt");
                       m.Sources[0].MeanInterarrival = 5;
                   },
                   false},
        TTakesCase{"GapsOfOneDouble", [](TNetworkModel& m) { m.Sources[0].Interarrival = Law(TLawKind::Uniform, 1e-17); },
                   false},
        TTakesCase{"TwoAtomicStations",
                   [](TNetworkModel& m) {
                       // The two laws are of different kinds on purpose: a fixed time at one
                       // station and a short list of values at the other count together.
                       m.Stations[1].Service = Law(TLawKind::Deterministic);
                       m.Stations[4].Service = EmpiricalLaw({4, 5, 6}, "services.txt");
                       m.Stations[4].MeanService = 5;
                   },
                   false},
        TTakesCase{"AtomicStationOfTwoSources",
                   [](TNetworkModel& m) {
                       // A deterministic service alone does not rule a model out, as
                       // OneAtomicStation shows. Here the station with the fixed service is also
                       // fed by two sources.
                       m.Stations[0].Service = Law(TLawKind::Deterministic);
                       m.Sources.push_back(Source(0, 20));
                   },
                   false}),
    [](const testing::TestParamInfo<TTakesCase>& info) { return std::string(info.param.Name); });

TEST(FeedForwardTakesExample, TheTandemLine) { EXPECT_TRUE(FeedForwardReproduces(TandemFile())); }

// The tandem line's 2,880 clients a run fit the buffers; a run a thousand
// times longer, by its window or its warm-up, stays on the engine, whose
// memory holds only the clients present.
TEST(FeedForwardFits, OnlyRunsOfBoundedLength)
{
    const TNetworkModel tandem = TandemFile();
    EXPECT_TRUE(FeedForwardFits(tandem));
    TNetworkModel longWindow = tandem;
    longWindow.Horizon *= 1000;
    // The warm-up stays as it was, so the refusal comes from the window alone; the next model does
    // the reverse and keeps the window.
    EXPECT_FALSE(FeedForwardFits(longWindow));
    TNetworkModel longWarmUp = tandem;
    longWarmUp.WarmUp = 1000 * tandem.Horizon;
    EXPECT_FALSE(FeedForwardFits(longWarmUp));
}

// A stop request ends both with the same answer: a long run stops
// unfinished; a run of fewer than 1024 events by the window's end finishes,
// as the engine never looked.
TEST(FeedForwardRun, StopsWhereTheEngineStops)
{
    // The flag is raised before either run begins, so whether a run finishes depends on whether it
    // ever looks at the flag, not on timing between threads.
    const std::atomic<bool> stop{true};
    struct TStopCase {
        const char* Name;
        TNetworkModel Model;
        bool Finishes;
    };
    const TStopCase cases[] = {
        {"long run", Timed(TandemFile(), 1e6, 0), false},
        {"designed run", TandemFile(), false},
        {"short run", Timed(TandemFile(), 1500, 0), true},
    };
    for (const TStopCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRunOutcome engine = ByEngine(c.Model, 1, 0, stop);
        const TRunOutcome recursion = ByRecursion(c.Model, 1, 0, stop);
        EXPECT_EQ(engine.Finished, c.Finishes);
        EXPECT_EQ(recursion.Finished, engine.Finished);
        // An unfinished run is compared by its Finished answer alone; its partial measures carry
        // no promise.
        if (engine.Finished) {
            EXPECT_EQ(recursion.Events, engine.Events);
            ExpectSame(recursion.Measures, engine.Measures);
        }
    }
}

} // namespace
} // namespace mm1sim
