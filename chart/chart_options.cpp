/*
 * Defines the command line of the chart program and turns its text into a checked TChartOptions.
 * The constructor registers the options, and parsing then fills the string members and Raw; only
 * after that can Read convert them and test the combinations. Read goes through the experiment
 * options first, because the later checks depend on the network, sweeps and run count found there.
 * Every refusal made here is a CLI::ValidationError that names the option concerned. What Read
 * leaves in the options, above all Station, decides which picture Draw makes.
 */
#include "chart/chart_options.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "experiment/station_day.hpp"
#include "sim/option_values.hpp"

namespace mm1sim {

namespace {

// Pictures smaller than this leave no room for the axes; larger ones than
// the other bound take more memory than a picture is worth.
constexpr std::uint64_t MinSide = 200;
// Both bounds fit an int, which the casts of the width and height in Read depend on. The help
// texts in the constructor spell out the same two numbers, so change them together.
constexpr std::uint64_t MaxSide = 10000;

// Takes the format from the last extension alone, ignoring case: "run.v2.PNG" gives Png. A name
// without an extension is refused, and so is a bare ".png", which the filesystem library treats as
// a name with no extension.
TPictureFormat FormatOf(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for bytes outside ASCII.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png")
        return TPictureFormat::Png;
    if (extension == ".svg")
        return TPictureFormat::Svg;
    throw CLI::ValidationError("--output: '" + path +
                               "' needs the extension .png or .svg, which names the format");
}

// The stations of `network` as a list for a message: "reception, doctor,
// lab". O(stations).
std::string StationNames(const TNetworkModel& network)
{
    std::string names;
    for (const TStation& s : network.Stations)
        names += (names.empty() ? "" : ", ") + s.Name;
    return names;
}

} // namespace

// Splits the path at its dots, picks the parts that can hold a station's name from the path's
// first word and its number of parts, and returns the first of them that the network knows. It
// does not throw for an unknown path or name; it falls back to index 0.
std::size_t SweptStation(const TNetworkModel& network, const std::string& path)
{
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t dot = path.find('.', from);
        // For the last part dot is npos, so the length is larger than what remains and substr
        // stops at the end of the path. An empty path gives one empty part.
        parts.push_back(path.substr(from, dot - from));
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    // The names the path gives a station in, most telling first.
    std::vector<std::string> named;
    // For example "routing.reception.doctor" gives doctor, then reception, and a five-part
    // "classes.CLASS.arrivals.lab.KEY" gives lab. A path of any other shape leaves the list empty.
    if (parts.size() == 3 && (parts[0] == "stations" || parts[0] == "arrivals"))
        named = {parts[1]};
    else if (parts.size() == 3 && parts[0] == "routing")
        named = {parts[2], parts[1]};
    else if (parts.size() == 5 && parts[0] == "classes")
        named = {parts[3]};
    for (const std::string& name : named)
        if (const std::optional<std::size_t> index = network.StationIndex(name))
            return *index;
    return 0;
}

TChartOptionTable::TChartOptionTable(CLI::App& app, TChartOptions& options) : App(app), Options(options)
{
    // The constructor binds options to members of this object, so the table has to stay alive
    // until the parse and Read are done.
    AddExperimentOptions(app, Raw);
    AddText(app, "--day", Day,
            "draw run K of the experiment alone, the number waiting over model time; 0 to N-1; with --model, at "
            "the station --station names",
            "K",
            "none: the spread of every run");
    // Unlike the text options, this flag is written straight into Options by the parse, so Read
    // finds it already set and only checks what it is combined with.
    app.add_flag("--transient", Options.Transient,
                 "draw the number waiting and the utilisation over model time, averaged across the runs, "
                 "beside the exact curve and the steady state; with --model, at every station (default: the spread "
                 "of every run)");
    AddText(app, "--station", Station,
            "with --model, draw the spread of the runs' results at the station named NAME, as the spread of a "
            "single station's runs is drawn; with --sweep, the results along the sweep at that station, without "
            "it at the station the swept path names, else the first; with --day, the line at that station",
            "NAME", "with --model, the picture of the network");
    AddText(app, "--confidence", Confidence, "level of the confidence intervals, between 0 and 1", "LEVEL",
            "0.95");
    AddText(app, "--jobs", Jobs, "worker threads, at least 1", "N", "every core the process may use");
    AddText(app, "-o,--output", Output, "write the picture to FILE, .png or .svg, instead of opening a window",
            "FILE", "none: a window");
    // The defaults shown in the help are plain text; the real ones are the initial values in
    // TChartOptions and have to agree with them.
    AddText(app, "--width", Width, "width of the picture in pixels, 200 to 10000", "PIXELS", "900");
    AddText(app, "--height", Height, "height of the picture in pixels, 200 to 10000", "PIXELS", "600");
}

// Works from the experiment options to the picture's own and throws at the first problem. Fields
// read before that point stay filled in, so the options are not to be used after an exception.
void TChartOptionTable::Read()
{
    TChartOptions& o = Options;
    ReadExperimentOptions(App, Raw, o.Experiment);
    // An option that was not given is skipped below, so its field keeps the initial value from
    // TChartOptions.
    const auto given = [this](const char* name) { return App.count(name) > 0; };
    if (given("--confidence"))
        o.Confidence = ReadOptionValue("--confidence", Confidence, ReadConfidence);
    if (given("--jobs"))
        o.Jobs = static_cast<int>(
            ReadOptionValue("--jobs", Jobs, [](const std::string& t) { return ReadCount(t, 1, MaxJobs); }));
    // Each of these asks for a picture of its own.
    for (const auto& [first, second] : {std::pair{"--sweep", "--day"}, std::pair{"--sweep", "--transient"},
                                        std::pair{"--transient", "--day"}})
        if (given(first) && given(second))
            throw CLI::ValidationError(std::string(first) + ": does not go with " + second +
                                       "; each asks for a picture of its own");
    // A picture's panels have one axis for the swept value.
    if (o.Experiment.Sweeps.size() > 1)
        throw CLI::ValidationError("--sweep: given twice, '" + Raw.Sweeps.front() + "' then '" + Raw.Sweeps.back() +
                                   "'; the sweep's picture draws one swept option (mm1sim-cli takes two)");
    if (o.Experiment.Network) {
        const TNetworkModel& network = *o.Experiment.Network;
        o.ModelFile = Raw.Model;
        // The mean state over time is drawn for every station.
        if (given("--transient") && given("--station"))
            throw CLI::ValidationError("--station: does not go with --transient, which draws every station");
        if (given("--station")) {
            // The name becomes an index into the network's stations here, and the views work with
            // that index from then on.
            const std::optional<std::size_t> index = network.StationIndex(Station);
            if (!index)
                throw CLI::ValidationError("--station: '" + Station + "' is not a station of " + o.ModelFile +
                                           ", whose stations are " + StationNames(network));
            o.Station = index;
        }
        // One run's line is one station's, which the network leaves to
        // --station to name.
        if (given("--day") && !o.Station)
            throw CLI::ValidationError("--day: with --model needs --station NAME, the station whose line it "
                                       "draws: one of " + StationNames(network));
        // Station is set by now, since --day without it was refused just above. An empty refusal
        // means that the station's line can be drawn.
        if (given("--day"))
            if (const std::string why = StationDayRefusal(network, *o.Station); !why.empty())
                throw CLI::ValidationError("--day: station '" + Station + "' " + why +
                                           "; the day's picture draws the line of waiting clients");
        // The option is kept with its leading dashes, which substr(2) removes:
        // "--stations.doctor.KEY" becomes "stations.doctor.KEY". From here on a network sweep has
        // a station, which SummaryView relies on when it dereferences Station.
        if (given("--sweep") && !o.Station)
            o.Station = SweptStation(network, o.Experiment.Sweeps.front().Option.substr(2));
    } else if (given("--station")) {
        throw CLI::ValidationError("--station: '" + Station +
                                   "' needs --model FILE, whose network names the stations");
    }
    const auto side = [](const std::string& t) { return static_cast<int>(ReadCount(t, MinSide, MaxSide)); };
    if (given("--width"))
        o.Width = ReadOptionValue("--width", Width, side);
    if (given("--height"))
        o.Height = ReadOptionValue("--height", Height, side);
    // The extension is checked before Output is set, so a bad name is refused before Draw creates
    // any file.
    if (given("--output")) {
        o.Format = FormatOf(Output);
        o.Output = Output;
    }
    // A network's theory is had at its points alone.
    const bool sweep = given("--sweep");
    // The lambda ignores its text because ReadExperimentOptions has already parsed the sweep; the
    // raw text is only handed on with the option's name. For a network the curve stays empty, and
    // SummaryView draws the sweep without it.
    if (sweep && !o.Experiment.Network)
        o.Curve = ReadOptionValue("--sweep", Raw.Sweeps.front(), [&o](const std::string&) {
            return SweepCurve(o.Experiment.Parameters, o.Experiment.Sweeps.front());
        });
    if (given("--day")) {
        // Any 64-bit index is accepted at this point; the limit set by the run count is tested
        // last in this branch, after the checks on the model.
        o.Day = ReadOptionValue("--day", Day, [](const std::string& t) {
            return ReadCount(t, 0, std::numeric_limits<std::uint64_t>::max());
        });
        // The day's picture draws the clients waiting in line, which a
        // shared station has none of.
        if (o.Experiment.Parameters.Discipline == TDiscipline::Ps)
            throw CLI::ValidationError("--day: does not go with --discipline 'ps'; under processor sharing "
                                       "nobody waits in a line, which the day's picture draws");
        // An abandoning client leaves the line without a service, which the
        // day's steps do not draw.
        if (o.Experiment.Parameters.Patience)
            throw CLI::ValidationError("--day: does not go with --patience; the day's picture follows a station "
                                       "of patient clients");
        // With --runs 10 the last index accepted is 9.
        if (*o.Day >= o.Experiment.Runs)
            throw CLI::ValidationError("--day: '" + Day + "' needs a run index below --runs, " +
                                       std::to_string(o.Experiment.Runs) + ": runs are counted from 0");
    } else if (!sweep && !o.Transient && (!o.Experiment.Network || o.Station) &&
               o.Experiment.Runs > MaxSpreadRuns) {
        // The condition mirrors the choice in Draw: only the spread, of a single station or of a
        // network's named one, keeps every result and so has a limit. Exactly MaxSpreadRuns still
        // passes. If Draw's choice of view changes, this test has to follow it.
        throw CLI::ValidationError("--runs: '" + std::to_string(o.Experiment.Runs) + "' needs at most " +
                                   std::to_string(MaxSpreadRuns) +
                                   " for the spread, which keeps the results of every run");
    }
}

} // namespace mm1sim
