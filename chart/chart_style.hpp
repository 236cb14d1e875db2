#pragma once

#include <memory>

#include <QChart>
#include <QLineSeries>
#include <QPen>
#include <QString>
#include <QValueAxis>

namespace mm1sim {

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

} // namespace mm1sim
