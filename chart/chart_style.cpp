/*
 * Gives the program's pictures one look: pens, number formats, axes, small charts, headings and
 * keys. Numbers in the headings' model figures go through Figure, while TickStep picks the spacing
 * that MakeAxis turns into ticks and label decimals. Objects are built as unique_ptr and belong to
 * the caller until AddAxis or PlaceKey releases them to a Qt owner. The fonts and widgets need a
 * live QApplication.
 */
#include "chart/chart_style.hpp"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QGraphicsLayout>
#include <QLegend>

#include "experiment/model_name.hpp"

namespace mm1sim {

namespace {

// Only size and weight are set, so the family is the application's default.
QFont Font(double points, bool bold = false)
{
    QFont font;
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

QPen Pen(const QColor& color, double width, Qt::PenStyle style)
{
    QPen pen(color, width, style);
    // A cosmetic pen ignores the painter's transformation, so scaling a picture does not thicken
    // its lines.
    pen.setCosmetic(true);
    return pen;
}

QPen Pen(const TMarkStyle& style) { return Pen(style.Color, style.Width, style.Style); }

QColor OnWhite(const QColor& color)
{
    // Alpha 255 keeps the channel and alpha 0 gives 255. IntervalColor, (20, 60, 160) at alpha 60,
    // becomes (200, 210, 233): for red, 235 * 60 / 255 is 55 in whole numbers, and 255 - 55 is
    // 200.
    const auto blend = [&color](int channel) { return 255 - (255 - channel) * color.alpha() / 255; };
    return QColor(blend(color.red()), blend(color.green()), blend(color.blue()));
}

QString Figure(double value)
{
    // Zero has no logarithm, and infinities and NaN have no magnitude to count decimals from.
    if (value == 0 || !std::isfinite(value))
        return QString::number(value);
    // The power of ten of the leading digit sets the decimals: 1234.5 has magnitude 3 and gets
    // one, 0.05 has magnitude -2 and gets six before the zeros are cut. From magnitude 4 up there
    // are none, so 12345.6 prints as 12346.
    const int magnitude = static_cast<int>(std::floor(std::log10(std::abs(value))));
    if (magnitude < -4 || magnitude >= 15)
        return QString::number(value, 'g', 5);
    QString text = QString::number(value, 'f', std::max(0, 4 - magnitude));
    // Without this test the zeros of a whole number would go too, turning 100000 into 1.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

double TickStep(double span, int ticks, bool whole)
{
    // Written as a negation so that a NaN span also ends here, before the logarithm.
    if (!(span > 0))
        return 1;
    // A span of 12 with 5 ticks gives a raw step of 2.4, which is rounded up to 5; a span of 0.9
    // gives 0.18, which becomes 0.2.
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double mantissa = raw / power;
    // Rounded up, so that the labels never crowd.
    const double step = (mantissa <= 1 ? 1 : mantissa <= 2 ? 2 : mantissa <= 5 ? 5 : 10) * power;
    // For counts, a step such as 0.2 would round to 0, so it is raised to 1.
    return whole ? std::max(1.0, std::round(step)) : step;
}

std::unique_ptr<QValueAxis> MakeAxis(const QString& title, double min, double max, double step)
{
    auto axis = std::make_unique<QValueAxis>();
    axis->setTitleText(title);
    axis->setTitleFont(Font(8));
    axis->setLabelsFont(Font(7));
    axis->setRange(min, max);
    // Dynamic ticks are counted from the anchor and not from min: a range of 3 to 17 with step 5
    // has them at 5, 10 and 15.
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setMinorTickCount(0);
    // A step of 0.05 needs two decimals, as -log10 gives about 1.3. The small subtraction keeps
    // rounding error from adding a decimal to an exact power such as 0.01. The step has to be
    // positive.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
    return axis;
}

std::unique_ptr<QChart> MakeChart(const QString& title)
{
    auto chart = std::make_unique<QChart>();
    chart->setTitle(title);
    chart->setTitleFont(Font(9, true));
    chart->setMargins(QMargins(2, 2, 2, 2));
    // The chart's background fills its view, without the rounded frame.
    chart->setBackgroundRoundness(0);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(Font(7));
    return chart;
}

std::unique_ptr<QLineSeries> VerticalLine(double x, double top, const QPen& pen, const QString& name)
{
    auto line = std::make_unique<QLineSeries>();
    line->append(x, 0);
    line->append(x, top);
    line->setName(name);
    line->setPen(pen);
    return line;
}

QValueAxis& AddAxis(QChart& chart, std::unique_ptr<QValueAxis> axis, Qt::Alignment alignment)
{
    // The reference is taken before release(), which leaves the pointer null.
    QValueAxis& added = *axis;
    chart.addAxis(axis.release(), alignment);
    return added;
}

QString RunsHeading(const TExperimentPlan& plan, const QString& start)
{
    return QStringLiteral("%1 runs of %2 with seed %3%4: %5")
        .arg(plan.Runs)
        .arg(QString::fromStdString(KendallNotation(plan.Parameters)))
        .arg(plan.Seed)
        .arg(start, ModelFigures(plan.Parameters));
}

QString NetworkRunsHeading(const TExperimentPlan& plan, const QString& model, const QString& start)
{
    const TNetworkModel& n = *plan.Network;
    QString heading = QStringLiteral("%1 runs of the network %2 with seed %3%4: %5 stations")
                          .arg(plan.Runs)
                          .arg(model)
                          .arg(plan.Seed)
                          .arg(start)
                          .arg(n.Stations.size());
    if (n.Closed())
        heading += QStringLiteral(", %1 clients").arg(n.Population);
    heading += QStringLiteral(", horizon %1").arg(Figure(n.Horizon));
    if (n.WarmUp > 0)
        heading += QStringLiteral(" after a warm-up of %1").arg(Figure(n.WarmUp));
    return heading;
}

QString ModelFigures(const TModelParameters& p)
{
    QString figures = QStringLiteral("mean interarrival %1, mean service %2, horizon %3")
                          .arg(Figure(p.MeanInterarrival), Figure(p.MeanService), Figure(p.Horizon));
    if (p.WarmUp > 0)
        figures += QStringLiteral(" after a warm-up of %1").arg(Figure(p.WarmUp));
    return figures;
}

std::unique_ptr<QWidget> PictureWindow(const QString& heading)
{
    auto view = std::make_unique<QWidget>();
    // Draw passes this title to the picture file as well, so it is not only for windows.
    view->setWindowTitle("mm1sim-chart: " + heading);
    view->setAutoFillBackground(true);
    view->setPalette(QPalette(Qt::white));
    return view;
}

void SetPictureSpacing(QLayout& layout)
{
    layout.setContentsMargins(6, 6, 6, 6);
    layout.setSpacing(4);
}

std::unique_ptr<QLabel> HeadingLabel(const QString& heading)
{
    auto label = std::make_unique<QLabel>(heading);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

std::unique_ptr<QLabel> NoteLabel(const QString& html)
{
    auto note = std::make_unique<QLabel>(html);
    note->setWordWrap(true);
    QFont small = note->font();
    small.setPointSizeF(7);
    note->setFont(small);
    note->setAlignment(Qt::AlignCenter);
    return note;
}

std::unique_ptr<QLabel> KeyLabel(const QString& html)
{
    std::unique_ptr<QLabel> key = NoteLabel(html);
    // Ignoring the size hint keeps a long key from claiming room that the charts would lose.
    key->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return key;
}

void PlaceKey(QGridLayout& grid, std::unique_ptr<QLabel> key, std::size_t charts)
{
    // Seven charts put the key in row 3, column 1, across two columns; six fill their rows, so the
    // key gets all of row 3.
    const int row = 1 + static_cast<int>(charts / 3), column = static_cast<int>(charts % 3);
    grid.addWidget(key.release(), row, column, 1, 3 - column);
    for (int c = 0; c < 3; ++c)
        grid.setColumnStretch(c, 1);
    // Starts at 1 so that the heading's row gets no stretch here.
    for (int r = 1; r <= row; ++r)
        grid.setRowStretch(r, 1);
}

} // namespace mm1sim
