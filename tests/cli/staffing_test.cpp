#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/staffing.hpp"
#include "support/cli_run.hpp"

using namespace mm1sim;

namespace {

// A line of eight servers' worth of work: a client a minute, eight minutes
// each; long enough runs after a warm-up that their waits sit near the
// steady state's.
const std::vector<std::string> Busy{"--mean-interarrival", "1", "--mean-service", "8", "--horizon", "2000",
                                    "--warm-up", "200", "--seed", "3", "--runs", "100", "--quiet"};

std::vector<std::string> With(const std::vector<std::string>& base, std::vector<std::string> args)
{
    args.insert(args.begin(), base.begin(), base.end());
    return args;
}

nlohmann::json StaffingOf(const std::vector<std::string>& args, int code = 0)
{
    std::vector<std::string> json = args;
    json.insert(json.end(), {"--format", "json"});
    const CliRun r = RunWith(json);
    EXPECT_EQ(r.code, code) << r.err;
    return nlohmann::json::parse(r.out).at("staffing");
}

// Erlang's C formula, worked here apart from the program's theory: the
// chance that a client of an M/M/C line with offered load a = lambda/mu
// waits, from the terms a^k/k! summed up to C - 1.
double ErlangC(int servers, double a)
{
    double term = 1, below = 0;
    for (int k = 0; k < servers; ++k) {
        below += term;
        term *= a / (k + 1);
    }
    const double waiting = term * servers / (servers - a);
    return waiting / (below + waiting);
}

// The steady-state mean wait of M/M/C: C(c, a) / (c mu - lambda).
double ErlangWait(int servers, double lambda, double mu)
{
    return ErlangC(servers, lambda / mu) / (servers * mu - lambda);
}

// The share of clients of M/M/C+M who find a server free, by PASTA the
// stationary chance of fewer than C in the system, from the birth-death
// chain whose deaths in state n are min(n, C) mu + max(n - C, 0) theta.
double NoWaitShare(int servers, double lambda, double mu, double theta)
{
    double p = 1, all = 0, free = 0;
    for (int n = 0; n < 2000; ++n) {
        all += p;
        if (n < servers)
            free += p;
        p *= lambda / (std::min(n + 1, servers) * mu + std::max(n + 1 - servers, 0) * theta);
    }
    return free / all;
}

// The least C from `least` up whose figure `meets` the target.
template <class Meets>
int LeastMeeting(int least, Meets meets)
{
    int c = least;
    while (!meets(c))
        ++c;
    return c;
}

struct TIndependentCase {
    const char* Name;
    // The target's quantity and threshold, and the options of the model
    // beyond Busy's.
    const char* Quantity;
    double Threshold;
    std::vector<std::string> Model;
    // The figure of the hand computation at C servers, and whether the
    // target asks for at least the threshold.
    double (*Figure)(int);
    bool AtLeast;
};

class StaffingAgainstHand : public testing::TestWithParam<TIndependentCase> {};

// The staffing found is the least C whose steady-state figure, worked out
// by hand, meets the threshold. Each case's threshold sits well between the
// figures of C - 1 and C, so that the intervals of 100 long runs fall on
// either side of it.
TEST_P(StaffingAgainstHand, IsTheLeastThatMeetsInTheory)
{
    const TIndependentCase& c = GetParam();
    const auto meets = [&c](int servers) {
        return c.AtLeast ? c.Figure(servers) >= c.Threshold : c.Figure(servers) <= c.Threshold;
    };
    const int expected = LeastMeeting(1, meets);
    const double distance =
        std::min(std::abs(c.Figure(expected) - c.Threshold), std::abs(c.Figure(expected - 1) - c.Threshold));
    ASSERT_GT(distance / c.Threshold, 0.02) << "the threshold sits too near a figure for the fixture";
    std::string text = c.Quantity;
    text += (c.AtLeast ? ">=" : "<=") + std::to_string(c.Threshold);
    std::vector<std::string> args = With(Busy, c.Model);
    args.insert(args.end(), {"--staff-for", text});
    const nlohmann::json staffing = StaffingOf(args);
    EXPECT_EQ(staffing.at("servers"), expected) << staffing.dump();
    EXPECT_EQ(staffing.at("met"), true);
    EXPECT_EQ(staffing.at("target"), text);
    // One fewer was tried and missed it: the answer is confirmed from below.
    bool fewerMissed = false;
    for (const nlohmann::json& tried : staffing.at("tried"))
        fewerMissed = fewerMissed || (tried.at("servers") == expected - 1 && tried.at("met") == false);
    EXPECT_TRUE(fewerMissed) << staffing.dump();
}

double Wait(int servers) { return servers <= 8 ? INFINITY : ErlangWait(servers, 1, 1.0 / 8); }
double NoWait(int servers) { return NoWaitShare(servers, 1, 1.0 / 8, 1.0 / 5); }

const std::vector<std::string> Impatient{"--patience", "exponential", "--mean-patience", "5", "--service-level", "0"};

INSTANTIATE_TEST_SUITE_P(
    Targets, StaffingAgainstHand,
    testing::Values(TIndependentCase{"WaitAtMost3", "average_wait", 3, {}, Wait, false},
                    TIndependentCase{"WaitAtMost1", "average_wait", 1, {}, Wait, false},
                    TIndependentCase{"WaitAtMostAFifth", "average_wait", 0.2, {}, Wait, false},
                    TIndependentCase{"ImpatientServedAtOnceSixInTen", "served_within", 0.6, Impatient, NoWait, true},
                    TIndependentCase{"ImpatientServedAtOnceEightySevenInAHundred", "served_within", 0.87,
                                     Impatient, NoWait, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Theory's answer is the first staffing simulated; a quantity theory has
// no figure for starts from the least servers that keep the load below 1,
// here 9, and climbs one at a time to the first that meets.
TEST(StaffingSearch, StartsFromTheoryOrTheLeastStableStaffing)
{
    const nlohmann::json fromTheory = StaffingOf(With(Busy, {"--staff-for", "average_wait<=1"}));
    EXPECT_EQ(fromTheory.at("tried").at(0).at("servers"), 11);

    const nlohmann::json climbed = StaffingOf(With(Busy, {"--staff-for", "max_wait<=20"}));
    const nlohmann::json& tried = climbed.at("tried");
    ASSERT_GE(tried.size(), 2u) << climbed.dump();
    for (std::size_t i = 0; i < tried.size(); ++i) {
        EXPECT_EQ(tried[i].at("servers"), 9 + static_cast<int>(i));
        EXPECT_EQ(tried[i].at("met"), i + 1 == tried.size());
    }
    EXPECT_EQ(climbed.at("servers"), tried.back().at("servers"));
}

// Short runs that start empty wait far less than the steady state, so
// theory's answer is more than they need: the search steps down while one
// fewer still meets, and never below the least that keeps the load below 1.
TEST(StaffingSearch, StepsDownToTheFewestThatStillMeet)
{
    const std::vector<std::string> shortRuns{"--mean-interarrival", "1", "--mean-service", "8", "--seed", "3",
                                             "--runs", "200", "--quiet"};
    const nlohmann::json down = StaffingOf(With(shortRuns, {"--horizon", "60", "--staff-for", "average_wait<=1"}));
    const nlohmann::json& tried = down.at("tried");
    ASSERT_EQ(tried.size(), 3u) << down.dump();
    EXPECT_EQ(tried[0].at("servers"), 11);
    EXPECT_EQ(tried[1].at("servers"), 10);
    EXPECT_EQ(tried[2].at("servers"), 9);
    EXPECT_EQ(tried[2].at("met"), false);
    EXPECT_EQ(down.at("servers"), 10);

    const nlohmann::json floor = StaffingOf(With(shortRuns, {"--horizon", "30", "--staff-for", "average_wait<=1"}));
    EXPECT_EQ(floor.at("servers"), 9) << floor.dump();
    EXPECT_EQ(floor.at("tried").back().at("servers"), 9);
}

// An interval that straddles the threshold does not meet it, whichever
// side its mean is on.
TEST(StaffingSearch, AStraddlingIntervalDoesNotMeet)
{
    const nlohmann::json staffing = StaffingOf(With(Busy, {"--staff-for", "average_wait<=1"}));
    for (const nlohmann::json& tried : staffing.at("tried")) {
        const double low = tried.at("interval").at(0), high = tried.at("interval").at(1);
        EXPECT_EQ(tried.at("met"), high <= 1) << tried.dump();
        EXPECT_LE(low, tried.at("mean").get<double>());
    }
}

// StaffedServers reads back the servers that WithServers gave the staffed
// station, the single station's or a network's named one, whose neighbours
// keep theirs: mm1sim-mpi sends each staffing to its ranks as that number.
TEST(StaffingSearch, StaffedServersReadsWhatWithServersSet)
{
    const TStaffingTarget single;
    EXPECT_EQ(StaffedServers(WithServers(TExperimentPlan{}, single, 7), single), 7);

    TExperimentPlan network;
    network.Network.emplace().Stations.resize(3);
    network.Network->Stations[2].Servers = 4;
    TStaffingTarget middle;
    middle.Station = 1;
    const TExperimentPlan staffed = WithServers(network, middle, 5);
    EXPECT_EQ(StaffedServers(staffed, middle), 5);
    EXPECT_EQ(staffed.Network->Stations[0].Servers, 1);
    EXPECT_EQ(staffed.Network->Stations[2].Servers, 4);
    EXPECT_EQ(staffed.Parameters, network.Parameters);
}

// A stage of a schedule's staffing, as mm1sim-mpi's ranks pass it on,
// rebuilds the plan it was taken from: its window and each piece's servers,
// the station's most servers with them, the other stations as they were.
TEST(StaffingSearch, AScheduleStageRebuildsItsPlan)
{
    TExperimentPlan plan;
    plan.Network.emplace().Stations.resize(2);
    plan.Network->Stations[1].ServersSchedule = TSchedule{{100, 200, 300}, {2, 5, 3}, 0};
    plan.Network->Stations[1].Servers = 5;
    TStaffingTarget target;
    target.Station = 1;
    target.Piece = 1;
    TExperimentPlan staffed = WithServers(plan, target, 9);
    staffed.Network->WarmUp = staffed.Parameters.WarmUp = 100;
    staffed.Network->Horizon = staffed.Parameters.Horizon = 100;
    const std::vector<double> stage = ScheduleStage(staffed, target);
    EXPECT_EQ(stage, (std::vector<double>{100, 100, 2, 9, 9}));
    const TExperimentPlan rebuilt = WithScheduleStage(plan, target, stage);
    EXPECT_EQ(rebuilt.Network, staffed.Network);
    EXPECT_EQ(rebuilt.Parameters, staffed.Parameters);
    EXPECT_EQ(rebuilt.Network->Stations[1].Servers, 9);
    EXPECT_TRUE(ScheduleStage(plan, TStaffingTarget{}).empty());
}

// No staffing up to the limit meets: the nearest is printed, with the
// staffing's lines, and the exit status is 1.
TEST(StaffingLimit, PrintsTheNearestAndExits1)
{
    const CliRun r = RunWith(With(Busy, {"--staff-for", "average_wait<=0.01", "--staff-max", "12"}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("\nstaffing_servers\t12\nstaffing_met\tfalse\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.starts_with("served_mean\t")) << r.out;
    EXPECT_NE(r.err.find("mm1sim-cli: no staffing tried up to 12 servers meets average_wait<=0.01; the figures "
                         "are of 12, the nearest\n"),
              std::string::npos)
        << r.err;

    const nlohmann::json staffing = StaffingOf(With(Busy, {"--staff-for", "average_wait<=0.01", "--staff-max", "12"}), 1);
    EXPECT_EQ(staffing.at("met"), false);
    EXPECT_EQ(staffing.at("servers"), 12);
    EXPECT_EQ(staffing.at("most_servers"), 12);

    // The capacity bounds the servers as the limit does; served counts
    // grow with the servers, so the most there can be is nearest.
    const nlohmann::json capped =
        StaffingOf(With(Busy, {"--capacity", "10", "--staff-for", "served>=1000000"}), 1);
    EXPECT_EQ(capped.at("servers"), 10);
    EXPECT_EQ(capped.at("most_servers"), 10);
}

// Every format carries the staffing chosen beside the figures of its
// experiment, which are those of a plain run with that many servers.
TEST(StaffingFormats, EachNamesTheStaffingBesideItsExperiment)
{
    const std::vector<std::string> search = With(Busy, {"--staff-for", "average_wait<=1"});
    const std::vector<std::string> plain = With(Busy, {"--servers", "11"});

    const CliRun lines = RunWith(search);
    ASSERT_EQ(lines.code, 0) << lines.err;
    EXPECT_EQ(lines.out, RunWith(plain).out + "staffing_servers\t11\nstaffing_met\ttrue\n");

    std::vector<std::string> table = search;
    table.insert(table.end(), {"--format", "table"});
    const std::string text = RunWith(table).out;
    EXPECT_NE(text.find("\nservers: 11, the fewest that meet average_wait<=1 with the whole 95% interval of the "
                        "mean\nstaffings tried: 11 met ("),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(", 10 not met ("), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with("M/M/11 queue:")) << text;

    std::vector<std::string> json = search, plainJson = plain;
    json.insert(json.end(), {"--format", "json"});
    plainJson.insert(plainJson.end(), {"--format", "json"});
    const nlohmann::json j = nlohmann::json::parse(RunWith(json).out);
    EXPECT_EQ(j.at("staffing").at("servers"), 11);
    EXPECT_EQ(j.at("staffing").at("target"), "average_wait<=1");
    EXPECT_EQ(j.at("staffing").at("met"), true);
    EXPECT_FALSE(j.at("staffing").contains("station"));
    EXPECT_EQ(j.at("parameters").at("servers"), 11);
    EXPECT_EQ(j.at("quantities"), nlohmann::json::parse(RunWith(plainJson).out).at("quantities"));

    std::vector<std::string> tsv = search;
    tsv.insert(tsv.end(), {"--format", "tsv"});
    const std::string rows = RunWith(tsv).out;
    const std::size_t end = rows.find('\n');
    EXPECT_TRUE(rows.substr(0, end).ends_with("\tstaffing_servers\tstaffing_target\tstaffing_met")) << rows;
    EXPECT_TRUE(rows.ends_with("\t11\taverage_wait<=1\tTRUE\n")) << rows;
}

constexpr const char* CallCentre = MM1SIM_EXAMPLES_DIR "/call-centre.yaml";

// With --model the station named is staffed and named in the outputs; the
// others keep their servers.
TEST(StaffingNetwork, StaffsTheStationNamed)
{
    const std::vector<std::string> args{"--model", CallCentre, "--horizon", "600", "--seed", "1", "--runs", "20",
                                        "--quiet", "--staff-for", "agents.average_wait<=0.5", "--format", "json"};
    const CliRun r = RunWith(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    const nlohmann::json& staffing = j.at("staffing");
    EXPECT_EQ(staffing.at("station"), "agents");
    EXPECT_EQ(staffing.at("met"), true);
    // The agents' capacity of 40 bounds the search.
    EXPECT_EQ(staffing.at("most_servers"), 40);
    const int servers = staffing.at("servers");
    EXPECT_EQ(j.at("model").at("stations").at("agents").at("servers"), servers) << j.at("model").dump();
    EXPECT_EQ(j.at("model").at("stations").at("menu").at("servers"), "infinite") << j.at("model").dump();
    EXPECT_EQ(staffing.at("tried").back().at("servers"), servers);
}

// A station whose servers follow a schedule is staffed piece by piece, each
// over its own stretch: two long pieces of offered load 3 and 6 (gaps of
// 15 and 7.5, services of 45) need 4 and 8 servers to keep the utilisation
// at most 0.8 (3 / 4 and 6 / 8 are 0.75; 6 / 7 is 0.857 and 3 servers
// saturate), whatever the other piece needs.
TEST(StaffingSchedule, StaffsEachPieceOverItsOwnStretch)
{
    const std::string model =
        (std::filesystem::temp_directory_path() / ("mm1sim-staffing-day-" + std::to_string(::getpid()) + ".yaml"))
            .string();
    std::ofstream(model) << R"(stations:
  desk: { servers-schedule: [ { until: 20000, servers: 1 }, { until: 40000, servers: 1 } ], mean-service: 45 }
arrivals:
  desk: { schedule: [ { until: 20000, mean-interarrival: 15 }, { until: 40000, mean-interarrival: 7.5 } ] }
)";
    const std::vector<std::string> args{"--model", model, "--horizon", "40000", "--seed", "3", "--runs", "20",
                                        "--quiet", "--staff-for", "desk.utilisation<=0.8"};
    std::vector<std::string> json = args;
    json.insert(json.end(), {"--format", "json"});
    const CliRun r = RunWith(json);
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    const nlohmann::json& staffing = j.at("staffing");
    EXPECT_EQ(staffing.at("servers"), nlohmann::json::parse("[4, 8]"));
    EXPECT_EQ(staffing.at("met"), true);
    EXPECT_EQ(staffing.at("pieces").at(1).at("from"), 20000);
    EXPECT_EQ(staffing.at("pieces").at(1).at("until"), 40000);
    EXPECT_EQ(j.at("model").at("stations").at("desk").at("servers_schedule"),
              nlohmann::json::parse(R"([{"until": 20000, "servers": 4}, {"until": 40000, "servers": 8}])"));
    std::vector<std::string> lines = args;
    lines.insert(lines.end(), {"--format", "lines"});
    EXPECT_NE(RunWith(lines).out.find("\nstaffing_servers\t4,8\nstaffing_met\ttrue\n"), std::string::npos);
    // Five servers at most meet the first piece, not the second: the
    // nearest there, a message and exit 1.
    lines.insert(lines.end(), {"--staff-max", "5"});
    const CliRun unmet = RunWith(lines);
    EXPECT_EQ(unmet.code, 1);
    EXPECT_NE(unmet.out.find("\nstaffing_servers\t4,5\nstaffing_met\tfalse\n"), std::string::npos) << unmet.out;
    EXPECT_NE(unmet.err.find("in some pieces of the schedule no staffing tried up to 5 servers meets "
                             "desk.utilisation<=0.8"),
              std::string::npos)
        << unmet.err;
    std::filesystem::remove(model);
}

struct TStaffingRefusal {
    const char* Name;
    std::vector<std::string> Args;
    const char* Message;
};

class StaffingRefused : public testing::TestWithParam<TStaffingRefusal> {};

// Refused with exit 2 and one line naming what is wrong; nothing is run.
TEST_P(StaffingRefused, SaysWhatIsWrongAndRunsNothing)
{
    const CliRun r = RunWith(With({"--seed", "1", "--quiet"}, GetParam().Args));
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.starts_with(std::string("mm1sim-cli: ") + GetParam().Message)) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.find("\nRun 'mm1sim-cli --help' for the options.\n")) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, StaffingRefused,
    testing::Values(
        TStaffingRefusal{"NoComparison", {"--staff-for", "average_wait=3"},
                         "--staff-for: 'average_wait=3' needs QUANTITY>=X or QUANTITY<=X, such as served_within>=0.8"},
        TStaffingRefusal{"NoQuantity", {"--staff-for", "wait<=3"},
                         "--staff-for: 'wait<=3' needs a quantity among served, average_wait, max_wait, "
                         "average_queue_length, max_queue, utilisation, lost, peak_queue, time_in_system, "
                         "abandoned, abandoned_share, abandoned_wait, served_within; not 'wait'"},
        TStaffingRefusal{"EmptyQuantity", {"--staff-for", ">=3"}, "--staff-for: '>=3' needs a quantity among"},
        TStaffingRefusal{"NotANumber", {"--staff-for", "average_wait<=soon"},
                         "--staff-for: 'average_wait<=soon' needs a finite decimal after the comparison, such as "
                         "0.8, not 'soon'"},
        TStaffingRefusal{"NoNumber", {"--staff-for", "average_wait<="}, "--staff-for: 'average_wait<=' needs a finite decimal"},
        TStaffingRefusal{"Infinite", {"--staff-for", "average_wait<=inf"}, "--staff-for: 'average_wait<=inf' needs a finite decimal"},
        TStaffingRefusal{"Overflowing", {"--staff-for", "average_wait<=1e999"},
                         "--staff-for: 'average_wait<=1e999' needs a finite decimal"},
        TStaffingRefusal{"TwoComparisons", {"--staff-for", "average_wait<=3<=4"},
                         "--staff-for: 'average_wait<=3<=4' needs a finite decimal"},
        TStaffingRefusal{"WithServers", {"--staff-for", "average_wait<=3", "--servers", "2"},
                         "--staff-for: 'average_wait<=3' does not go with --servers, whose number the search chooses"},
        TStaffingRefusal{"WithSweep", {"--staff-for", "average_wait<=3", "--sweep", "mean-service=40,45"},
                         "--staff-for: 'average_wait<=3' does not go with --sweep, which varies the model the search "
                         "keeps to"},
        TStaffingRefusal{"WithPrecision", {"--staff-for", "average_wait<=3", "--precision", "0.1"},
                         "--staff-for: 'average_wait<=3' does not go with --precision, as the search judges the "
                         "intervals of a fixed --runs"},
        TStaffingRefusal{"WithHalfWidth", {"--staff-for", "average_wait<=3", "--half-width", "1"},
                         "--staff-for: 'average_wait<=3' does not go with --half-width"},
        TStaffingRefusal{"WithCheckpoint", {"--staff-for", "average_wait<=3", "--checkpoint", "part.txt"},
                         "--staff-for: 'average_wait<=3' does not go with --checkpoint"},
        TStaffingRefusal{"WithPerRun", {"--staff-for", "average_wait<=3", "--per-run", "-"},
                         "--staff-for: 'average_wait<=3' does not go with --per-run, as its rows would mix the "
                         "staffings tried"},
        TStaffingRefusal{"WithTrace", {"--staff-for", "average_wait<=3", "--trace", "trace.csv"},
                         "--staff-for: 'average_wait<=3' does not go with --trace"},
        TStaffingRefusal{"PartFormat", {"--staff-for", "average_wait<=3", "--format", "partial"},
                         "--staff-for: 'average_wait<=3' does not go with --format partial; give lines, table, json "
                         "or tsv"},
        TStaffingRefusal{"TransientFormat", {"--staff-for", "average_wait<=3", "--format", "transient-tsv"},
                         "--staff-for: 'average_wait<=3' does not go with --format transient-tsv"},
        TStaffingRefusal{"OneRun", {"--staff-for", "average_wait<=3", "--runs", "1"},
                         "--staff-for: 'average_wait<=3' needs --runs of at least 2, for a confidence interval to "
                         "judge"},
        TStaffingRefusal{"ServiceLevelMissing", {"--staff-for", "served_within>=0.8"},
                         "--staff-for: 'served_within>=0.8' judges served_within, which needs --service-level TAU"},
        TStaffingRefusal{"LimitWithoutTarget", {"--staff-max", "5"}, "--staff-max: needs --staff-for"},
        TStaffingRefusal{"LimitZero", {"--staff-for", "average_wait<=3", "--staff-max", "0"},
                         "--staff-max: '0' needs a whole number from 1 to 1000000"},
        TStaffingRefusal{"StationMissing", {"--model", CallCentre, "--staff-for", "average_wait<=3"},
                         "--staff-for: 'average_wait<=3' needs STATION.QUANTITY with --model, such as "
                         "agents.average_wait<=30, not 'average_wait'"},
        TStaffingRefusal{"StationUnknown", {"--model", CallCentre, "--staff-for", "desk.average_wait<=3"},
                         "--staff-for: 'desk.average_wait<=3' names no station of the model: 'desk'"},
        TStaffingRefusal{"WholeNetwork", {"--model", CallCentre, "--staff-for", "network.time_in_network<=10"},
                         "--staff-for: 'network.time_in_network<=10' names the network as a whole, which has no "
                         "servers; name the station staffed, such as agents.average_wait<=30"},
        TStaffingRefusal{"DelayStation", {"--model", CallCentre, "--staff-for", "menu.average_wait<=3"},
                         "--staff-for: 'menu.average_wait<=3' names delay station 'menu', which has a server for "
                         "every client; staff a station of servers"},
        TStaffingRefusal{"StationWithoutServiceLevel", {"--model", CallCentre, "--staff-for", "agents.served_within>=0.8"},
                         "--staff-for: 'agents.served_within>=0.8' judges served_within, which needs service-level "
                         "at station agents in the model file"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
