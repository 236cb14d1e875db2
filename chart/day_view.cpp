/*
 * Draws one run of the simulation as a chart of the clients waiting over model time. The trace's
 * line changes become one step series, whose highest value sets the y axis; the title and the
 * dashed lines marking the measured window come from the subject. The overload for a single
 * station fills in a subject from the model's parameters and the trace's own result, then hands it
 * to the general one.
 */
#include "chart/day_view.hpp"

#include <algorithm>
#include <cmath>

#include <QChartView>

#include "chart/chart_style.hpp"

namespace mm1sim {

namespace {

// Ticks across an axis of the one chart, which has the picture to itself.
constexpr int Ticks = 10;

QString Title(const TDayTrace& trace, const TDaySubject& subject, std::uint64_t seed)
{
    const TRunResult& r = subject.Result;
    // Each arg call fills the lowest-numbered marker still left, so the calls must stay in the
    // order %1 to %9.
    return QStringLiteral("Run %1 of the experiment with seed %2: %3<br>served %4, average wait %5, longest wait "
                          "%6, average queue length %7<br>longest queue at a service start %8, peak queue %9")
        .arg(trace.Record.Run)
        .arg(seed)
        .arg(subject.Model)
        .arg(r.Served)
        .arg(Figure(r.AverageWait), Figure(r.MaxWait), Figure(r.AverageQueueLength))
        .arg(r.MaxQueue)
        .arg(r.PeakQueue);
}

} // namespace

std::unique_ptr<QWidget> MakeDayView(const TDayTrace& trace, const TDaySubject& subject, std::uint64_t seed)
{
    auto steps = std::make_unique<QLineSeries>();
    steps->setName("clients waiting");
    QPen stepPen(QColor(20, 60, 160), 1);
    stepPen.setCosmetic(true);
    steps->setPen(stepPen);
    // Handed over at once: a series tells its chart of each point appended.
    QList<QPointF> points;
    // Two points for each change, plus the origin and the closing point: 3 changes need 2 * 3 + 2
    // = 8.
    points.reserve(static_cast<qsizetype>(2 * trace.Line.size() + 2));
    std::int64_t waiting = 0, most = 0;
    points.append({0, 0});
    for (const TLineChange& change : trace.Line) {
        // The old count and the new one at the same time make a vertical riser. A change from 0 to
        // 1 at time 4 adds (4, 0) and (4, 1), and the flat part comes from the next point.
        points.append({change.Time, static_cast<double>(waiting)});
        points.append({change.Time, static_cast<double>(change.Waiting)});
        waiting = change.Waiting;
        most = std::max(most, waiting);
    }
    points.append({trace.End, static_cast<double>(waiting)});
    steps->append(points);

    // Counting one above the highest queue leaves room over the line and gives the axis a height
    // even when nobody waited. The top is then rounded up to a whole step: a highest queue of 11
    // with a step of 5 gives 15.
    const double yStep = TickStep(static_cast<double>(most + 1), Ticks, true);
    const double top = std::ceil(static_cast<double>(most + 1) / yStep) * yStep;
    std::unique_ptr<QChart> chart = MakeChart(Title(trace, subject, seed));
    QValueAxis& x = AddAxis(
        *chart, MakeAxis("model time (time units)", 0, trace.End, TickStep(trace.End, Ticks, false)),
        Qt::AlignBottom);
    QValueAxis& y = AddAxis(*chart, MakeAxis("clients waiting", 0, top, yStep), Qt::AlignLeft);
    AddSeries(*chart, std::move(steps), x, y);
    QPen windowPen(QColor(200, 30, 30), 1.5, Qt::DashLine);
    windowPen.setCosmetic(true);
    // The run goes on to the first event past the window's end.
    const double end = subject.WarmUp + subject.Horizon;
    // Without a warm-up the window starts at 0, on the axis itself, so one line is enough.
    if (subject.WarmUp > 0) {
        AddSeries(*chart, VerticalLine(subject.WarmUp, top, windowPen, "warm-up " + Figure(subject.WarmUp)), x, y);
        AddSeries(*chart, VerticalLine(end, top, windowPen, "end of the window " + Figure(end)), x, y);
    } else {
        AddSeries(*chart, VerticalLine(end, top, windowPen, "horizon " + Figure(subject.Horizon)), x, y);
    }

    // The view takes ownership of the chart, hence the release.
    auto view = std::make_unique<QChartView>(chart.release());
    view->setRenderHint(QPainter::Antialiasing);
    const QString station = subject.Station.isEmpty() ? QString() : ", station " + subject.Station;
    view->setWindowTitle(
        QStringLiteral("mm1sim-chart: run %1, seed %2%3").arg(trace.Record.Run).arg(seed).arg(station));
    return view;
}

std::unique_ptr<QWidget> MakeDayView(const TDayTrace& trace, const TModelParameters& parameters,
                                     std::uint64_t seed)
{
    TDaySubject subject;
    subject.Model = QStringLiteral("mean interarrival %1, mean service %2, horizon %3")
                        .arg(Figure(parameters.MeanInterarrival), Figure(parameters.MeanService),
                             Figure(parameters.Horizon));
    if (parameters.WarmUp > 0)
        subject.Model += QStringLiteral(" after a warm-up of %1").arg(Figure(parameters.WarmUp));
    subject.Result = trace.Record.Result;
    subject.Horizon = parameters.Horizon;
    subject.WarmUp = parameters.WarmUp;
    return MakeDayView(trace, subject, seed);
}

} // namespace mm1sim
