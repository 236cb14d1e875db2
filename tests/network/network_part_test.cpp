/*
 * Checks that the partial result of a network experiment survives being written as text, and that
 * a damaged text is refused. Plan builds the model and its run range, RunSeededExperiment runs it,
 * PartText writes the result and ReadPart reads it back; Join then adds up two ranges. The damage
 * suite takes the same path, but swaps one value through WithValue before reading. Keys in the
 * text count stations, classes and sources from one, while the model's indices start at zero.
 */
#include <string>

#include <gtest/gtest.h>

#include "experiment/part_file.hpp"

namespace mm1sim {
namespace {

TStation Station(std::string name, std::int64_t servers, double mean)
{
    TStation s;
    s.Name = std::move(name);
    s.Servers = servers;
    s.MeanService = mean;
    return s;
}

// An open network of three stations with a law of every kind of line, and
// the closed one of machines and their repairer; the open one with
// `classes` has a second, urgent class of its own service, routing and
// arrivals, preempting at the lab.
TExperimentPlan Plan(bool closed, std::uint64_t firstRun = 0, std::uint64_t runs = 20, bool grid = false,
                     bool classes = false, bool schedules = false)
{
    TNetworkModel m;
    if (closed) {
        m.Stations = {Station("working", InfiniteServers, 100), Station("repair", 1, 20)};
        // Row i holds the chances of going from station i to each station. Both rows sum to 1, so
        // no machine ever leaves and the population stays at 3.
        m.Routing = {{0, 1}, {1, 0}};
        m.Population = 3;
        m.Start = 1;
    } else {
        // The lab's name holds a space and a byte that is not valid UTF-8, so the round trip also
        // covers names that are not plain words.
        m.Stations = {Station("reception", 1, 2), Station("doctor", 3, 12), Station("lab \xff", 1, 8)};
        m.Stations[1].Capacity = 20;
        m.Stations[1].Service.Kind = TLawKind::Gamma;
        m.Stations[1].Service.Parameter = 0.5;
        // The mean of the sample, (6 + 8 + 10) / 3 = 8, equals the mean service given to the
        // station above.
        m.Stations[2].Service = EmpiricalLaw({6, 8, 10}, "lab times.txt");
        TSource source;
        source.MeanInterarrival = 6;
        m.Sources.push_back(source);
        // What a row lacks to 1 is the chance of leaving: 0.9 after the doctor. The lab sends its
        // clients back, so the doctor's arrival rate solves x = 1/6 + 0.1x, about 0.185, which
        // keeps 0.185 * 12 = 2.2 of the three servers busy when nobody is turned away.
        m.Routing = {{0, 1, 0}, {0, 0, 0.1}, {0, 1, 0}};
        if (classes) {
            m.Classes.resize(2);
            m.Classes[0].Name = "routine";
            m.Classes[0].Priority = 2;
            // Routine patients of their own patience at the doctor.
            m.Classes[0].Service = {std::nullopt,
                                    TClassService{.Service = m.Stations[1].Service,
                                                  .MeanService = 12,
                                                  .OwnPatience = true,
                                                  .Patience = TLaw{},
                                                  .MeanPatience = 30},
                                    std::nullopt};
            m.Classes[1].Name = "urgent \xfe";
            m.Classes[1].Priority = -1;
            m.Classes[1].Service = {std::nullopt, std::nullopt, TClassService{.Service = {}, .MeanService = 3}};
            // Urgent clients go from reception straight to the lab and then leave, since the other
            // rows are all zero.
            m.Classes[1].Routing = {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}};
            TSource urgent = source;
            urgent.MeanInterarrival = 40;
            // Classes are numbered from zero, so this is the second one.
            urgent.Class = 1;
            m.Sources.push_back(urgent);
            m.Stations[2].PriorityRule = TPriorityRule::PreemptiveResume;
        }
        if (schedules) {
            // Two servers until 500, then three until 2100, past the horizon of 2000. The values
            // must agree with the station's own count of 3: a damage case below puts 4 in place of
            // 3 and is refused.
            m.Stations[1].ServersSchedule = TSchedule{{500, 2100}, {2, 3}, 0};
            // The period here equals the last end, 2100; the schedule above has 0 instead. Any
            // other period, such as 3000, is refused on reading.
            m.Sources[0].Schedule = TSchedule{{1000, 2100}, {8, 5}, 2100};
        }
    }
    m.Horizon = 2000;
    m.WarmUp = 100;
    TExperimentPlan plan(TModelParameters(), 8, firstRun, runs);
    // Horizon and warm-up are held both here and in the network, so both copies are taken from m
    // to keep them equal.
    plan.Parameters.Horizon = m.Horizon;
    plan.Parameters.WarmUp = m.WarmUp;
    plan.Network = m;
    plan.Grid = grid;
    return plan;
}

struct TPartCase {
    const char* name;
    bool closed;
    // With every station's grid of states.
    bool grid;
    // Plan looks at classes and schedules only for an open network; with closed set they change
    // nothing.
    bool classes = false;
    bool schedules = false;
};

class NetworkPart : public testing::TestWithParam<TPartCase> {};

// A network's part reads back to the same part and the same bytes, and two
// ranges read back join into the sums of the whole range; with the grid,
// each station after the first has its own.
TEST_P(NetworkPart, ReadsBackAndJoinsIntoTheWhole)
{
    const auto [name, closed, grid, classes, schedules] = GetParam();
    const TPartialResult whole = RunSeededExperiment(Plan(closed, 0, 20, grid, classes, schedules));
    const std::string text = PartText(whole);
    EXPECT_EQ(ReadPart(text), whole);
    // Equal values could still be written differently, so the bytes are compared as well.
    EXPECT_EQ(PartText(ReadPart(text)), text);
    // The newline and the space around the key make it match only as a whole key at the start of a
    // line.
    EXPECT_EQ(text.find("\nstation2_grid_busy ") != std::string::npos, grid);
    EXPECT_EQ(text.find("\nstation3_class2_served_sum1 ") != std::string::npos, classes);
    // Runs 7 to 19 come first and 0 to 6 second, so the sums must not depend on the order of
    // joining.
    const TPartialResult joined =
        Join(ReadPart(PartText(RunSeededExperiment(Plan(closed, 7, 13, grid, classes, schedules)))),
             ReadPart(PartText(RunSeededExperiment(Plan(closed, 0, 7, grid, classes, schedules)))));
    EXPECT_EQ(joined, whole);
    // Runs 20 to 24 follow directly on 0 to 19, so neither an overlap nor a gap accounts for the
    // refusal.
    EXPECT_THROW(Join(RunSeededExperiment(Plan(!closed, 20, 5, grid)), whole), std::invalid_argument);
    EXPECT_THROW(Join(RunSeededExperiment(Plan(closed, 20, 5, !grid)), whole), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Networks, NetworkPart,
                         testing::Values(TPartCase{"Open", false, false}, TPartCase{"Closed", true, false},
                                         TPartCase{"OpenWithTheGrid", false, true},
                                         TPartCase{"ClosedWithTheGrid", true, true},
                                         TPartCase{"OpenWithClasses", false, true, true},
                                         TPartCase{"OpenWithSchedules", false, true, false, true}),
                         [](const auto& info) { return info.param.name; });

// The key must be present and not on the first line, because the search needs a newline before it.
// For a missing key, npos plus the offset wraps round to a small position and unrelated text comes
// back.
std::string Value(const std::string& text, const std::string& key)
{
    // The 2 skips the newline before the key and the space after it.
    const std::size_t at = text.find("\n" + key + " ") + key.size() + 2;
    return text.substr(at, text.find('\n', at) - at);
}

// Changes a copy and leaves the line's newline in place, so the other lines stay as written. The
// key must be present, as for Value.
std::string WithValue(std::string text, const std::string& key, const std::string& value)
{
    const std::size_t at = text.find("\n" + key + " ") + key.size() + 2;
    return text.replace(at, text.find('\n', at) - at, value);
}

struct TNetworkDamage {
    std::string Name;
    bool Closed;
    std::string Key;
    // The damaged line's value, from the undamaged text.
    std::string (*Damaged)(const std::string& text);
    // Part of the expected message, so a refusal for some other reason fails the test.
    std::string Mentions;
    // A case has to switch on whatever writes its key: station3_grid_busy needs Grid,
    // source2_class needs Classes.
    bool Grid = false;
    bool Classes = false;
    bool Schedules = false;
};

class NetworkPartDamage : public testing::TestWithParam<TNetworkDamage> {};

// A network that no model file could give is refused before anything runs
// on it or reports it, whatever its checksum.
TEST_P(NetworkPartDamage, IsRefusedWithAReason)
{
    const TNetworkDamage& c = GetParam();
    const std::string text = PartText(RunSeededExperiment(Plan(c.Closed, 0, 3, c.Grid, c.Classes, c.Schedules)));
    try {
        static_cast<void>(ReadPart(WithValue(text, c.Key, c.Damaged(text))));
        // Reached only if the damaged text was accepted. An exception of another type is not
        // caught here and fails the test too.
        FAIL() << "read";
    } catch (const EPartFile& e) {
        EXPECT_NE(std::string(e.what()).find(c.Mentions), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkPartDamage,
    testing::Values(
        TNetworkDamage{"ScheduleOfOtherServers", false, "station2_servers_schedule",
                       [](auto&) { return std::string("0 500 2 2100 4"); }, "does not match its servers", false, false,
                       true},
        TNetworkDamage{"PeriodNotTheLastEnd", false, "source1_schedule",
                       [](auto&) { return std::string("3000 1000 8 2100 5"); }, "period is not its last end", false,
                       false, true},
        TNetworkDamage{"EndsNotIncreasing", false, "source1_schedule",
                       [](auto&) { return std::string("0 1000 8 900 5"); }, "ends do not increase", false, false,
                       true},
        TNetworkDamage{"StartPastTheStations", true, "network", [](auto&) { return std::string("2 0 3 2"); }, "shape"},
        TNetworkDamage{"OpenWithAPopulation", false, "network", [](auto&) { return std::string("3 1 4 0"); }, "shape"},
        TNetworkDamage{"ClosedWithoutOne", true, "network", [](auto&) { return std::string("2 0 0 1"); }, "shape"},
        TNetworkDamage{"RowAboveOne", false, "station2_routing", [](auto&) { return std::string("0.5 0.6 0.1"); },
                       "sums above 1"},
        TNetworkDamage{"ShortRow", false, "station1_routing", [](auto&) { return std::string("0 1"); },
                       "a probability per station"},
        TNetworkDamage{"DelayWithCapacity", true, "station1_capacity", [](auto&) { return std::string("5"); },
                       "capacity is out of range"},
        TNetworkDamage{"NoServers", false, "station2_servers", [](auto&) { return std::string("0"); },
                       "server count is out of range"},
        TNetworkDamage{"NameTwice", false, "station2_name",
                       [](const std::string& t) { return Value(t, "station1_name"); }, "distinct"},
        TNetworkDamage{"SourceAtNoStation", false, "source1_station", [](auto&) { return std::string("3"); },
                       "not one of the network's"},
        TNetworkDamage{"StationGridCutShort", false, "station3_grid_busy", [](auto&) { return std::string("0 1"); },
                       "station3_grid_busy does not have 200 counts", true},
        TNetworkDamage{"StationGridNotHex", true, "station2_grid_waiting_squares",
                       [](const std::string& t) { return "X" + Value(t, "station2_grid_waiting_squares"); },
                       "station2_grid_waiting_squares has a count that is not lower-case hex", true},
        TNetworkDamage{"SourceOfNoClass", false, "source2_class", [](auto&) { return std::string("2"); },
                       "a source's class is not one of the network's", false, true},
        TNetworkDamage{"ClassNameTwice", false, "class2_name",
                       [](const std::string& t) { return Value(t, "class1_name"); }, "distinct", false, true},
        TNetworkDamage{"PriorityRuleOutsideTheTable", false, "station3_priority_rule",
                       [](auto&) { return std::string("non-preemptive"); }, "priority rule", false, true},
        TNetworkDamage{"ClassRowAboveOne", false, "class2_routing1", [](auto&) { return std::string("0.5 0 0.6"); },
                       "sums above 1", false, true}),
    [](const auto& info) { return info.param.Name; });

} // namespace
} // namespace mm1sim
