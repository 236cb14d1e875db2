#include "chart/transient_view.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <QAreaSeries>
#include <QChartView>
#include <QGridLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QVBoxLayout>

#include "chart/chart_style.hpp"
#include "experiment/transient_series.hpp"
#include "theory/theory.hpp"

namespace mm1sim {

namespace {

// Ticks across the time axis, which has the picture's width.
constexpr int TimeTicks = 10;
constexpr int LevelTicks = 6;
constexpr int NetworkLevelTicks = 3;

const QColor WarmUpColor(130, 40, 150);

// A state's band as drawn: the mean and the interval's ends, each divided by
// a scale (the servers, for the utilisation); the ends are the mean for a
// single run.
struct TDrawnBand {
    TGridSeries Mean{}, Lower{}, Upper{};
};

TDrawnBand Drawn(const TGridBand& band, double scale)
{
    TDrawnBand drawn;
    for (std::size_t j = 0; j < GridPoints; ++j) {
        const double half = band.HalfWidth ? (*band.HalfWidth)[j] / scale : 0;
        drawn.Mean[j] = band.Mean[j] / scale;
        drawn.Lower[j] = drawn.Mean[j] - half;
        drawn.Upper[j] = drawn.Mean[j] + half;
    }
    return drawn;
}

std::unique_ptr<QLineSeries> Line(const QString& name, const QPen& pen)
{
    auto line = std::make_unique<QLineSeries>();
    line->setName(name);
    line->setPen(pen);
    return line;
}

// What one chart shows: a state on the grid and its theory.
struct TStatePanel {
    QString Title, Axis, ExactName, SteadyName;
    TDrawnBand Band;
    // At time 0 and each grid time; empty without an exact curve.
    QList<QPointF> Exact;
    std::optional<double> SteadyState;
    // Where a share tops out (1 for the utilisation): the axis ends there.
    std::optional<double> Ceiling;
    // The warm-up MSER-5 suggests, marked where there is one.
    std::optional<double> WarmUp;
    // Ticks up the level's axis: fewer in a network's smaller charts.
    int Ticks = LevelTicks;
    // Schedules drawn as steps beside the state, each with its name.
    std::vector<std::pair<QString, QList<QPointF>>> Steps = {};
};

// The steps of `schedule` over [0, end], each value times `scale`.
QList<QPointF> ScheduleSteps(const TSchedule& schedule, double end, double scale)
{
    QList<QPointF> steps;
    TSchedule::TPlace place = schedule.At(0);
    double from = 0;
    for (;;) {
        const double value = schedule.Values[place.Piece] * scale;
        const double until = std::min(place.End, end);
        steps.append({from, value});
        steps.append({until, value});
        if (until >= end)
            return steps;
        from = until;
        place = schedule.Next(place);
    }
}

const QColor ScheduleColors[] = {QColor(200, 120, 0), QColor(0, 140, 140)};

std::unique_ptr<QChart> PanelChart(const TStatePanel& panel, const TReport& report)
{
    const TExperimentPlan& plan = report.Result.Plan;
    const TModelParameters& p = plan.Parameters;
    const double end = p.WarmUp + p.Horizon;
    double most = *std::max_element(panel.Band.Upper.begin(), panel.Band.Upper.end());
    for (const QPointF& point : panel.Exact)
        most = std::max(most, point.y());
    if (panel.SteadyState)
        most = std::max(most, *panel.SteadyState);
    for (const auto& [name, steps] : panel.Steps)
        for (const QPointF& point : steps)
            most = std::max(most, point.y());
    // A state that stays at 0 (nobody ever waits at a delay station) still
    // gets an axis to lie on.
    if (!(most > 0))
        most = 1;
    const bool capped = panel.Ceiling && most <= *panel.Ceiling;
    const double yStep = TickStep(capped ? *panel.Ceiling : most * 1.05, panel.Ticks, false);
    const double top = capped ? *panel.Ceiling : std::ceil(most * 1.05 / yStep) * yStep;

    std::unique_ptr<QChart> chart = MakeChart(panel.Title);
    QValueAxis& x = AddAxis(*chart, MakeAxis("model time (time units)", 0, end, TickStep(end, TimeTicks, false)),
                            Qt::AlignBottom);
    QValueAxis& y = AddAxis(*chart, MakeAxis(panel.Axis, 0, top, yStep), Qt::AlignLeft);

    if (plan.Runs > 1) {
        auto upper = std::make_unique<QLineSeries>();
        auto lower = std::make_unique<QLineSeries>();
        for (std::size_t j = 0; j < GridPoints; ++j) {
            upper->append(GridTime(p, j), panel.Band.Upper[j]);
            lower->append(GridTime(p, j), panel.Band.Lower[j]);
        }
        auto band = std::make_unique<QAreaSeries>(upper.get(), lower.get());
        upper.release()->setParent(band.get());
        lower.release()->setParent(band.get());
        band->setBrush(IntervalColor);
        band->setPen(Pen(IntervalColor, 1));
        // Qt cuts an area's name short in the legend: the note names the band.
        chart->legend()->markers(AddSeries(*chart, std::move(band), x, y)).front()->setVisible(false);
    }
    std::unique_ptr<QLineSeries> mean =
        Line(plan.Runs == 1 ? QStringLiteral("the one run") : QStringLiteral("mean of %1 runs").arg(plan.Runs),
             Pen(MeanStyle.Color, 1.5));
    for (std::size_t j = 0; j < GridPoints; ++j)
        mean->append(GridTime(p, j), panel.Band.Mean[j]);
    AddSeries(*chart, std::move(mean), x, y);
    if (!panel.Exact.isEmpty()) {
        std::unique_ptr<QLineSeries> exact = Line(panel.ExactName, Pen(FiniteHorizonStyle));
        exact->append(panel.Exact);
        AddSeries(*chart, std::move(exact), x, y);
    }
    if (panel.SteadyState) {
        std::unique_ptr<QLineSeries> level =
            Line(panel.SteadyName + " " + Figure(*panel.SteadyState), Pen(SteadyStateStyle));
        level->append(0, *panel.SteadyState);
        level->append(end, *panel.SteadyState);
        AddSeries(*chart, std::move(level), x, y);
    }
    for (std::size_t k = 0; k < panel.Steps.size(); ++k) {
        std::unique_ptr<QLineSeries> steps =
            Line(panel.Steps[k].first, Pen(ScheduleColors[k % std::size(ScheduleColors)], 1.5, Qt::DashLine));
        steps->append(panel.Steps[k].second);
        AddSeries(*chart, std::move(steps), x, y);
    }
    if (panel.WarmUp)
        AddSeries(*chart,
                  VerticalLine(*panel.WarmUp, top, Pen(WarmUpColor, 1.5, Qt::DashDotLine),
                               "suggested warm-up (MSER-5) " + Figure(*panel.WarmUp)),
                  x, y);
    return chart;
}

QString Heading(const TReport& report) { return RunsHeading(report.Result.Plan, " from an empty start"); }

// Station i's panels of a network whose servers or arrivals follow a
// schedule: the busy servers counted, with the servers on duty and the
// work its arrivals from outside offer (rate x mean service, where one
// source feeds it), and the exact curves of the day where theory has them.
void ScheduledPanels(const TReport& report, std::size_t i, TStatePanel& waiting, TStatePanel& busy)
{
    const TExperimentPlan& plan = report.Result.Plan;
    const TNetworkModel& n = *plan.Network;
    const TStation& station = n.Stations[i];
    const double end = n.WarmUp + n.Horizon;
    const TGridSums& grid = i == 0 ? report.Result.Grid : report.Result.StationGrids[i - 1];
    busy.Title = QString::fromStdString(station.Name) + ": busy servers";
    busy.Axis = "servers";
    busy.Band = Drawn(MakeGridBand(grid.Busy, grid.BusySquares, plan.Runs, report.Confidence), 1);
    busy.Ceiling = std::nullopt;
    if (!station.Delay())
        busy.Steps.emplace_back("on duty",
                                station.ServersSchedule.Empty()
                                    ? QList<QPointF>{{0, static_cast<double>(station.Servers)},
                                                     {end, static_cast<double>(station.Servers)}}
                                    : ScheduleSteps(station.ServersSchedule, end, 1));
    const auto feeding = std::count_if(n.Sources.begin(), n.Sources.end(),
                                       [i](const TSource& s) { return s.Station == i; });
    const auto source = std::find_if(n.Sources.begin(), n.Sources.end(),
                                     [i](const TSource& s) { return s.Station == i; });
    if (feeding == 1 && !source->Schedule.Empty()) {
        // Work offered per unit of time: the rate, 1 / mean gap, times the
        // mean service, in servers' worth.
        QList<QPointF> offered = ScheduleSteps(source->Schedule, end, 1);
        for (QPointF& point : offered)
            point.setY(station.MeanService / point.y());
        busy.Steps.emplace_back("offered", offered);
    }
    if (i != 0)
        return;
    const TTransientSeries series = MakeNetworkTransientSeries(report.Result, report.Confidence).front();
    if (!series.WaitingExact || !series.BusyExact)
        return;
    waiting.ExactName = "exact E[waiting]";
    busy.ExactName = "exact";
    // From the start: the first client in service, nobody waiting.
    waiting.Exact.append({0, 0});
    busy.Exact.append({0, 1});
    for (std::size_t j = 0; j < GridPoints; ++j) {
        waiting.Exact.append({series.Time[j], (*series.WaitingExact)[j]});
        busy.Exact.append({series.Time[j], (*series.BusyExact)[j]});
    }
}

// The charts of station i of a network, named by it: its number waiting
// and its utilisation (a delay station's mean busy servers), each with its
// steady-state level where theory has one, and its suggested warm-up.
std::pair<TStatePanel, TStatePanel> StationPanels(const TReport& report, std::size_t i)
{
    const TExperimentPlan& plan = report.Result.Plan;
    const TStation& station = plan.Network->Stations[i];
    const TGridSums& grid = i == 0 ? report.Result.Grid : report.Result.StationGrids[i - 1];
    const double servers = station.Delay() ? 1 : static_cast<double>(station.Servers);
    const QString name = QString::fromStdString(station.Name);
    const TPointReport& figures = report.Stations[i];
    TStatePanel waiting{name + ": clients waiting", "clients waiting", {}, "steady state L_q",
                        Drawn(MakeGridBand(grid.Waiting, grid.WaitingSquares, plan.Runs, report.Confidence), 1),
                        {}, {}, {}, figures.SuggestedWarmUp, NetworkLevelTicks};
    TStatePanel busy{name + (station.Delay() ? ": busy servers" : ": utilisation"),
                     station.Delay() ? "busy servers" : "busy share", {}, "steady state",
                     Drawn(MakeGridBand(grid.Busy, grid.BusySquares, plan.Runs, report.Confidence), servers), {}, {},
                     station.Delay() ? std::nullopt : std::optional<double>(1.0), figures.SuggestedWarmUp,
                     NetworkLevelTicks};
    if (!station.ServersSchedule.Empty() || plan.Network->Scheduled()) {
        // A day whose staff or demand changes: the busy servers as a count
        // beside the servers on duty and the work offered, and the exact
        // curves where theory has them.
        ScheduledPanels(report, i, waiting, busy);
        return {std::move(waiting), std::move(busy)};
    }
    if (const auto& steady = figures.Theory.SteadyState.Figures) {
        waiting.SteadyState = steady->AverageQueueLength;
        busy.SteadyState = steady->Utilisation;
    } else if (const auto& approximation = figures.Theory.Approximation.Figures) {
        const QString method = QString::fromStdString(figures.Theory.ApproximationMethod);
        waiting.SteadyState = approximation->AverageQueueLength;
        waiting.SteadyName = "≈ steady state L_q (" + method + ")";
        busy.SteadyState = approximation->Utilisation;
        busy.SteadyName = "≈ steady state (" + method + ")";
    }
    return {std::move(waiting), std::move(busy)};
}

// A network's picture: a row of two charts per station, in the model's order.
std::unique_ptr<QWidget> MakeNetworkTransientView(const TReport& report, const QString& model)
{
    const TExperimentPlan& plan = report.Result.Plan;
    const QString heading = NetworkRunsHeading(plan, model, " from an empty start");
    std::unique_ptr<QWidget> view = PictureWindow(heading);
    auto layout = std::make_unique<QGridLayout>();
    SetPictureSpacing(*layout);
    layout->addWidget(HeadingLabel(heading).release(), 0, 0, 1, 2);
    const std::size_t stations = plan.Network->Stations.size();
    for (std::size_t i = 0; i < stations; ++i) {
        const auto [waiting, busy] = StationPanels(report, i);
        const int row = static_cast<int>(i) + 1;
        for (const auto& [panel, column] : {std::pair{&waiting, 0}, std::pair{&busy, 1}}) {
            auto chartView = std::make_unique<QChartView>(PanelChart(*panel, report).release());
            chartView->setRenderHint(QPainter::Antialiasing);
            layout->addWidget(chartView.release(), row, column);
        }
        layout->setRowStretch(row, 1);
    }
    QString note = QStringLiteral("Each line: a station's state at %1 times evenly over the run, averaged across "
                                  "the runs.")
                       .arg(GridPoints);
    if (plan.Runs > 1)
        note += QStringLiteral(" Shaded: the %1% confidence interval of that mean at each time.")
                    .arg(Figure(report.Confidence * 100));
    if (!plan.Network->Scheduled())
        note += " No exact curve: theory has it for a single station alone.";
    else
        note += " Dashed steps: the servers on duty and the work offered (arrival rate x mean service); the exact "
                "curves, where drawn, come from the day's chain, interval by interval.";
    if (report.NetworkTheory && !report.NetworkTheory->Exact.Reason.empty() &&
        report.NetworkTheory->Approximation.Stations.empty())
        note += QString::fromStdString(" No steady-state level: " + report.NetworkTheory->Exact.Reason + ".");
    layout->addWidget(NoteLabel(note).release(), static_cast<int>(stations) + 1, 0, 1, 2);
    view->setLayout(layout.release());
    return view;
}

} // namespace

std::unique_ptr<QWidget> MakeTransientView(const TReport& report, const QString& model)
{
    if (report.Result.Plan.Network)
        return MakeNetworkTransientView(report, model);
    const TExperimentPlan& plan = report.Result.Plan;
    const TModelParameters& p = plan.Parameters;
    const TGridSums& grid = report.Result.Grid;
    const auto servers = static_cast<double>(p.Servers);
    TStatePanel waiting{"Clients waiting over model time", "clients waiting", "exact E[clients waiting at t]",
                        "steady state L_q",
                        Drawn(MakeGridBand(grid.Waiting, grid.WaitingSquares, plan.Runs, report.Confidence), 1),
                        {}, {}, {}, report.SuggestedWarmUp};
    TStatePanel busy{"Utilisation over model time", "busy share", "exact E[busy servers at t] / servers",
                     "steady state",
                     Drawn(MakeGridBand(grid.Busy, grid.BusySquares, plan.Runs, report.Confidence), servers), {}, {},
                     1.0, report.SuggestedWarmUp};

    std::vector<double> times{0};
    for (std::size_t j = 0; j < GridPoints; ++j)
        times.push_back(GridTime(p, j));
    if (const auto exact = TransientCurve(p, times)) {
        for (std::size_t i = 0; i < times.size(); ++i) {
            waiting.Exact.append({times[i], (*exact)[i].first});
            busy.Exact.append({times[i], (*exact)[i].second});
        }
    }
    if (const auto& figures = report.Theory.SteadyState.Figures) {
        waiting.SteadyState = figures->AverageQueueLength;
        busy.SteadyState = figures->Utilisation;
    } else if (const auto& approximation = report.Theory.Approximation.Figures) {
        // Only an approximation for these laws: dashed all the same, but named so.
        const QString method = QString::fromStdString(report.Theory.ApproximationMethod);
        waiting.SteadyState = approximation->AverageQueueLength;
        waiting.SteadyName = "≈ steady state L_q (" + method + ")";
        busy.SteadyState = approximation->Utilisation;
        busy.SteadyName = "≈ steady state (" + method + ")";
    }

    std::unique_ptr<QWidget> view = PictureWindow(Heading(report));
    auto layout = std::make_unique<QVBoxLayout>();
    SetPictureSpacing(*layout);
    layout->addWidget(HeadingLabel(Heading(report)).release());
    for (const auto& [panel, stretch] : {std::pair{&waiting, 3}, std::pair{&busy, 2}}) {
        auto chartView = std::make_unique<QChartView>(PanelChart(*panel, report).release());
        chartView->setRenderHint(QPainter::Antialiasing);
        layout->addWidget(chartView.release(), stretch);
    }
    QString note = QStringLiteral("Each line: the state at %1 times evenly over the run, averaged across the runs.")
                       .arg(GridPoints);
    if (plan.Runs > 1)
        note += QStringLiteral(" Shaded: the %1% confidence interval of that mean at each time.")
                    .arg(Figure(report.Confidence * 100));
    if (waiting.Exact.isEmpty())
        note += p.Markovian() ? " No exact curve: it would take too long to compute."
                              : " No exact curve: it needs exponential gaps and services.";
    if (!waiting.SteadyState)
        note += QString::fromStdString(" No steady-state level: " + report.Theory.SteadyState.Reason + ".");
    layout->addWidget(NoteLabel(note).release());
    view->setLayout(layout.release());
    return view;
}

} // namespace mm1sim
