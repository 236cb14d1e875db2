#include "chart/chart_options.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <utility>

#include <CLI/CLI.hpp>

#include "sim/option_values.hpp"

namespace mm1sim {

namespace {

// Pictures smaller than this leave no room for the axes; larger ones than
// the other bound take more memory than a picture is worth.
constexpr std::uint64_t MinSide = 200;
constexpr std::uint64_t MaxSide = 10000;

TPictureFormat FormatOf(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png")
        return TPictureFormat::Png;
    if (extension == ".svg")
        return TPictureFormat::Svg;
    throw CLI::ValidationError("--output: '" + path +
                               "' needs the extension .png or .svg, which names the format");
}

} // namespace

TChartOptionTable::TChartOptionTable(CLI::App& app, TChartOptions& options) : App(app), Options(options)
{
    AddExperimentOptions(app, Raw);
    AddText(app, "--day", Day,
            "draw run K of the experiment alone, the number waiting over model time; 0 to N-1", "K",
            "none: the spread of every run");
    app.add_flag("--transient", Options.Transient,
                 "draw the number waiting and the utilisation over model time, averaged across the runs, "
                 "beside the exact curve and the steady state; with --model, at every station (default: the spread "
                 "of every run)");
    AddText(app, "--station", Station,
            "with --model, draw the spread of the runs' results at the station named NAME, as the spread of a "
            "single station's runs is drawn",
            "NAME", "with --model, the picture of the network");
    AddText(app, "--confidence", Confidence, "level of the confidence intervals, between 0 and 1", "LEVEL",
            "0.95");
    AddText(app, "--jobs", Jobs, "worker threads, at least 1", "N", "every core the process may use");
    AddText(app, "-o,--output", Output, "write the picture to FILE, .png or .svg, instead of opening a window",
            "FILE", "none: a window");
    AddText(app, "--width", Width, "width of the picture in pixels, 200 to 10000", "PIXELS", "900");
    AddText(app, "--height", Height, "height of the picture in pixels, 200 to 10000", "PIXELS", "600");
}

void TChartOptionTable::Read()
{
    TChartOptions& o = Options;
    ReadExperimentOptions(App, Raw, o.Experiment);
    const auto given = [this](const char* name) { return App.count(name) > 0; };
    if (given("--confidence"))
        o.Confidence = ReadOptionValue("--confidence", Confidence, ReadConfidence);
    if (given("--jobs"))
        o.Jobs = static_cast<int>(
            ReadOptionValue("--jobs", Jobs, [](const std::string& t) { return ReadCount(t, 1, MaxJobs); }));
    if (o.Experiment.Network) {
        o.ModelFile = Raw.Model;
        // The run of one line and the sweep's curves are a single
        // station's; the mean state over time is drawn for every station.
        if (given("--transient") && given("--station"))
            throw CLI::ValidationError("--station: does not go with --transient, which draws every station");
        for (const char* name : {"--day", "--sweep"})
            if (given(name))
                throw CLI::ValidationError(std::string(name) + ": does not go with --model in this version; it "
                                           "draws a single station (give --station NAME for the spread of one "
                                           "station of the network)");
        if (given("--station")) {
            const std::optional<std::size_t> index = o.Experiment.Network->StationIndex(Station);
            if (!index) {
                std::string names;
                for (const TStation& s : o.Experiment.Network->Stations)
                    names += (names.empty() ? "" : ", ") + s.Name;
                throw CLI::ValidationError("--station: '" + Station + "' is not a station of " + o.ModelFile +
                                           ", whose stations are " + names);
            }
            o.Station = index;
        }
    } else if (given("--station")) {
        throw CLI::ValidationError("--station: '" + Station +
                                   "' needs --model FILE, whose network names the stations");
    }
    const auto side = [](const std::string& t) { return static_cast<int>(ReadCount(t, MinSide, MaxSide)); };
    if (given("--width"))
        o.Width = ReadOptionValue("--width", Width, side);
    if (given("--height"))
        o.Height = ReadOptionValue("--height", Height, side);
    if (given("--output")) {
        o.Format = FormatOf(Output);
        o.Output = Output;
    }
    // Each of these asks for a picture of its own.
    const bool sweep = given("--sweep");
    for (const auto& [first, second] : {std::pair{"--sweep", "--day"}, std::pair{"--sweep", "--transient"},
                                        std::pair{"--transient", "--day"}})
        if (given(first) && given(second))
            throw CLI::ValidationError(std::string(first) + ": does not go with " + second +
                                       "; each asks for a picture of its own");
    // A picture's panels have one axis for the swept value.
    if (o.Experiment.Sweeps.size() > 1)
        throw CLI::ValidationError("--sweep: given twice, '" + Raw.Sweeps.front() + "' then '" + Raw.Sweeps.back() +
                                   "'; the sweep's picture draws one swept option (mm1sim-cli takes two)");
    if (sweep)
        o.Curve = ReadOptionValue("--sweep", Raw.Sweeps.front(), [&o](const std::string&) {
            return SweepCurve(o.Experiment.Parameters, o.Experiment.Sweeps.front());
        });
    if (given("--day")) {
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
        if (*o.Day >= o.Experiment.Runs)
            throw CLI::ValidationError("--day: '" + Day + "' needs a run index below --runs, " +
                                       std::to_string(o.Experiment.Runs) + ": runs are counted from 0");
    } else if (!sweep && !o.Transient && (!o.Experiment.Network || o.Station) &&
               o.Experiment.Runs > MaxSpreadRuns) {
        throw CLI::ValidationError("--runs: '" + std::to_string(o.Experiment.Runs) + "' needs at most " +
                                   std::to_string(MaxSpreadRuns) +
                                   " for the spread, which keeps the results of every run");
    }
}

} // namespace mm1sim
