#include "chart/sweep_view.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChartView>
#include <QGridLayout>
#include <QLabel>
#include <QLegend>
#include <QScatterSeries>

#include "chart/chart_style.hpp"
#include "experiment/model_name.hpp"
#include "theory/theory.hpp"

namespace mm1sim {

namespace {

// State-steps of finite-horizon theory for a whole curve, a few seconds.
constexpr double CurveWork = 2e8;
constexpr double Tolerance = 1e-12;
// Half the width of a theory mark at a law's point, in points.
constexpr double MarkHalfWidth = 0.3;
// How many values the heading lists before it gives the range alone.
constexpr std::size_t ListedValues = 6;

// The mean joins its points, each marked, across the sweep.
const TMarkStyle MeanCurveStyle{MeanStyle.Name, MeanStyle.Color, MeanStyle.Width, MeanStyle.Style, "━●━"};
// Each series is named for what it draws, as the key names it, though the
// key is the picture's own and the charts' legends are hidden.
const QString IntervalName = QStringLiteral("interval");

using TValueOf = std::optional<double> (*)(const TTheory&, TQuantity);

// Theory at one value of the swept option.
struct TCurvePoint {
    double X;
    TTheory Theory;
};

// The sweep as the charts place it: each point's position on the x axis
// (its value, or its index for laws), and theory at the curve's values.
struct TSweepLayout {
    bool Numeric = true;
    std::vector<double> X;
    std::vector<TCurvePoint> Curve;
};

// A bound on the state-steps the finite-horizon figures of `theory` took:
// each step was over at most the states kept at the end. Without them, how
// far the computation went before it gave up is not known.
double SpentAtMost(const TTheory& theory)
{
    if (!theory.FiniteHorizonDetail)
        return HUGE_VAL;
    return static_cast<double>(theory.FiniteHorizonDetail->Steps) *
           static_cast<double>(theory.FiniteHorizonDetail->States);
}

TSweepLayout Layout(const TReport& report, const TSweepCurve& curve)
{
    TSweepLayout layout;
    const std::optional<std::vector<double>> positions = SweepPositions(report.Result.Plan.SweepValues);
    layout.Numeric = positions.has_value();
    if (!layout.Numeric) {
        for (std::size_t i = 0; i < report.Points.size(); ++i) {
            layout.X.push_back(static_cast<double>(i));
            layout.Curve.push_back({layout.X[i], report.Points[i].Theory});
        }
        return layout;
    }
    layout.X = *positions;
    // The points' theory is the report's. The values between share the work
    // in turn, in ascending order: what one leaves unused goes to those after
    // it, which along a warm-up or a horizon need more.
    for (std::size_t i = 0; i < report.Points.size(); ++i)
        layout.Curve.push_back({layout.X[i], report.Points[i].Theory});
    double work = CurveWork;
    for (std::size_t i = 0; i < curve.X.size(); ++i) {
        const double share = work / static_cast<double>(curve.X.size() - i);
        TTheory theory = Theory(curve.Models[i], Tolerance, share);
        work -= std::min(share, SpentAtMost(theory));
        layout.Curve.push_back({curve.X[i], std::move(theory)});
    }
    std::sort(layout.Curve.begin(), layout.Curve.end(),
              [](const TCurvePoint& a, const TCurvePoint& b) { return a.X < b.X; });
    layout.Curve.erase(std::unique(layout.Curve.begin(), layout.Curve.end(),
                                   [](const TCurvePoint& a, const TCurvePoint& b) { return a.X == b.X; }),
                       layout.Curve.end());
    return layout;
}

bool AnyShowsAddedQuantities(const TReport& report)
{
    return std::any_of(report.Points.begin(), report.Points.end(),
                       [](const TPointReport& point) { return ShowsAddedQuantities(point.Parameters); });
}

std::size_t ShownQuantities(const TReport& report)
{
    return AnyShowsAddedQuantities(report) ? FamilyQuantityCount : DesignedQuantityCount;
}

// The point indices in the order of their position on the x axis.
std::vector<std::size_t> ByPosition(const std::vector<double>& x)
{
    std::vector<std::size_t> order(x.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    return order;
}

std::unique_ptr<QLineSeries> Segment(QPointF from, QPointF to, const QPen& pen, const QString& name)
{
    auto line = std::make_unique<QLineSeries>();
    line->setName(name);
    line->append(from);
    line->append(to);
    line->setPen(pen);
    return line;
}

// The unit of quantity `q` alone, from its axis title "what (unit)", or
// "share" for the one without a unit: the panel's title names the quantity,
// and a small chart's side is short.
QString UnitOf(TQuantity q)
{
    const QString axis = QString::fromUtf8(Info(q).Axis);
    const qsizetype open = axis.lastIndexOf(u'(');
    return open >= 0 && axis.endsWith(u')') ? axis.mid(open + 1, axis.size() - open - 2) : QStringLiteral("share");
}

QString OptionName(const TExperimentPlan& plan) { return QString::fromStdString(plan.SweepOption.substr(2)); }

std::unique_ptr<QChart> QuantityChart(const TReport& report, const TSweepLayout& layout, TQuantity q)
{
    const auto index = static_cast<std::size_t>(q);
    const TExperimentPlan& plan = report.Result.Plan;
    const std::vector<std::size_t> order = ByPosition(layout.X);
    const std::vector<std::pair<TValueOf, const TMarkStyle*>> kinds{
        {&SteadyStateValue, &SteadyStateStyle},
        {&FiniteHorizonValue, &FiniteHorizonStyle},
        {&ApproximationValue, &ApproximationStyle}};

    // The vertical range holds the intervals and the theory at the points;
    // a curve that leaves it between them is cut at its edge.
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (std::size_t i = 0; i < report.Points.size(); ++i) {
        const TSummary& s = report.Points[i].Summaries[index];
        low = std::min({low, s.Mean, s.MeanInterval ? s.MeanInterval->Lower : s.Mean});
        high = std::max({high, s.Mean, s.MeanInterval ? s.MeanInterval->Upper : s.Mean});
        for (const auto& [value, style] : kinds)
            if (const std::optional<double> v = value(report.Points[i].Theory, q)) {
                low = std::min(low, *v);
                high = std::max(high, *v);
            }
    }
    if (!(high > low)) {
        const double room = low == 0 ? 1 : std::abs(low) * 0.1;
        low -= room;
        high += room;
    }
    const double yStep = TickStep((high - low) * 1.1, SmallChartTicks, false);
    // Every quantity is a count, time or share: its axis stops at 0.
    const double yLow = std::max(0.0, std::floor((low - (high - low) * 0.05) / yStep) * yStep);
    const double yHigh = std::ceil((high + (high - low) * 0.05) / yStep) * yStep;

    std::unique_ptr<QChart> chart = MakeChart(QString::fromUtf8(Info(q).ChartTitle));
    QAbstractAxis* x = nullptr;
    const auto [first, last] = std::minmax_element(layout.X.begin(), layout.X.end());
    if (layout.Numeric) {
        const double span = *last - *first;
        const double step = TickStep(span > 0 ? span : std::max(1.0, std::abs(*first)), SmallChartTicks,
                                     TakesWholeValues(plan.Parameters, plan.SweepOption));
        // A quarter step beyond the ends, so that the end points' marks show whole.
        x = &AddAxis(*chart, MakeAxis(OptionName(plan), *first - step / 4, *last + step / 4, step), Qt::AlignBottom);
    } else {
        auto axis = std::make_unique<QCategoryAxis>();
        axis->setTitleText(OptionName(plan));
        QFont font = axis->labelsFont();
        font.setPointSizeF(7);
        axis->setLabelsFont(font);
        font.setPointSizeF(8);
        axis->setTitleFont(font);
        axis->setStartValue(-0.5);
        for (std::size_t i = 0; i < report.Points.size(); ++i)
            axis->append(QString::fromStdString(report.Points[i].Value), static_cast<double>(i) + 0.5);
        axis->setRange(-0.5, static_cast<double>(report.Points.size()) - 0.5);
        x = axis.get();
        chart->addAxis(axis.release(), Qt::AlignBottom);
    }
    QValueAxis& y = AddAxis(*chart, MakeAxis(UnitOf(q), yLow, yHigh, yStep), Qt::AlignLeft);

    const bool intervals = std::all_of(report.Points.begin(), report.Points.end(), [index](const TPointReport& p) {
        return p.Summaries[index].MeanInterval.has_value();
    });
    if (layout.Numeric) {
        if (intervals) {
            auto upper = std::make_unique<QLineSeries>();
            auto lower = std::make_unique<QLineSeries>();
            for (const std::size_t i : order) {
                upper->append(layout.X[i], report.Points[i].Summaries[index].MeanInterval->Upper);
                lower->append(layout.X[i], report.Points[i].Summaries[index].MeanInterval->Lower);
            }
            auto band = std::make_unique<QAreaSeries>(upper.get(), lower.get());
            band->setName(IntervalName);
            upper.release()->setParent(band.get());
            lower.release()->setParent(band.get());
            band->setBrush(IntervalColor);
            band->setPen(Pen(IntervalColor, 1));
            AddSeries(*chart, std::move(band), *x, y);
        }
        // Each theory as curves, broken where it has no figure.
        for (const auto& [value, style] : kinds) {
            std::unique_ptr<QLineSeries> piece;
            const auto finish = [&] {
                // A figure with none beside it would be a line of no length.
                if (piece && piece->count() == 1) {
                    piece->setPointsVisible(true);
                    piece->setMarkerSize(5);
                }
                if (piece && piece->count() > 0)
                    AddSeries(*chart, std::move(piece), *x, y);
                piece.reset();
            };
            for (const TCurvePoint& c : layout.Curve) {
                const std::optional<double> v = value(c.Theory, q);
                if (!v) {
                    finish();
                    continue;
                }
                if (!piece) {
                    piece = std::make_unique<QLineSeries>();
                    piece->setName(style->Name);
                    piece->setPen(Pen(*style));
                }
                piece->append(c.X, *v);
            }
            finish();
        }
        auto mean = std::make_unique<QLineSeries>();
        mean->setName(MeanCurveStyle.Name);
        for (const std::size_t i : order)
            mean->append(layout.X[i], report.Points[i].Summaries[index].Mean);
        mean->setPen(Pen(MeanCurveStyle));
        mean->setPointsVisible(true);
        mean->setMarkerSize(4);
        AddSeries(*chart, std::move(mean), *x, y);
    } else {
        for (std::size_t i = 0; i < report.Points.size(); ++i) {
            const double at = layout.X[i];
            if (const auto& interval = report.Points[i].Summaries[index].MeanInterval) {
                // Flat ends: the bar stops at the interval's ends.
                QPen bar = Pen(IntervalColor, 10);
                bar.setCapStyle(Qt::FlatCap);
                AddSeries(*chart, Segment({at, interval->Lower}, {at, interval->Upper}, bar, IntervalName), *x, y);
            }
            for (const auto& [value, style] : kinds)
                if (const std::optional<double> v = value(report.Points[i].Theory, q))
                    AddSeries(*chart,
                              Segment({at - MarkHalfWidth, *v}, {at + MarkHalfWidth, *v}, Pen(*style), style->Name),
                              *x, y);
        }
        auto mean = std::make_unique<QScatterSeries>();
        mean->setName(MeanCurveStyle.Name);
        for (std::size_t i = 0; i < report.Points.size(); ++i)
            mean->append(layout.X[i], report.Points[i].Summaries[index].Mean);
        mean->setColor(MeanCurveStyle.Color);
        mean->setBorderColor(MeanCurveStyle.Color);
        mean->setMarkerSize(6);
        AddSeries(*chart, std::move(mean), *x, y);
    }
    // The marks share one key, beside the picture's notes.
    chart->legend()->hide();
    return chart;
}

QString Heading(const TReport& report, const QString& station)
{
    const TExperimentPlan& plan = report.Result.Plan;
    const TModelParameters& p = plan.Parameters;
    const std::vector<std::string>& values = plan.SweepValues;
    QString listed;
    if (values.size() <= ListedValues) {
        for (const std::string& v : values)
            listed += (listed.isEmpty() ? "" : ", ") + QString::fromStdString(v);
    } else {
        listed = QStringLiteral("%1 … %2 (%3 points)")
                     .arg(QString::fromStdString(values.front()), QString::fromStdString(values.back()))
                     .arg(values.size());
    }
    const QString model = station.isEmpty()
                              ? QStringLiteral("%1, %2").arg(QString::fromStdString(KendallNotation(p)), ModelFigures(p))
                              : station;
    return QStringLiteral("%1 at %2: %3 runs each with seed %4; first point %5")
        .arg(OptionName(plan), listed)
        .arg(plan.Runs)
        .arg(plan.Seed)
        .arg(model);
}

QString Key(const TReport& report, const TSweepLayout& layout, bool network)
{
    const auto name = [](const TMarkStyle& style) {
        return QStringLiteral("<span style='color:%1'>%2</span>&nbsp;%3")
            .arg(style.Color.name(), style.Sample, style.Name);
    };
    std::set<std::string> methods;
    for (const TCurvePoint& c : layout.Curve)
        if (!c.Theory.ApproximationMethod.empty())
            methods.insert(c.Theory.ApproximationMethod);
    // Named only where some value has one, with the formulas used.
    QString approximation;
    for (const std::string& method : methods)
        approximation += (method == *methods.begin() ? "<br>" + name(ApproximationStyle) + " (" : ", ") +
                         QString::fromStdString(method) + (method == *methods.rbegin() ? "'s formula)" : "");
    // A network's theory is of the steady state alone.
    const QString theory = network ? name(SteadyStateStyle) + approximation
                                   : name(SteadyStateStyle) + "&nbsp;&nbsp; " + name(FiniteHorizonStyle) + approximation;
    QString html = QStringLiteral("<p>%1&nbsp;&nbsp; <span style='background-color:%2'>&nbsp;&nbsp;&nbsp;</span>"
                                  "&nbsp;%3% CI of the mean<br>%4</p>")
                       .arg(name(MeanCurveStyle), OnWhite(IntervalColor).name(), Figure(report.Confidence * 100),
                            theory);
    if (network)
        html += layout.Numeric
                    ? QStringLiteral("<p>Theory is the network's at each point (Jackson's or mean value "
                                     "analysis's exact figures, else an approximation), joined from point to "
                                     "point; a curve stops where theory has no figure, and a figure alone is a "
                                     "dot.</p>")
                    : QStringLiteral("<p>Theory is the network's, marked at each point where it has a figure.</p>");
    else
        html += layout.Numeric
                    ? QStringLiteral("<p>Theory is drawn through %1 values from the first point to the last; a "
                                     "curve stops where theory has no figure (a load of 1 or more, laws it does "
                                     "not cover, or finite-horizon work beyond its bound), and a figure alone is "
                                     "a dot.</p>")
                          .arg(layout.Curve.size())
                    : QStringLiteral("<p>Theory is marked at each point, where it has a figure.</p>");
    html += network ? QStringLiteral("<p>Steady state: the network in equilibrium; approximation: not exact "
                                     "theory. Every point runs the same random numbers.</p>")
                    : QStringLiteral("<p>Finite horizon: the exact expectation over the measured window from an "
                                     "empty start; steady state: the model in equilibrium; approximation: not "
                                     "exact theory. Every point runs the same random numbers.</p>");
    return html;
}

} // namespace

std::unique_ptr<QWidget> MakeSweepView(const TReport& report, const TSweepCurve& curve, const QString& station)
{
    const TSweepLayout layout = Layout(report, curve);
    const QString heading = Heading(report, station);
    std::unique_ptr<QWidget> view = PictureWindow(heading);
    auto grid = std::make_unique<QGridLayout>();
    SetPictureSpacing(*grid);
    grid->addWidget(HeadingLabel(heading).release(), 0, 0, 1, 3);

    const std::size_t shown = ShownQuantities(report);
    for (std::size_t q = 0; q < shown; ++q) {
        auto chartView =
            std::make_unique<QChartView>(QuantityChart(report, layout, static_cast<TQuantity>(q)).release());
        chartView->setRenderHint(QPainter::Antialiasing);
        grid->addWidget(chartView.release(), 1 + static_cast<int>(q / 3), static_cast<int>(q % 3));
    }
    PlaceKey(*grid, KeyLabel(Key(report, layout, !station.isEmpty())), shown);
    view->setLayout(grid.release());
    return view;
}

} // namespace mm1sim
