/*
 * Checks the reader of model files both ways: texts that must become a given TNetworkModel, and
 * texts that must be refused with a given message. Parse hands a text to ParseModel under the name
 * m.yaml, with a temporary folder where empirical laws find their values, and Outcome turns an
 * EModelFile into a string so that refusals compare as text. Expected messages write that folder
 * as {dir}, which InFolder fills in before the comparison. The later tests go through
 * ReadModelFile instead, on files in the same folder and on the examples directory.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/model_file.hpp"
#include "sim/law_sampler.hpp"
#include "support/models.hpp"

using namespace mm1sim;

namespace {

// A folder of the test's own, with the empirical files the model texts name.
class TFolder {
public:
    // mkdtemp replaces the six X's in place and creates the folder, so it needs a writable buffer,
    // and the finished name is read back from that same string. Without a folder none of the
    // file-based cases could mean anything, so a failure ends the whole program.
    TFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mm1sim-model-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        Path = pattern;
        // The means matter to the expected models: 2 and 4 give 3, and 1, 2 and 3 give 2. The gaps
        // file opens with a comment line, which must not count as a value, and the bad file goes
        // wrong on its second line, the one its expected message names.
        Write("times.txt", "2\n4\n");
        Write("gaps.txt", "# three gaps\n1\n2\n3\n");
        Write("bad.txt", "1\nabc\n");
    }
    // Removes the folder with all that the tests wrote into it. The one instance is a function's
    // static, so this runs when the program exits normally.
    ~TFolder() { std::filesystem::remove_all(Path); }

    // Binary mode keeps line ends exactly as given. The stream is a temporary that is closed at
    // the end of the statement, so the text is in the file by the time a test reads it. A name
    // used before is overwritten, and the method is const because it changes the disk and not the
    // object.
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path / name, std::ios::binary) << text;
    }

    std::filesystem::path Path;
};

// The folder is created at the first call and then shared by all tests of the process. Tests that
// write into it therefore use names of their own, such as model.yaml, bad.yaml and large.yaml, and
// leave the three files of the constructor alone.
const TFolder& Folder()
{
    static const TFolder folder;
    return folder;
}

// `text` with every "{dir}" replaced by the test's folder.
std::string InFolder(std::string text)
{
    // Each round searches from the start again and replaces the five characters of the mark. It
    // ends when no mark is left, which relies on the folder's path not containing the mark itself.
    // A text without the mark comes back unchanged.
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, Folder().Path.string());
    return text;
}

// The name m.yaml is what the expected messages start with; no file of that name is needed. The
// folder is the place from which a relative name such as times.txt is looked up.
TNetworkModel Parse(const std::string& text) { return ParseModel(text, "m.yaml", Folder().Path); }

// What the reader makes of a text: "ok", or the message of its refusal.
std::string Outcome(const std::string& text)
{
    // Only the reader's own exception becomes text. Anything else that is thrown passes through
    // and fails the test, so a refusal of the wrong type cannot be mistaken for a proper one. The
    // model itself is dropped; callers that need it use Parse.
    try {
        Parse(text);
        return "ok";
    } catch (const EModelFile& e) {
        return e.what();
    }
}

// Gives a readable account of a model for failure messages. It leaves out patience, schedules,
// service levels and classes, so two models can differ and still print alike; the verdict comes
// from the comparison of the models, not from this text.
std::string Describe(const TNetworkModel& m)
{
    std::ostringstream out;
    // A station without a capacity prints a dash, which keeps it apart from one with a number
    // there.
    for (const TStation& s : m.Stations)
        out << "station " << s.Name << " servers " << s.Servers << " capacity "
            << (s.Capacity ? std::to_string(*s.Capacity) : "-") << ' ' << LawText(s.Service) << ' '
            << s.MeanService << ' ' << DisciplineName(s.Discipline) << '\n';
    // Sources and rows name stations by their index, so the station lines above are the key to
    // reading them.
    for (const TSource& s : m.Sources)
        out << "source at " << s.Station << ' ' << LawText(s.Interarrival) << ' ' << s.MeanInterarrival << '\n';
    for (const auto& row : m.Routing) {
        out << "row";
        for (const double p : row)
            out << ' ' << p;
        out << '\n';
    }
    out << "population " << m.Population << " start " << m.Start << " horizon " << m.Horizon << " warm-up "
        << m.WarmUp << '\n';
    return out.str();
}

// Builds a station from the five values the cases vary most. The fields not named keep their
// defaults, as they should for a text that does not mention them. The names have to follow the
// order in which TStation declares its members, or the initializer does not compile.
TStation Station(std::string name, std::int64_t servers, std::optional<std::int64_t> capacity, TLaw service,
                 double meanService)
{
    return TStation{.Name = std::move(name), .Servers = servers, .Capacity = capacity, .Service = std::move(service),
                    .MeanService = meanService};
}

// Horizon and warm-up keep the defaults of TNetworkModel. A model text has no key for either, so
// the model that was read must hold those same defaults for the comparison to succeed.
TNetworkModel Open(std::vector<TStation> stations, std::vector<TSource> sources,
                   std::vector<std::vector<double>> routing)
{
    TNetworkModel m;
    m.Stations = std::move(stations);
    m.Sources = std::move(sources);
    m.Routing = std::move(routing);
    return m;
}

// A closed network is an open one without sources, plus a population and the index of the station
// where it starts. Each row of its routing has to sum to 1, as no client may leave.
TNetworkModel Closed(std::vector<TStation> stations, std::vector<std::vector<double>> routing,
                     std::int64_t population, std::size_t start)
{
    TNetworkModel m = Open(std::move(stations), {}, std::move(routing));
    m.Population = population;
    m.Start = start;
    return m;
}

// The law the reader uses for services and for gaps where a text names none, as the cases with
// empty stations and arrivals show.
const TLaw Exponential = Law(TLawKind::Exponential);

// The doctor sends 0.3 of the clients to the lab and the remaining 0.7 leave, while the lab sends
// all of its clients back. The routing therefore holds a loop, which an open network may have as
// long as there is a way out. The comments in the text belong to the test too, since the reader
// has to pass over them.
constexpr const char* ClinicText = R"(stations:
  reception: { servers: 1, mean-service: 2 }
  doctor:    { servers: 3, capacity: 20, service: "gamma:0.5", mean-service: 12 }
  lab:       { servers: 1, service: deterministic, mean-service: 8 }
arrivals:                       # open network: external arrivals per station
  reception: { interarrival: exponential, mean-interarrival: 4 }
routing:                        # after service: probabilities; what is left over leaves
  reception: { doctor: 1.0 }
  doctor:    { lab: 0.3 }
  lab:       { doctor: 1.0 }
)";

// The clinic as a model, used twice: as the expected reading of the text above and, near the end,
// of the example file on disk. A change to any of the three has to be made in all of them. Rows
// and the source refer to reception, doctor and lab as 0, 1 and 2.
TNetworkModel Clinic()
{
    return Open({Station("reception", 1, std::nullopt, Exponential, 2),
                 Station("doctor", 3, 20, Law(TLawKind::Gamma, 0.5), 12),
                 Station("lab", 1, std::nullopt, Law(TLawKind::Deterministic), 8)},
                {TSource{.Station = 0, .Interarrival = Exponential, .MeanInterarrival = 4}},
                {{0, 1, 0}, {0, 0, 0.3}, {0, 1, 0}});
}

// The expected model is given as a plain function pointer, to which the lambdas below convert
// because they capture nothing. It is called inside the test, so the empirical laws and vectors
// are built there and not during registration. PrintTo makes the framework show the model's text
// where it would otherwise print the bytes of the struct.
struct GoodCase {
    const char* name;
    const char* text;
    TNetworkModel (*expected)();
    friend void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.text; }
};

class GoodModelFiles : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodModelFiles, ReadAsTheirNetwork)
{
    const TNetworkModel model = Parse(GetParam().text);
    const TNetworkModel expected = GetParam().expected();
    // The whole models are compared at once. The descriptions are put together only when the
    // comparison fails.
    EXPECT_TRUE(model == expected) << "read:\n" << Describe(model) << "expected:\n" << Describe(expected);
}

// The cases cover both kinds of network, the defaults, both ways of writing maps, and sums that
// rounding pushes off 1. Where a text leaves a field out, the expected model spells out the
// default: one server, no capacity, exponential laws, a mean service of 45 and a mean gap of 60.
INSTANTIATE_TEST_SUITE_P(
    Texts, GoodModelFiles,
    testing::Values(
        GoodCase{"open_clinic", ClinicText, Clinic},
        GoodCase{"closed_machine_repair", R"(population: 5
start: working
stations:
  working: { servers: infinite, mean-service: 100 }
  repair:  { servers: 1, mean-service: 20 }
routing:
  working: { repair: 1.0 }
  repair:  { working: 1.0 }
)",
                 [] {
                     // The word infinite becomes the constant InfiniteServers. The population and
                     // the start come before the stations in this text, so the name of the start
                     // has to be matched to index 0 although its station is listed later.
                     return Closed({Station("working", InfiniteServers, std::nullopt, Exponential, 100),
                                    Station("repair", 1, std::nullopt, Exponential, 20)},
                                   {{0, 1}, {1, 0}}, 5, 0);
                 }},
        GoodCase{"closed_starting_at_a_later_station", R"(stations: { a: {}, b: {} }
routing: { a: { a: 0.25, b: 0.75 }, b: { a: 1 } }
population: 1
start: b
)",
                 [] {
                     // The start is station b, so its index is 1; a reader that left the start at
                     // the first station would pass the case before this one but fail here.
                     // Station a sends a quarter of its clients back to itself.
                     return Closed({Station("a", 1, std::nullopt, Exponential, 45),
                                    Station("b", 1, std::nullopt, Exponential, 45)},
                                   {{0.25, 0.75}, {1, 0}}, 1, 1);
                 }},
        GoodCase{"infinite_servers_in_an_open_network", R"(stations:
  browse: { servers: infinite, service: "lognormal:2", mean-service: 300 }
  till:   { servers: 2, capacity: 2 }
arrivals:
  browse: { mean-interarrival: 30 }
routing:
  browse: { till: 0.4 }
)",
                 [] {
                     // The till has as many places as servers, 2 and 2, which is the smallest
                     // capacity allowed: a client who finds both servers busy has nowhere to wait.
                     // Of the clients who browse, 0.6 leave without going to the till.
                     return Open({Station("browse", InfiniteServers, std::nullopt, Law(TLawKind::Lognormal, 2), 300),
                                  Station("till", 2, 2, Exponential, 45)},
                                 {TSource{.Station = 0, .Interarrival = Exponential, .MeanInterarrival = 30}},
                                 {{0, 0.4}, {0, 0}});
                 }},
        GoodCase{"a_discipline_per_station", R"(stations:
  desk:  { discipline: lcfs }
  cpu:   { servers: 2, discipline: ps, service: deterministic }
  draw:  { discipline: siro }
  plain: { discipline: fcfs }
arrivals:
  desk: {}
routing:
  desk: { cpu: 1 }
  cpu:  { draw: 1 }
  draw: { plain: 1 }
)",
                 [] {
                     // The helper has no argument for the discipline, so the model is built first
                     // and three stations are changed afterwards. The fourth is left alone
                     // although its text says fcfs, which shows that naming fcfs gives the same
                     // station as naming no discipline.
                     TNetworkModel m = Open({Station("desk", 1, std::nullopt, Exponential, 45),
                                             Station("cpu", 2, std::nullopt, Law(TLawKind::Deterministic), 45),
                                             Station("draw", 1, std::nullopt, Exponential, 45),
                                             Station("plain", 1, std::nullopt, Exponential, 45)},
                                            {TSource{.Station = 0, .Interarrival = Exponential, .MeanInterarrival = 60}},
                                            {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}});
                     m.Stations[0].Discipline = TDiscipline::Lcfs;
                     m.Stations[1].Discipline = TDiscipline::Ps;
                     m.Stations[2].Discipline = TDiscipline::Siro;
                     return m;
                 }},
        GoodCase{"json_syntax",
                 R"({"stations": {"b": {"servers": 2, "mean-service": 30}, "a": {"service": "erlang:3"}},
                     "arrivals": {"a": {"interarrival": "hyperexponential:2", "mean-interarrival": 50},
                                  "b": {}},
                     "routing": {"a": {"b": 0.5, "a": 0.25}}})",
                 [] {
                     // Stations are numbered in the order of the stations map, so b is 0 and a is
                     // 1, whatever the alphabet says. The sources keep the order of the arrivals
                     // map, where a comes first, hence the source at station 1 before the one at
                     // 0. The row of a is then 0.5 to b and 0.25 to itself, with a quarter
                     // leaving, and b, which has no row, gets zeros.
                     return Open({Station("b", 2, std::nullopt, Exponential, 30),
                                  Station("a", 1, std::nullopt, Law(TLawKind::Erlang, 3), 45)},
                                 {TSource{.Station = 1, .Interarrival = Law(TLawKind::Hyperexponential, 2),
                                          .MeanInterarrival = 50},
                                  TSource{.Station = 0, .Interarrival = Exponential, .MeanInterarrival = 60}},
                                 {{0, 0}, {0.5, 0.25}});
                 }},
        GoodCase{"defaults_of_the_options", "stations:\n  only:\narrivals:\n  only:\n",
                 [] {
                     // A key with nothing after it counts as an empty map, both for the station
                     // and for its arrivals. There is no routing at all, so the single row is zero
                     // and clients leave after one service.
                     return Open({Station("only", 1, std::nullopt, Exponential, 45)},
                                 {TSource{.Station = 0, .Interarrival = Exponential, .MeanInterarrival = 60}},
                                 {{0}});
                 }},
        GoodCase{"empirical_files_next_to_the_model", R"(stations:
  a: { service: "empirical:times.txt" }
arrivals:
  a: { interarrival: empirical:gaps.txt }
)",
                 [] {
                     // The means are those of the values, (2 + 4)/2 = 3 for the service and (1 + 2
                     // + 3)/3 = 2 for the gaps; the text gives neither. One law is written in
                     // quotes and the other without, and both must be read.
                     return Open({Station("a", 1, std::nullopt, EmpiricalLaw({2, 4}, ""), 3)},
                                 {TSource{.Station = 0, .Interarrival = EmpiricalLaw({1, 2, 3}, ""),
                                          .MeanInterarrival = 2}},
                                 {{0}});
                 }},
        GoodCase{"keys_in_any_order", R"(stations:
  a: { mean-service: 7, capacity: 9, service: "uniform:0.5", servers: 4 }
arrivals:
  a: { mean-interarrival: 3, interarrival: deterministic }
)",
                 [] {
                     // The mean comes before its law, and the capacity before the 4 servers it is
                     // checked against. The reader can thus not judge a value by what it has seen
                     // so far and has to look at the station as a whole.
                     return Open({Station("a", 4, 9, Law(TLawKind::Uniform, 0.5), 7)},
                                 {TSource{.Station = 0, .Interarrival = Law(TLawKind::Deterministic),
                                          .MeanInterarrival = 3}},
                                 {{0}});
                 }},
        GoodCase{"a_row_of_decimals_that_rounds_above_one", R"(stations: { a: {}, b: {}, c: {}, d: {}, e: {} }
arrivals: { a: {} }
routing:
  a: { b: 0.2, c: 0.4, d: 0.3, e: 0.1 }
)",
                 [] {
                     // Added from left to right as doubles, 0.2, 0.4, 0.3 and 0.1 give
                     // 1.0000000000000002. The row must be accepted all the same, and the
                     // probabilities must come out as written, not rescaled. The refused row with
                     // a sum of 1.00000001 sets the other bound on how much rounding is forgiven.
                     std::vector<TStation> stations;
                     for (const char* name : {"a", "b", "c", "d", "e"})
                         stations.push_back(Station(name, 1, std::nullopt, Exponential, 45));
                     // The four stations after the first have no row in the text, so theirs stay
                     // at zero.
                     std::vector<std::vector<double>> routing(5, std::vector<double>(5, 0.0));
                     routing[0] = {0, 0.2, 0.4, 0.3, 0.1};
                     return Open(stations, {TSource{.Station = 0, .Interarrival = Exponential, .MeanInterarrival = 60}},
                                 routing);
                 }},
        GoodCase{"a_closed_row_of_decimals_that_rounds_below_one", R"(stations: { a: {}, b: {}, c: {} }
population: 3
start: a
routing:
  a: { a: 0.7, b: 0.2, c: 0.1 }
  b: { a: 1 }
  c: { a: 1 }
)",
                 [] {
                     // Here the rounding goes the other way: 0.7 + 0.2 + 0.1 gives
                     // 0.9999999999999999 in doubles. A closed network needs rows that sum to 1,
                     // so an exact test would refuse this one for losing clients.
                     return Closed({Station("a", 1, std::nullopt, Exponential, 45),
                                    Station("b", 1, std::nullopt, Exponential, 45),
                                    Station("c", 1, std::nullopt, Exponential, 45)},
                                   {{0.7, 0.2, 0.1}, {1, 0, 0}, {1, 0, 0}}, 3, 0);
                 }},
        GoodCase{"a_loop_with_a_way_out", R"(stations: { a: {}, b: {} }
arrivals: { b: {} }
routing:
  a: { a: 0.5, b: 0.5 }
  b: { a: 0.9 }
)",
                 [] {
                     // Station a keeps all its clients within the loop, as its row sums to 1, but
                     // b lets one in ten leave. A way out that is reached through another station
                     // is enough, so the network is accepted; the refused loops differ in having
                     // none at all.
                     return Open({Station("a", 1, std::nullopt, Exponential, 45),
                                  Station("b", 1, std::nullopt, Exponential, 45)},
                                 {TSource{.Station = 1, .Interarrival = Exponential, .MeanInterarrival = 60}},
                                 {{0.5, 0.5}, {0.9, 0}});
                 }}),
    [](const testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

// Holds a text and the full message it must be refused with, in which {dir} may stand for the
// test's folder. PrintTo shows the text when a case fails, as it does for the good cases.
struct BadCase {
    const char* name;
    const char* text;
    const char* message;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.text; }
};

class BadModelFiles : public testing::TestWithParam<BadCase> {};

TEST_P(BadModelFiles, AreRefusedOnOneLineNamingTheSpotAndTheField)
{
    // A text that is wrongly accepted gives ok here, so it fails the comparison below with a clear
    // difference rather than ending without a message.
    const std::string message = Outcome(GetParam().text);
    EXPECT_EQ(message, InFolder(GetParam().message));
    // Checked apart from the wording, so that an expected message with a line break in it could
    // not slip in. The cases with tabs in names show how control characters are written out, as in
    // x\x09y.
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

// A station and its arrivals, before the text that makes the file bad.
#define OPEN_A "stations:\n  a: {}\narrivals:\n  a: {}\n"

// The messages are compared whole, so adding a character to a text can shift the column a case
// expects. An unknown key is reported where it starts: speed in the second line of
// unknown_station_key is at column 20. A bad number is reported where the value starts, as the 0
// of servers_zero at column 17. Keys that are absent have no spot, so the message for a closed
// network without a start names just the file and the field. Several texts would break more than
// one rule, and the expected message then also fixes which rule is reported first.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadModelFiles,
    testing::Values(
        BadCase{"not_yaml", "stations:\n  a: { servers: 1\narrivals: {}\n",
                "m.yaml:3:9: does not parse as YAML: end of map flow not found"},
        BadCase{"two_documents", OPEN_A "---\nstations: {}\n", "m.yaml:6:1: holds 2 YAML documents; a model is one"},
        BadCase{"empty", "", "m.yaml: needs a map of the keys stations, arrivals, routing, population, start or classes"},
        BadCase{"a_list", "- stations\n",
                "m.yaml:1:1: needs a map of the keys stations, arrivals, routing, population, start or classes"},
        BadCase{"unknown_key", OPEN_A "horizon: 100\n",
                "m.yaml:5:1: horizon: is not a key of a model file: stations, arrivals, routing, population, "
                "start or classes"},
        BadCase{"unknown_station_key", "stations:\n  a: { servers: 1, speed: 2 }\n",
                "m.yaml:2:20: stations.a.speed: is not a key of a station: servers, capacity, service, "
                "mean-service, discipline, mean-patience, patience, service-level, priority-rule, servers-schedule or "
                "period"},
        BadCase{"discipline_outside_the_table", "stations:\n  a: { discipline: random }\narrivals:\n  a: {}\n",
                "m.yaml:2:20: stations.a.discipline: 'random' needs one of fcfs, lcfs, siro or ps"},
        BadCase{"station_key_of_arrivals", "stations:\n  a: {}\narrivals:\n  a: { servers: 2 }\n",
                "m.yaml:4:8: arrivals.a.servers: is not a key of arrivals: interarrival, mean-interarrival, schedule "
                "or period"},
        BadCase{"station_twice", "stations:\n  a: {}\n  a: {}\n",
                "m.yaml:3:3: stations.a: is given twice, first at 2:3"},
        BadCase{"key_twice", "stations:\n  a: { servers: 1, servers: 2 }\n",
                "m.yaml:2:20: stations.a.servers: is given twice, first at 2:8"},
        BadCase{"station_named_network", "stations:\n  network: {}\n",
                "m.yaml:2:3: stations.network: is the name the outputs give the whole network's figures; name the "
                "station otherwise"},
        BadCase{"station_name_with_a_dot", "stations:\n  dr.who: {}\n",
                "m.yaml:2:3: stations.dr.who: needs a name without '.', '=' or ',', which part the paths of "
                "--sweep and --precision-of"},
        BadCase{"station_name_with_a_tab", "stations:\n  \"a\\tb\": {}\n",
                "m.yaml:2:3: stations.a\\x09b: needs a name without tabs, line ends or other control characters"},
        BadCase{"no_stations", "arrivals:\n  a: {}\n", "m.yaml: stations: needs at least one station"},
        BadCase{"stations_empty", "stations: {}\n", "m.yaml:1:1: stations: needs at least one station"},
        BadCase{"stations_a_list", "stations: [a, b]\n", "m.yaml:1:11: stations: needs a map of stations by name"},
        BadCase{"station_a_list", "stations:\n  a: [1]\n",
                "m.yaml:2:6: stations.a: needs a map of its keys: servers, capacity, service, mean-service, "
                "discipline, mean-patience, patience, service-level, priority-rule, servers-schedule or period"},
        BadCase{"patience_without_its_mean", "stations:\n  a: { patience: exponential }\narrivals:\n  a: {}\n",
                "m.yaml:2:18: stations.a.patience: 'exponential' needs a mean patience, a positive decimal (a file's "
                "values set their own)"},
        BadCase{"mean_patience_alone", "stations:\n  a: { mean-patience: 30 }\narrivals:\n  a: {}\n",
                "m.yaml:2:3: stations.a: gives mean-patience without patience, the law it is the mean of"},
        BadCase{"patience_under_sharing",
                "stations:\n  a: { discipline: ps, patience: exponential, mean-patience: 30 }\narrivals:\n  a: {}\n",
                "m.yaml:2:34: stations.a.patience: 'exponential' does not go with discipline ps, under which nobody "
                "waits apart from being served"},
        BadCase{"service_level_under_sharing",
                "stations:\n  a: { discipline: ps, service-level: 20 }\narrivals:\n  a: {}\n",
                "m.yaml:2:39: stations.a.service-level: '20' does not go with discipline ps, under which nobody "
                "waits apart from being served"},
        BadCase{"service_level_below_zero", "stations:\n  a: { service-level: -2 }\narrivals:\n  a: {}\n",
                "m.yaml:2:23: stations.a.service-level: '-2' needs 0 or a positive decimal from 1e-75 to 1e75, the "
                "longest wait that counts as served in time"},
        BadCase{"patience_in_a_closed_network",
                "stations:\n  a: { patience: exponential, mean-patience: 30 }\npopulation: 2\nstart: a\n"
                "routing:\n  a: { a: 1 }\n",
                "m.yaml:2:3: stations.a: gives patience, which a closed network does not take: its clients never "
                "leave"},
        BadCase{"value_a_list", "stations:\n  a: { servers: [1] }\n",
                "m.yaml:2:17: stations.a.servers: needs a single value, not a map or a list"},
        BadCase{"value_missing", "stations:\n  a:\n    servers:\n",
                "m.yaml:3:5: stations.a.servers: needs a value"},
        BadCase{"arrivals_at_an_unknown_station", "stations:\n  a: {}\narrivals:\n  b: {}\n",
                "m.yaml:4:3: arrivals.b: is not one of the stations"},
        BadCase{"arrivals_empty", "stations:\n  a: {}\narrivals: {}\n",
                "m.yaml:3:1: arrivals: needs at least one station"},
        BadCase{"routing_from_an_unknown_station", OPEN_A "routing:\n  b: { a: 1 }\n",
                "m.yaml:6:3: routing.b: is not one of the stations"},
        BadCase{"routing_to_an_unknown_station", OPEN_A "routing:\n  a: { b: 0.5 }\n",
                "m.yaml:6:8: routing.a.b: is not one of the stations"},
        BadCase{"probability_below_zero", OPEN_A "routing:\n  a: { a: -0.3 }\n",
                "m.yaml:6:11: routing.a.a: a probability below 0 (-0.3)"},
        BadCase{"probability_above_one", OPEN_A "routing:\n  a: { a: 1.5 }\n",
                "m.yaml:6:11: routing.a.a: a probability above 1 (1.5)"},
        BadCase{"probability_not_a_number", OPEN_A "routing:\n  a: { a: half }\n",
                "m.yaml:6:11: routing.a.a: 'half' needs a probability, a decimal from 0 to 1"},
        BadCase{"row_above_one", "stations: { a: {}, b: {}, c: {} }\narrivals: { a: {} }\nrouting:\n"
                                 "  a: { b: 0.6, c: 0.5 }\n",
                "m.yaml:4:3: routing.a: the probabilities sum to 1.1, above 1"},
        BadCase{"row_above_one_beyond_rounding", "stations: { a: {}, b: {} }\narrivals: { a: {} }\nrouting:\n"
                                                 "  a: { a: 0.5, b: 0.50000001 }\n",
                "m.yaml:4:3: routing.a: the probabilities sum to 1.00000001, above 1"},
        BadCase{"open_network_with_a_closed_loop",
                "stations: { in: {}, b: {}, c: {}, d: {} }\narrivals: { in: {} }\nrouting:\n"
                "  in: { b: 0.5 }\n  b: { c: 1 }\n  c: { b: 0.5, c: 0.5 }\n",
                "m.yaml:3:1: routing: clients can never leave b, c: no route leads out of the network from there"},
        BadCase{"open_network_whose_only_station_keeps_its_clients", OPEN_A "routing:\n  a: { a: 1 }\n",
                "m.yaml:5:1: routing: clients can never leave a: no route leads out of the network from there"},
        BadCase{"neither_arrivals_nor_population", "stations:\n  a: {}\n",
                "m.yaml: population: needs a population of clients for a closed network, or arrivals for an "
                "open one"},
        BadCase{"closed_without_population", "stations:\n  a: {}\nstart: a\nrouting: { a: { a: 1 } }\n",
                "m.yaml: population: needs a population of clients for a closed network, or arrivals for an "
                "open one"},
        BadCase{"population_zero", "stations:\n  a: {}\npopulation: 0\nstart: a\n",
                "m.yaml:3:13: population: '0' needs a whole number from 1 to 9223372036854775807"},
        BadCase{"population_negative", "stations:\n  a: {}\npopulation: -4\nstart: a\n",
                "m.yaml:3:13: population: '-4' needs a whole number from 1 to 9223372036854775807"},
        BadCase{"population_with_arrivals", OPEN_A "population: 3\n",
                "m.yaml:5:1: population: does not go with arrivals: a network with arrivals is open, one with a "
                "population closed"},
        BadCase{"start_with_arrivals", OPEN_A "start: a\n",
                "m.yaml:5:1: start: does not go with arrivals: a network with arrivals is open, one with a "
                "population closed"},
        BadCase{"closed_without_start", "stations:\n  a: {}\npopulation: 2\n",
                "m.yaml: start: needs the station where the clients of a closed network start"},
        BadCase{"closed_starting_nowhere", "stations:\n  a: {}\npopulation: 2\nstart: b\n",
                "m.yaml:4:8: start: is not one of the stations"},
        BadCase{"closed_network_losing_clients",
                "stations: { a: {}, b: {} }\npopulation: 2\nstart: a\nrouting:\n  a: { b: 1 }\n  b: { a: 0.7 }\n",
                "m.yaml:6:3: routing.b: the probabilities sum to 0.7, not 1: a closed network's clients never "
                "leave"},
        BadCase{"closed_network_without_a_row", "stations:\n  a: {}\n  b: {}\npopulation: 2\nstart: a\n"
                                                "routing:\n  a: { b: 1 }\n",
                "m.yaml:3:3: routing.b: the probabilities sum to 0, not 1: a closed network's clients never leave"},
        // What one station would refuse, in the words of its options.
        BadCase{"servers_zero", "stations:\n  a: { servers: 0 }\n",
                "m.yaml:2:17: stations.a.servers: '0' needs a whole number from 1 to 1000000, or infinite"},
        BadCase{"servers_beyond_the_most", "stations:\n  a: { servers: 1000001 }\n",
                "m.yaml:2:17: stations.a.servers: '1000001' needs a whole number from 1 to 1000000, or infinite"},
        BadCase{"capacity_below_the_servers_given_after_it", "stations:\n  a: { capacity: 2, servers: 3 }\n",
                "m.yaml:2:18: stations.a.capacity: '2' needs at least as many places as the 3 servers"},
        BadCase{"capacity_of_a_delay_station", "stations:\n  a: { servers: infinite, capacity: 5 }\n",
                "m.yaml:2:37: stations.a.capacity: '5' does not go with infinite servers: nobody waits at a "
                "delay station"},
        BadCase{"mean_service_too_large", "stations:\n  a: { mean-service: 1e80 }\n",
                "m.yaml:2:22: stations.a.mean-service: '1e80' needs a positive decimal number up to 1e75, beyond "
                "which the statistics overflow"},
        BadCase{"mean_service_not_a_number", "stations:\n  a: { mean-service: soon }\n",
                "m.yaml:2:22: stations.a.mean-service: 'soon' needs a positive finite decimal number such as 60 "
                "or 0.5"},
        BadCase{"mean_interarrival_too_small", "stations:\n  a: {}\narrivals:\n  a: { mean-interarrival: 1e-80 }\n",
                "m.yaml:4:27: arrivals.a.mean-interarrival: '1e-80' needs a positive decimal number of at least "
                "1e-75, below which the statistics underflow"},
        BadCase{"unknown_law", "stations:\n  a: { service: weibull }\n",
                "m.yaml:2:17: stations.a.service: 'weibull' needs one of exponential, deterministic, erlang:K, "
                "gamma:CV, lognormal:CV, uniform:CV, hyperexponential:CV or empirical:FILE"},
        BadCase{"law_parameter_out_of_range", "stations:\n  a: { service: \"gamma:0\" }\n",
                "m.yaml:2:17: stations.a.service: 'gamma:0' needs a CV from 0.001 to 1000 after gamma:"},
        BadCase{"empirical_file_missing", "stations:\n  a: { service: empirical:none.txt }\n",
                "m.yaml:2:17: stations.a.service: 'empirical:none.txt' needs a readable file: {dir}/none.txt: No "
                "such file or directory"},
        BadCase{"empirical_file_with_a_bad_line", "stations:\n  a: { service: empirical:bad.txt }\n",
                "m.yaml:2:17: stations.a.service: 'empirical:bad.txt' needs a positive decimal on every line: "
                "{dir}/bad.txt line 2: 'abc' is not a positive decimal"},
        BadCase{"mean_beside_an_empirical_law", "stations:\n  a: { mean-service: 3, service: empirical:times.txt }\n",
                "m.yaml:2:22: stations.a.mean-service: '3' does not go with service 'empirical:{dir}/times.txt', "
                "whose values set the mean"},
        BadCase{"mean_interarrival_beside_an_empirical_law",
                "stations:\n  a: {}\narrivals:\n  a: { interarrival: empirical:gaps.txt, mean-interarrival: 2 }\n",
                "m.yaml:4:61: arrivals.a.mean-interarrival: '2' does not go with interarrival "
                "'empirical:{dir}/gaps.txt', whose values set the mean"},
        BadCase{"control_characters_stay_on_one_line", "stations:\n  a: {}\narrivals:\n  \"x\\ty\": {}\n",
                "m.yaml:4:3: arrivals.x\\x09y: is not one of the stations"},
        BadCase{"priority_rule_outside_the_two", "stations:\n  a: { priority-rule: urgent-first }\narrivals:\n  a: {}\n",
                "m.yaml:2:23: stations.a.priority-rule: 'urgent-first' is not a priority rule: non-preemptive or "
                "preemptive-resume"},
        BadCase{"preemption_where_the_server_is_shared",
                "stations:\n  a: { discipline: ps, priority-rule: preemptive-resume }\narrivals:\n  a: {}\n",
                "m.yaml:2:39: stations.a.priority-rule: 'preemptive-resume' does not go with discipline ps: a "
                "shared server is taken from nobody"},
        BadCase{"class_named_twice",
                "stations:\n  a: {}\nclasses:\n  x: { arrivals: { a: {} } }\n  x: { arrivals: { a: {} } }\n",
                "m.yaml:5:3: classes.x: is given twice, first at 4:3"},
        BadCase{"class_without_arrivals", "stations:\n  a: {}\nclasses:\n  x: { priority: 1 }\n",
                "m.yaml:4:3: classes.x: needs arrivals at one station at least: its clients come from there"},
        BadCase{"classes_beside_arrivals",
                "stations:\n  a: {}\narrivals:\n  a: {}\nclasses:\n  x: { arrivals: { a: {} } }\n",
                "m.yaml:3:1: arrivals: does not go with classes: each class gives its own arrivals"},
        BadCase{"classes_in_a_closed_network",
                "stations:\n  a: {}\npopulation: 2\nstart: a\nrouting:\n  a: { a: 1 }\nclasses:\n"
                "  x: { arrivals: { a: {} } }\n",
                "m.yaml:3:1: population: does not go with classes: classes are for open networks, whose clients "
                "come by arrivals"},
        BadCase{"priority_not_whole", "stations:\n  a: {}\nclasses:\n  x: { priority: 1.5, arrivals: { a: {} } }\n",
                "m.yaml:4:18: classes.x.priority: '1.5' needs a whole number; the smaller is served first"},
        BadCase{"unknown_class_key", "stations:\n  a: {}\nclasses:\n  x: { arrivals: { a: {} }, speed: 2 }\n",
                "m.yaml:4:29: classes.x.speed: is not a key of a class: priority, arrivals, service or routing"},
        BadCase{"class_service_at_no_station",
                "stations:\n  a: {}\nclasses:\n  x: { arrivals: { a: {} }, service: { b: { mean-service: 2 } } }\n",
                "m.yaml:4:40: classes.x.service.b: is not one of the stations"},
        // Schedules: pieces in order without gaps or overlaps, times
        // positive and finite, staff wherever clients may come.
        BadCase{"schedule_pieces_out_of_order",
                "stations:\n  a: {}\narrivals:\n  a: { schedule: [ { until: 10, mean-interarrival: 2 }, "
                "{ until: 5, mean-interarrival: 1 } ] }\n",
                "m.yaml:4:66: arrivals.a.schedule[1].until: '5' overlaps the piece before it, which ends at 10: each "
                "piece ends after the one before"},
        BadCase{"schedule_time_negative",
                "stations:\n  a: { servers-schedule: [ { until: -5, servers: 1 } ] }\n" "arrivals:\n  a: {}\n",
                "m.yaml:2:37: stations.a.servers-schedule[0].until: '-5' needs a positive finite time"},
        BadCase{"schedule_time_infinite",
                "stations:\n  a: { servers-schedule: [ { until: .inf, servers: 1 } ] }\n" "arrivals:\n  a: {}\n",
                "m.yaml:2:37: stations.a.servers-schedule[0].until: '.inf' needs a positive finite time"},
        BadCase{"schedule_zero_servers",
                "stations:\n  a: { servers-schedule: [ { until: 5, servers: 0 } ] }\narrivals:\n  a: {}\n",
                "m.yaml:2:49: stations.a.servers-schedule[0].servers: '0' needs a whole number from 1 to "
                "1000000: clients may come at any time of the day"},
        BadCase{"period_before_the_last_end",
                "stations:\n  a: { servers-schedule: [ { until: 5, servers: 1 }, { until: 9, servers: 2 } ], "
                "period: 8 }\narrivals:\n  a: {}\n",
                "m.yaml:2:90: stations.a.period: '8' is before the schedule's last piece ends, at 9: the repeats "
                "would overlap"},
        BadCase{"period_after_the_last_end",
                "stations:\n  a: {}\narrivals:\n  a: { schedule: [ { until: 5, mean-interarrival: 2 } ], period: 6 }\n",
                "m.yaml:4:66: arrivals.a.period: '6' leaves a gap from 5, where the schedule's last piece ends; end "
                "it at the period"},
        BadCase{"period_without_a_schedule", "stations:\n  a: { period: 6 }\narrivals:\n  a: {}\n",
                "m.yaml:2:8: stations.a.period: needs servers-schedule, the schedule it repeats"},
        BadCase{"servers_and_a_schedule",
                "stations:\n  a: { servers: 2, servers-schedule: [ { until: 5, servers: 1 } ] }\narrivals:\n  a: {}\n",
                "m.yaml:2:20: stations.a.servers-schedule: does not go with servers: give the servers as a number or "
                "as a schedule"},
        BadCase{"mean_gap_and_a_schedule",
                "stations:\n  a: {}\narrivals:\n  a: { mean-interarrival: 3, schedule: [ { until: 5, "
                "mean-interarrival: 2 } ] }\n",
                "m.yaml:4:30: arrivals.a.schedule: does not go with mean-interarrival: give the mean gap as a number "
                "or as a schedule"},
        BadCase{"capacity_below_the_most_servers",
                "stations:\n  a: { capacity: 2, servers-schedule: [ { until: 5, servers: 1 }, { until: 9, "
                "servers: 3 } ] }\narrivals:\n  a: {}\n",
                "m.yaml:2:3: stations.a.capacity: '2' needs at least as many places as the 3 servers the schedule "
                "has at its most"},
        BadCase{"piece_without_until",
                "stations:\n  a: { servers-schedule: [ { servers: 1 } ] }\narrivals:\n  a: {}\n",
                "m.yaml:2:28: stations.a.servers-schedule[0]: needs until, as each piece { until: TIME, servers: "
                "VALUE }"},
        BadCase{"schedule_not_a_list", "stations:\n  a: { servers-schedule: 3 }\narrivals:\n  a: {}\n",
                "m.yaml:2:26: stations.a.servers-schedule: needs a list of pieces in order, each { until: TIME, "
                "servers: VALUE }"},
        BadCase{"class_patience_under_ps",
                "stations:\n  a: { discipline: ps }\nclasses:\n  x: { arrivals: { a: {} }, service: { a: { patience: "
                "exponential, mean-patience: 5 } } }\n",
                "m.yaml:4:40: classes.x.service.a.patience: does not go with discipline ps at a: nobody waits apart "
                "there"},
        BadCase{"class_patience_under_preemption",
                "stations:\n  a: { priority-rule: preemptive-resume }\nclasses:\n  x: { arrivals: { a: {} }, service: "
                "{ a: { patience: exponential, mean-patience: 5 } } }\n",
                "m.yaml:4:40: classes.x.service.a.patience: does not go with preemptive-resume at a: an interrupted "
                "client does not wait as a newcomer does"},
        BadCase{"class_mean_patience_alone",
                "stations:\n  a: {}\nclasses:\n  x: { arrivals: { a: {} }, service: { a: { mean-patience: 5 } } }\n",
                "m.yaml:4:40: classes.x.service.a: gives mean-patience without patience, the law it is the mean of"},
        BadCase{"class_routing_that_never_leaves",
                "stations:\n  a: {}\n  b: {}\nclasses:\n  x: { arrivals: { a: {} }, routing: { a: { b: 1 }, b: { a: 1 } } }\n",
                "m.yaml:5:29: classes.x.routing: clients can never leave a, b: no route leads out of the network "
                "from there"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Tries both sides of the limit with one text: first one station too many, then exactly as many as
// are allowed.
TEST(ModelFileLimits, MoreStationsThanTheMostAreRefused)
{
    std::string text = "stations:\n";
    // The bound is inclusive, so stations s0 to s1000 are written, 1001 in all with the limit at
    // 1000. Each is a bare key and takes the defaults.
    for (std::size_t i = 0; i <= MaxStations; ++i)
        text += "  s" + std::to_string(i) + ":\n";
    // The numbers are written out, so changing MaxStations means changing this message as well.
    // The text has no arrivals yet, and still the number of stations is what gets reported.
    EXPECT_EQ(Outcome(text), "m.yaml:1:1: stations: holds 1001 stations, more than the 1000 a model may have");
    // Cuts the text at the start of its last station line, that of s1000, and leaves the thousand
    // before it. The two spaces in the search text match the indentation, so the cut falls on a
    // line's beginning.
    text.resize(text.rfind("  s"));
    // Makes the shortened text a complete open network; without arrivals it would be refused for
    // another reason and the upper limit would go untested.
    text += "arrivals: { s0: {} }\n";
    EXPECT_EQ(Parse(text).Stations.size(), MaxStations);
}

// Reads a model from disk whose law names its file without a folder. The values must be found next
// to the model, whatever the working directory of the test program is.
TEST(ModelFileFromDisk, FindsEmpiricalFilesBesideTheModelWhereverItRuns)
{
    Folder().Write("model.yaml", "stations:\n  a: { service: empirical:times.txt }\narrivals: { a: {} }\n");
    const TNetworkModel model = ReadModelFile((Folder().Path / "model.yaml").string());
    // The law records the full path of the values file, not the bare name written in the model.
    // The mean of 3 checked next shows that the values 2 and 4 were in fact read.
    EXPECT_EQ(model.Stations.at(0).Service.Source, (Folder().Path / "times.txt").string());
    EXPECT_EQ(model.Stations.at(0).MeanService, 3);
}

// Messages have to start with the path exactly as the caller gave it, in contrast to the texts
// above, which go by a fixed name. Three files are tried: one with a bad value, one that does not
// exist, and a folder.
TEST(ModelFileFromDisk, NamesTheFileAsGiven)
{
    Folder().Write("bad.yaml", "stations:\n  a: { servers: many }\n");
    const std::string path = (Folder().Path / "bad.yaml").string();
    const std::string missing = (Folder().Path / "missing.yaml").string();
    // Does for a file on disk what Outcome does for a text, and returns ok if the file is read
    // after all. The model that was read is of no interest here.
    const auto outcome = [](const std::string& file) -> std::string {
        try {
            ReadModelFile(file);
            return "ok";
        } catch (const EModelFile& e) {
            return e.what();
        }
    };
    EXPECT_EQ(outcome(path),
              path + ":2:17: stations.a.servers: 'many' needs a whole number from 1 to 1000000, or infinite");
    // With no content to point at, the message has no line or column and ends with the system's
    // own reason.
    EXPECT_EQ(outcome(missing), missing + ": needs a readable file: No such file or directory");
    // A folder can exist and still not be readable as a file, so this case needs an answer of its
    // own and must not pass for an empty model.
    EXPECT_EQ(outcome(Folder().Path.string()), Folder().Path.string() + ": needs a readable file: Is a directory");
}

// A file one byte above the limit has to be refused because of its size, with a message that says
// so.
TEST(ModelFileFromDisk, LargerThanTheCapIsRefusedBeforeReading)
{
    const std::filesystem::path large = Folder().Path / "large.yaml";
    // The file has to exist before resize_file can lengthen it. Growing it that way fills it with
    // zero bytes and spares the test from building a text of 16 MiB in memory.
    Folder().Write("large.yaml", "");
    // One byte over is the smallest size that must fail. The content is no model either, so
    // getting the message about the size shows that this check comes before any parsing.
    std::filesystem::resize_file(large, MaxModelFileBytes + 1);
    try {
        ReadModelFile(large.string());
        // Reached only if nothing was thrown. The failure is recorded without an exception, so the
        // handler below does not see it.
        ADD_FAILURE() << "read a file above the cap";
    } catch (const EModelFile& e) {
        EXPECT_EQ(std::string(e.what()), large.string() + ": needs a model file of at most 16 MiB; this one is larger");
    }
}

// Reads all the examples and also checks which ones there are. A new example, or a renamed one,
// has to be entered in the list at the end, and an empty folder cannot pass unnoticed.
TEST(ModelFileExamples, EveryExampleReads)
{
    std::vector<std::string> read;
    // Looks at the folder itself and not at folders within it. Files with other endings, such as
    // notes or lists of values, are passed over.
    for (const auto& entry : std::filesystem::directory_iterator(MM1SIM_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".yaml" && entry.path().extension() != ".json")
            continue;
        // A failure here does not stop the loop, so one run reports each example that cannot be
        // read. The name is recorded either way, which keeps the list below a check of the
        // folder's contents alone.
        EXPECT_NO_THROW(ReadModelFile(entry.path().string())) << entry.path();
        read.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared with the list, which is in alphabetical order.
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<std::string>{"call-centre-day.yaml", "call-centre.yaml", "clinic.yaml", "emergency.yaml",
                                              "machine-repair.yaml", "tandem.yaml", "time-sharing.yaml"}));
}

// Ties the example file to the text used above: both must give the model built by Clinic, so the
// two cannot drift apart unnoticed.
TEST(ModelFileExamples, TheClinicIsTheClinicOfTheFormat)
{
    const TNetworkModel model = ReadModelFile(MM1SIM_EXAMPLES_DIR "/clinic.yaml");
    EXPECT_TRUE(model == Clinic()) << Describe(model);
}

// Checks the features that make this example what it is instead of the whole model, so its means
// can be changed without touching the test.
TEST(ModelFileExamples, MachineRepairIsClosedWithOneCrew)
{
    const TNetworkModel model = ReadModelFile(MM1SIM_EXAMPLES_DIR "/machine-repair.yaml");
    // The population and the start have a meaning only in a closed network, so the test stops here
    // if the example is not one.
    ASSERT_TRUE(model.Closed());
    EXPECT_EQ(model.Population, 5);
    // The start is an index, and going through it to the name checks that it leads to the intended
    // station. With at, an index out of range throws and fails the test instead of reading past
    // the list.
    EXPECT_EQ(model.Stations.at(model.Start).Name, "working");
    // Delay is true of a station with infinite servers, where nobody waits: all five clients can
    // be at this station at once, while the single server of the next one makes them queue.
    EXPECT_TRUE(model.Stations.at(0).Delay());
    EXPECT_EQ(model.Stations.at(1).Servers, 1);
}

} // namespace
