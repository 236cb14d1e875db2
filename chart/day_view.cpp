#include "chart/day_view.hpp"

#include <algorithm>
#include <cmath>

#include <QChartView>

#include "chart/chart_style.hpp"

namespace mm1sim {

namespace {

// Ticks across an axis of the one chart, which has the picture to itself.
constexpr int Ticks = 10;

QString Title(const TDayTrace& trace, const TModelParameters& p, std::uint64_t seed)
{
    const TRunResult& r = trace.Record.Result;
    return QStringLiteral("Run %1 of the experiment with seed %2: mean interarrival %3, mean service %4, "
                          "horizon %5<br>served %6, average wait %7, longest wait %8, average queue length %9<br>"
                          "longest queue at a service start %10, peak queue %11")
        .arg(trace.Record.Run)
        .arg(seed)
        .arg(Figure(p.MeanInterarrival), Figure(p.MeanService), Figure(p.Horizon))
        .arg(r.Served)
        .arg(Figure(r.AverageWait), Figure(r.MaxWait), Figure(r.AverageQueueLength))
        .arg(r.MaxQueue)
        .arg(r.PeakQueue);
}

} // namespace

std::unique_ptr<QWidget> MakeDayView(const TDayTrace& trace, const TModelParameters& parameters,
                                     std::uint64_t seed)
{
    auto steps = std::make_unique<QLineSeries>();
    steps->setName("clients waiting");
    QPen stepPen(QColor(20, 60, 160), 1);
    stepPen.setCosmetic(true);
    steps->setPen(stepPen);
    // Handed over at once: a series tells its chart of each point appended.
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(2 * trace.Line.size() + 2));
    std::int32_t waiting = 0, most = 0;
    points.append({0, 0});
    for (const TLineChange& change : trace.Line) {
        points.append({change.Time, static_cast<double>(waiting)});
        points.append({change.Time, static_cast<double>(change.Waiting)});
        waiting = change.Waiting;
        most = std::max(most, waiting);
    }
    points.append({trace.End, static_cast<double>(waiting)});
    steps->append(points);

    const double yStep = TickStep(most + 1, Ticks, true);
    const double top = std::ceil((most + 1) / yStep) * yStep;
    std::unique_ptr<QChart> chart = MakeChart(Title(trace, parameters, seed));
    QValueAxis& x = AddAxis(
        *chart, MakeAxis("model time (time units)", 0, trace.End, TickStep(trace.End, Ticks, false)),
        Qt::AlignBottom);
    QValueAxis& y = AddAxis(*chart, MakeAxis("clients waiting", 0, top, yStep), Qt::AlignLeft);
    AddSeries(*chart, std::move(steps), x, y);
    QPen horizonPen(QColor(200, 30, 30), 1.5, Qt::DashLine);
    horizonPen.setCosmetic(true);
    AddSeries(*chart, VerticalLine(parameters.Horizon, top, horizonPen, "horizon " + Figure(parameters.Horizon)),
              x, y);

    auto view = std::make_unique<QChartView>(chart.release());
    view->setRenderHint(QPainter::Antialiasing);
    view->setWindowTitle(QStringLiteral("mm1sim-chart: run %1, seed %2").arg(trace.Record.Run).arg(seed));
    return view;
}

} // namespace mm1sim
