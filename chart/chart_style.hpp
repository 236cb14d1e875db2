#pragma once

#include <cstddef>
#include <memory>

#include <QChart>
#include <QColor>
#include <QGridLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QString>
#include <QValueAxis>
#include <QWidget>

#include "experiment/seeded_experiment.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

// Ticks across an axis of a small chart, few enough for their labels.
inline constexpr int SmallChartTicks = 5;

// How one kind of mark is drawn in the charts and shown in the key.
struct TMarkStyle {
    QString Name;
    QColor Color;
    double Width;
    Qt::PenStyle Style;
    QString Sample; // the line in the key, in characters of the same look
};

// The simulation's mean, its interval and the three kinds of theory, drawn
// alike in every picture, so that a reader learns them once.
inline const TMarkStyle MeanStyle{"mean", QColor(20, 60, 160), 2, Qt::SolidLine, "━━"};
inline const TMarkStyle SteadyStateStyle{"steady state", QColor(200, 30, 30), 1.5, Qt::DashLine, "╍╍"};
inline const TMarkStyle FiniteHorizonStyle{"finite horizon", QColor(20, 140, 50), 1.5, Qt::DotLine, "┉┉"};
inline const TMarkStyle ApproximationStyle{"approximation", QColor(150, 90, 20), 1.5, Qt::DashDotLine, "╌·"};
inline const QColor IntervalColor(20, 60, 160, 60);

// A pen of `color`, `width` points wide whatever the chart's scale. O(1).
QPen Pen(const QColor& color, double width, Qt::PenStyle style = Qt::SolidLine);
// The pen of a kind of mark. O(1).
QPen Pen(const TMarkStyle& style);

// The opaque colour that `color` gives over white. O(1).
QColor OnWhite(const QColor& color);

// `value` with five significant digits and no exponent from 1e-4 to 1e15,
// trailing zeros dropped, '.' whatever the locale. O(1).
QString Figure(double value);

// A round distance between ticks (1, 2 or 5 times a power of ten) that puts
// at most `ticks` of them across `span`; at least 1 when `whole`. O(1).
double TickStep(double span, int ticks, bool whole);

// A value axis titled `title` from `min` to `max`, ticks at the multiples of
// `step`, labelled with the decimals the step needs. O(1).
std::unique_ptr<QValueAxis> MakeAxis(const QString& title, double min, double max, double step);

// A chart with the fonts and margins of the program's small charts. O(1).
std::unique_ptr<QChart> MakeChart(const QString& title);

// A line from (x, 0) up to (x, top), named `name` in the legend. O(1).
std::unique_ptr<QLineSeries> VerticalLine(double x, double top, const QPen& pen, const QString& name = {});

// Hand `series` to `chart`, which owns it from then on, on axes `x` and `y`
// (already the chart's); returns it for further settings. O(1).
template <class TSeries>
TSeries* AddSeries(QChart& chart, std::unique_ptr<TSeries> series, QAbstractAxis& x, QAbstractAxis& y)
{
    TSeries* added = series.get();
    chart.addSeries(series.release());
    added->attachAxis(&x);
    added->attachAxis(&y);
    return added;
}

// Hand `axis` to `chart`, which owns it from then on, on side `alignment`;
// returns it. O(1).
QValueAxis& AddAxis(QChart& chart, std::unique_ptr<QValueAxis> axis, Qt::Alignment alignment);

// The heading of a picture of `plan`'s runs: "N runs of M/M/1 with seed S",
// then `start` (" from an empty start", or empty) and ": " and the model's
// figures. O(1).
QString RunsHeading(const TExperimentPlan& plan, const QString& start);

// The heading of a picture of the runs of `plan`'s network, read from
// `model`: "N runs of the network MODEL with seed S", then `start`, then
// ": " and its stations, its clients if closed, its horizon and warm-up.
// O(1).
QString NetworkRunsHeading(const TExperimentPlan& plan, const QString& model, const QString& start);
// The model's figures for a picture's heading: "mean interarrival A, mean
// service S, horizon T", and " after a warm-up of W" where there is one. O(1).
QString ModelFigures(const TModelParameters& p);

// A picture's window: white, titled "mm1sim-chart: " and `heading`; the
// caller owns it. O(1).
std::unique_ptr<QWidget> PictureWindow(const QString& heading);

// A layout's margins and spacing as every picture has them. O(1).
void SetPictureSpacing(QLayout& layout);

// The heading above a picture's charts: bold, centred, wrapped. The caller
// owns it. O(1).
std::unique_ptr<QLabel> HeadingLabel(const QString& heading);

// A note in the small, centred, wrapped type of a picture's key. The caller
// owns it. O(1).
std::unique_ptr<QLabel> NoteLabel(const QString& html);

// The key beside a picture's charts: a note that takes what its cells give
// it, as the charts do. The caller owns it. O(1).
std::unique_ptr<QLabel> KeyLabel(const QString& html);

// Put `key` in the cells of `grid` after its `charts` charts, which stand
// three to a row below the heading in row 0, and let every row of charts and
// every column stretch alike; `grid` owns the key. O(charts).
void PlaceKey(QGridLayout& grid, std::unique_ptr<QLabel> key, std::size_t charts);

} // namespace mm1sim
