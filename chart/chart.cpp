#include "chart/chart.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>
#include <QApplication>
#include <QString>
#include <oneapi/tbb/info.h>

#include "chart/chart_options.hpp"
#include "chart/day_view.hpp"
#include "chart/network_view.hpp"
#include "chart/picture_file.hpp"
#include "chart/route_flows.hpp"
#include "chart/chart_style.hpp"
#include "chart/spread_view.hpp"
#include "chart/station_view.hpp"
#include "chart/sweep_view.hpp"
#include "chart/transient_view.hpp"
#include "cli/cli.hpp"
#include "cli/command_line.hpp"
#include "cli/interrupt.hpp"
#include "cli/report.hpp"
#include "experiment/day_trace.hpp"
#include "experiment/histogram.hpp"
#include "experiment/station_day.hpp"

namespace mm1sim {

namespace {

constexpr const char* Program = "mm1sim-chart";

// The first thing Qt said while its platform plugin started, which names the
// cause ("could not connect to display :1"), for the message that replaces
// Qt's own if the start fails.
QString PlatformMessage;

// Qt ends the process when no platform plugin starts, as when no display
// answers; this makes that a usage error with a message of the program's.
void PlatformStartHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg) {
        if (PlatformMessage.isEmpty())
            PlatformMessage = message;
        return;
    }
    const QString reason = PlatformMessage.isEmpty() ? message.section(u'\n', 0, 0) : PlatformMessage;
    std::cerr << Program << ": Qt cannot open its platform (" << reason.toStdString()
              << "); give -o FILE to write the picture without a display\n";
    std::_Exit(ExitUsage);
}

TRunOptions RunOptionsOf(const TChartOptions& options, std::atomic<bool>& stop)
{
    TRunOptions run;
    run.Jobs = options.Jobs ? *options.Jobs : tbb::info::default_concurrency();
    run.Stop = &stop;
    return run;
}

// The spread of the plan's runs: the summary and theory of their results,
// and the histogram of each quantity, at a network's station `station`.
// Keeps every run's results until binned.
std::unique_ptr<QWidget> SpreadView(const TExperimentPlan& plan, const TChartOptions& options,
                                    std::atomic<bool>& stop)
{
    std::array<std::vector<double>, QuantityCount> values;
    for (std::vector<double>& v : values)
        v.reserve(plan.Runs);
    const std::size_t station = options.Station.value_or(0);
    TRunOptions run = RunOptionsOf(options, stop);
    run.PerRun = [&values, station](const TRunRow& row) {
        const TRunResult& result = ResultAtStation(row, station);
        for (std::size_t q = 0; q < QuantityCount; ++q)
            values[q].push_back(QuantityValue(result, static_cast<TQuantity>(q)));
    };
    const TReport report = MakeReport(RunSeededExperiment(plan, run), options.Confidence, 0);
    std::array<THistogram, QuantityCount> histograms;
    for (std::size_t q = 0; q < QuantityCount; ++q)
        histograms[q] = MakeHistogram(std::move(values[q]), ValueKind(static_cast<TQuantity>(q)));
    if (!plan.Network)
        return MakeSpreadView(report, histograms);
    const std::string& name = plan.Network->Stations[station].Name;
    const QString heading = QStringLiteral("%1 runs of the network %2 with seed %3, station %4: %5")
                                .arg(plan.Runs)
                                .arg(QString::fromStdString(options.ModelFile))
                                .arg(plan.Seed)
                                .arg(QString::fromStdString(name), StationFigures(*plan.Network, station));
    return MakeSpreadView(StationReport(report, station), histograms, heading);
}

// The network's picture: the report of its runs and the mean flow along
// each route, from the runs' rows.
std::unique_ptr<QWidget> NetworkView(const TExperimentPlan& plan, const TChartOptions& options,
                                     std::atomic<bool>& stop)
{
    TRouteFlows flows(plan.Network->Stations.size(), plan.Network->Horizon);
    TRunOptions run = RunOptionsOf(options, stop);
    run.PerRun = [&flows](const TRunRow& row) { flows.Add(row); };
    const TReport report = MakeReport(RunSeededExperiment(plan, run), options.Confidence, 0);
    return MakeNetworkView(report, flows, QString::fromStdString(options.ModelFile));
}

// The sweep's picture, with theory through the options' curve or at a
// network's station Station, or the transient one: the plan's exact sums,
// with the grid for the transient one, and no run kept.
std::unique_ptr<QWidget> SummaryView(const TExperimentPlan& plan, const TChartOptions& options,
                                     std::atomic<bool>& stop)
{
    const TReport report = MakeReport(RunSeededExperiment(plan, RunOptionsOf(options, stop)), options.Confidence, 0);
    if (options.Transient)
        return MakeTransientView(report, QString::fromStdString(options.ModelFile));
    return plan.Network ? MakeStationSweepView(report, *options.Station, options.ModelFile)
                        : MakeSweepView(report, options.Curve);
}

int Draw(const TChartOptions& options)
{
    const TModelParameters& parameters = options.Experiment.Parameters;
    const std::uint64_t seed = options.Experiment.Seed ? *options.Experiment.Seed : ClockSeed();
    if (options.Experiment.Network)
        WarnIfNoSteadyState(Program, std::cerr, *options.Experiment.Network);
    else
        WarnIfNoSteadyState(Program, std::cerr, parameters);
    std::unique_ptr<QWidget> view;
    {
        // From before the temporary file exists until it is in place, or
        // until the window opens: there a signal ends the process as usual.
        TInterruptWatch interrupts;
        // Created before any run, so a bad path costs nothing.
        std::optional<TPictureFile> file;
        if (options.Output) {
            try {
                file.emplace(*options.Output, options.Format);
            } catch (const EOutputRefused& e) {
                return UsageError(Program, std::cerr, e.what());
            }
        }
        if (!options.Experiment.Seed)
            std::cerr << ClockSeedNote(Program, seed);
        try {
            if (options.Day) {
                view = options.Experiment.Network
                           ? MakeStationDayView(*options.Experiment.Network, *options.Station, options.ModelFile,
                                                seed, *options.Day)
                           : MakeDayView(TraceDay(parameters, seed, *options.Day), parameters, seed);
            } else if (options.Transient || !options.Experiment.Sweeps.empty()) {
                TExperimentPlan plan = PlanOf(options.Experiment, seed);
                plan.Grid = options.Transient;
                view = SummaryView(plan, options, interrupts.Flag());
            } else {
                TExperimentPlan plan = PlanOf(options.Experiment, seed);
                plan.Grid = false;
                view = plan.Network && !options.Station ? NetworkView(plan, options, interrupts.Flag())
                                                        : SpreadView(plan, options, interrupts.Flag());
            }
            view->resize(options.Width, options.Height);
            if (file) {
                file->Paint(*view, view->windowTitle());
                if (interrupts.Signal() != 0)
                    throw ECancelled();
                file->Commit();
                return ExitOk;
            }
        } catch (const ECancelled&) {
            std::cerr << Program << ": interrupted by " << interrupts.SignalName() << "; nothing written\n";
            return interrupts.ExitCode();
        }
    }
    view->show();
    return QApplication::exec();
}

} // namespace

int RunChart(int argc, char** argv)
{
    CLI::App app("Draw the spread of the results of mm1sim-cli's seeded experiment across its runs, one run's "
                 "waiting line over model time, the mean results along a --sweep, the mean state over model "
                 "time (--transient), or a --model's network of stations with its measured figures, to a PNG "
                 "or SVG file or in a window.",
                 Program);
    SetUpApp(app);
    app.footer("Exit codes: 0 done; 1 the computation or the writing failed; 2 bad options, an output file "
               "that cannot be created, or no display for the window; 130 and 143 stopped by SIGINT and "
               "SIGTERM. A file is written whole or not at all.");
    TChartOptions options;
    TChartOptionTable table(app, options);
    if (const std::optional<int> code = ParseCommandLine(app, std::vector<std::string_view>(argv + 1, argv + argc),
                                                         [&table] { table.Read(); }, std::cout, std::cerr))
        return *code;

    if (options.Output) {
        // A file is drawn the same on any platform, so it is drawn on the one
        // that needs no display, whatever the environment chose for windows.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        // The platform's name, without its options ("offscreen:fontengine=...").
        const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(u':', 0, 0);
        if (platform == u"offscreen" || platform == u"minimal")
            return UsageError(Program, std::cerr,
                              "no display to open the window on: the Qt platform " + platform.toStdString() +
                                  " shows no window; give -o FILE to write the picture instead");
        if (platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return UsageError(Program, std::cerr,
                              "no display to open the window on; give -o FILE to write the picture instead");
    }
    // Qt reads only the program's name: the options are the program's own.
    int qtArgc = 1;
    const QtMessageHandler previous = qInstallMessageHandler(PlatformStartHandler);
    QApplication application(qtArgc, argv);
    qInstallMessageHandler(previous);

    try {
        return Draw(options);
    } catch (const std::bad_alloc&) {
        std::cerr << Program << ": Out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << Program << ": " << e.what() << '\n';
    }
    return ExitFailure;
}

} // namespace mm1sim
