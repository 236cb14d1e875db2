/*
 * Draws a grid of histograms, one chart per quantity, beside a table of figures that also serves
 * as the charts' key. MakeSpreadView walks the quantities by index; HistogramChart turns each
 * one's bins and summary into bars, a confidence band and vertical marks, and Key prints the same
 * mean, interval and theory values as text. ShownQuantities sets how many quantities appear, and
 * the charts, the table rows and the key's place all depend on that one count.
 */
#include "chart/spread_view.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QAreaSeries>
#include <QChartView>
#include <QGridLayout>
#include <QLabel>
#include <QLegend>

#include "chart/chart_style.hpp"

namespace mm1sim {

namespace {

std::size_t ShownQuantities(const TReport& report)
{
    // The count selects a prefix, so the designed quantities have to come first in TQuantity, in
    // the summaries and in the histograms.
    return ShowsAddedQuantities(report.Result.Plan.Parameters) ? FamilyQuantityCount : DesignedQuantityCount;
}

QString IntervalName(const TReport& report) { return Figure(report.Confidence * 100) + "% CI"; }

// The area from `lower` up to `upper`, or up from the axis without `lower`;
// the area owns both.
std::unique_ptr<QAreaSeries> Area(std::unique_ptr<QLineSeries> upper, std::unique_ptr<QLineSeries> lower = {})
{
    // QAreaSeries only refers to its boundary lines, so they are made its children to live and die
    // with it. They are released only once the area exists, so they stay owned if making it
    // throws.
    auto area = std::make_unique<QAreaSeries>(upper.get(), lower.get());
    upper.release()->setParent(area.get());
    if (lower)
        lower.release()->setParent(area.get());
    return area;
}

// The outline of the bars, down to the axis between neighbours so that each
// bin stands apart.
std::unique_ptr<QLineSeries> BarOutline(const THistogram& h)
{
    auto outline = std::make_unique<QLineSeries>();
    outline->append(h.Edges.front(), 0);
    // Bin i lies between Edges[i] and Edges[i + 1], so Edges must be one longer than Counts. Edges
    // 0, 1, 2 with counts 3, 5 trace (0,0) (0,3) (1,3) (1,0) (1,5) (2,5) (2,0).
    for (std::size_t i = 0; i < h.Counts.size(); ++i) {
        const auto count = static_cast<double>(h.Counts[i]);
        outline->append(h.Edges[i], count);
        outline->append(h.Edges[i + 1], count);
        outline->append(h.Edges[i + 1], 0);
    }
    return outline;
}

std::unique_ptr<QChart> HistogramChart(const TReport& report, TQuantity q, const THistogram& h)
{
    const auto index = static_cast<std::size_t>(q);
    const TSummary& summary = report.Summaries[index];
    const bool whole = Info(q).Whole;

    // Each value that a line marks, and how.
    std::vector<std::pair<double, const TMarkStyle*>> marks{{summary.Mean, &MeanStyle}};
    if (const auto v = SteadyStateValue(report, q))
        marks.emplace_back(*v, &SteadyStateStyle);
    if (const auto v = FiniteHorizonValue(report, q))
        marks.emplace_back(*v, &FiniteHorizonStyle);
    if (const auto v = ApproximationValue(report, q))
        marks.emplace_back(*v, &ApproximationStyle);

    // A theory value can lie outside the bins, so the range is stretched to hold the marks: bins
    // from 4 to 9 with a steady-state value of 11.5 give 4 to 11.5.
    double low = h.Edges.front(), high = h.Edges.back();
    for (const auto& [value, style] : marks) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    const double xStep = TickStep(high - low, SmallChartTicks, whole);
    // Counts must not be empty, since the largest is read through the iterator.
    const double most = static_cast<double>(*std::max_element(h.Counts.begin(), h.Counts.end()));
    // Five percent of headroom, then rounded up to a whole tick: a tallest bin of 40 asks for 42,
    // and with ticks 10 apart the axis ends at 50.
    const double yStep = TickStep(most * 1.05, SmallChartTicks, true);
    const double top = std::ceil(most * 1.05 / yStep) * yStep;

    std::unique_ptr<QChart> chart = MakeChart(QString::fromUtf8(Info(q).ChartTitle));
    // Both ends move outward to multiples of the step: 3.2 to 17 with a step of 5 gives an axis
    // from 0 to 20.
    QValueAxis& x = AddAxis(*chart,
                            MakeAxis(QString::fromUtf8(Info(q).Axis), std::floor(low / xStep) * xStep,
                                     std::ceil(high / xStep) * xStep, xStep),
                            Qt::AlignBottom);
    QValueAxis& y = AddAxis(*chart, MakeAxis("runs", 0, top, yStep), Qt::AlignLeft);

    // Bars, band and marks are added in this order so that the later ones are drawn over the
    // earlier.
    std::unique_ptr<QAreaSeries> bars = Area(BarOutline(h));
    bars->setBrush(QColor(150, 180, 220));
    bars->setPen(Pen(QColor(70, 100, 150), 1));
    AddSeries(*chart, std::move(bars), x, y);

    if (summary.MeanInterval) {
        // Two level lines, at the top and on the axis, bound the band, so it fills the plot's
        // height across the interval.
        auto upper = std::make_unique<QLineSeries>();
        upper->append(summary.MeanInterval->Lower, top);
        upper->append(summary.MeanInterval->Upper, top);
        auto lower = std::make_unique<QLineSeries>();
        lower->append(summary.MeanInterval->Lower, 0);
        lower->append(summary.MeanInterval->Upper, 0);
        std::unique_ptr<QAreaSeries> band = Area(std::move(upper), std::move(lower));
        band->setBrush(IntervalColor);
        band->setPen(Pen(IntervalColor, 1));
        AddSeries(*chart, std::move(band), x, y);
    }
    for (const auto& [value, style] : marks)
        AddSeries(*chart, VerticalLine(value, top, Pen(*style)), x, y);
    // A legend of four names leaves a small chart too little room, so the
    // marks share one key, beside the figures they stand for.
    chart->legend()->hide();
    return chart;
}

QString Heading(const TReport& report) { return RunsHeading(report.Result.Plan, ""); }

// The key to the marks, with the figures each stands for, a row per
// quantity, and how the bars were made.
QString Key(const TReport& report)
{
    const auto name = [](const TMarkStyle& style) {
        return QStringLiteral("<span style='color:%1'>%2</span>&nbsp;%3")
            .arg(style.Color.name(), style.Sample, style.Name);
    };
    const auto cell = [](const std::optional<double>& v) { return v ? Figure(*v) : QStringLiteral("–"); };
    // The approximations' column only where there are some, so that the
    // designed model's table keeps its room.
    const bool approximated = report.Theory.Approximation.Figures.has_value();
    // One arg call fills all five markers in a single pass, so a percent sign inside an argument,
    // such as the one in the interval's name, is not read as a marker.
    QString html = QStringLiteral("<table cellspacing=0 cellpadding=2><tr><th></th><th>%1</th>"
                                  "<th><span style='background-color:%2'>&nbsp;&nbsp;&nbsp;</span>&nbsp;%3</th>"
                                  "<th>%4</th><th>%5</th>")
                       .arg(name(MeanStyle), OnWhite(IntervalColor).name(), IntervalName(report),
                            name(SteadyStateStyle), name(FiniteHorizonStyle));
    if (approximated)
        html += "<th>" + name(ApproximationStyle) + "</th>";
    html += "</tr>";
    for (std::size_t q = 0; q < ShownQuantities(report); ++q) {
        const TSummary& s = report.Summaries[q];
        const QString interval =
            s.MeanInterval ? Figure(s.MeanInterval->Lower) + "–" + Figure(s.MeanInterval->Upper) : "–";
        const auto id = static_cast<TQuantity>(q);
        html += QStringLiteral("<tr><td>%1</td><td align=center>%2</td><td align=center nowrap>%3</td>"
                               "<td align=center>%4</td><td align=center>%5</td>")
                    .arg(QString::fromUtf8(Info(id).ShortTitle), Figure(s.Mean), interval,
                         cell(SteadyStateValue(report, id)), cell(FiniteHorizonValue(report, id)));
        // The row needs this cell whenever the header has the column, with a dash where the
        // quantity has no approximation, or the columns would not match.
        if (approximated) {
            const std::optional<double> approximation = ApproximationValue(report, id);
            html += "<td align=center>" + (approximation ? "≈ " + Figure(*approximation) : QStringLiteral("–")) +
                    "</td>";
        }
        html += "</tr>";
    }
    QString approximation;
    if (approximated)
        approximation = QStringLiteral(" Approximation: %1's formula, not exact theory.")
                            .arg(QString::fromStdString(report.Theory.ApproximationMethod));
    html += "</table><p>Bars: runs per bin, Freedman–Diaconis bins (5 to 60); one bin per value for counts "
            "that span 60 values or fewer. Shaded: the confidence interval of the mean. Finite horizon: the "
            "exact expectation over the measured window from an empty start; steady state: the model in "
            "equilibrium." + approximation + "</p>";
    return html;
}

} // namespace

std::unique_ptr<QWidget> MakeSpreadView(const TReport& report,
                                        const std::array<THistogram, QuantityCount>& histograms,
                                        const QString& heading)
{
    const QString shown = heading.isEmpty() ? Heading(report) : heading;
    std::unique_ptr<QWidget> view = PictureWindow(shown);
    auto layout = std::make_unique<QGridLayout>();
    SetPictureSpacing(*layout);
    layout->addWidget(HeadingLabel(shown).release(), 0, 0, 1, 3);

    const std::size_t quantities = ShownQuantities(report);
    for (std::size_t q = 0; q < quantities; ++q) {
        // QChartView takes ownership of the chart it is given.
        auto chartView = std::make_unique<QChartView>(
            HistogramChart(report, static_cast<TQuantity>(q), histograms[q]).release());
        chartView->setRenderHint(QPainter::Antialiasing);
        // Three charts to a row, below the heading in row 0: q = 4 lands in row 2, column 1.
        layout->addWidget(chartView.release(), 1 + static_cast<int>(q / 3), static_cast<int>(q % 3));
    }
    // The key, a table of the figures, takes the cells after the last chart.
    PlaceKey(*layout, KeyLabel(Key(report)), quantities);
    // Installing the layout makes the view the parent of the widgets placed in it, so the returned
    // pointer owns the whole picture.
    view->setLayout(layout.release());
    return view;
}

} // namespace mm1sim
