/*
 * Builds a window showing a queueing network as a graph, with stations, arrival sources and a
 * shared exit as boxes and routes as arrows. The report and the route flows are first turned into
 * text lines, colours and measured sizes, which dot lays out twice, left to right and top to
 * bottom. The canvas keeps both layouts and on each paint picks the one that fits its present size
 * at the larger scale. Boxes and labels are measured with the same fonts that later draw them, so
 * a change of font has to reach both.
 */
#include "chart/network_view.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "chart/chart_style.hpp"
#include "chart/graph_layout.hpp"
#include "sim/law_sampler.hpp"

namespace mm1sim {

namespace {

// A share of clients below this is rounding in the routing row, not a route.
constexpr double NoShare = 1e-12;
// Room around the drawing and between a box's text and its edge.
constexpr double Margin = 12;
constexpr double Padding = 6;
// How far the drawing may be enlarged to fill its window.
constexpr double MostScale = 1.3;
// The utilisation scale's size.
constexpr double ScaleWidth = 150;
constexpr double ScaleHeight = 10;

// The utilisation's colour: pale at 0 through yellow to red at 1 and above,
// light enough at every point for black text.
QColor UtilisationColor(double u)
{
    // The stops must ascend from 0 to 1, since the search takes the first one at or above the
    // value.
    struct TStop {
        double At;
        QColor Color;
    };
    static const TStop stops[] = {{0, QColor(240, 248, 236)}, {0.5, QColor(253, 224, 130)}, {1, QColor(240, 110, 90)}};
    u = std::clamp(u, 0.0, 1.0);
    for (std::size_t k = 1; k < std::size(stops); ++k)
        if (u <= stops[k].At) {
            // The position between the two stops, from 0 to 1. A utilisation of 0.75 lies between
            // 0.5 and 1, so t is 0.5 and each colour channel is the mean of the two.
            const double t = (u - stops[k - 1].At) / (stops[k].At - stops[k - 1].At);
            const QColor &a = stops[k - 1].Color, &b = stops[k].Color;
            return QColor::fromRgbF(static_cast<float>(a.redF() + t * (b.redF() - a.redF())),
                                    static_cast<float>(a.greenF() + t * (b.greenF() - a.greenF())),
                                    static_cast<float>(a.blueF() + t * (b.blueF() - a.blueF())));
        }
    return stops[std::size(stops) - 1].Color;
}

// The kind decides more than the meaning: only stations get a bold first line, a thicker outline
// and nearly square corners.
enum class TNodeKind { Station, Source, Exit };

// One box of the drawing, its first line in bold.
struct TNodeDrawing {
    TNodeKind Kind;
    QStringList Lines;
    QColor Fill;
    bool Dashed = false;
    // The whole box, padding included, in the units the layout works in.
    QSizeF Size;
};

// The ends are indices into the drawing's nodes. A label size of 0 by 0 tells the layout to
// reserve no room.
struct TEdgeDrawing {
    std::size_t From, To;
    QStringList Lines;
    QSizeF LabelSize;
};

// Both layouts come from the same nodes and edges, so one index serves the drawing and either
// layout.
struct TDrawing {
    std::vector<TNodeDrawing> Nodes;
    std::vector<TEdgeDrawing> Edges;
    // Ranks left to right, and top to bottom: the picture takes the one that
    // its window's shape lets it draw larger.
    TGraphLayout Across, Down;
    // Set when some station has a finite number of servers, and so a fill that needs the colour
    // scale to explain it.
    bool Coloured = false;
};

QFont BoxFont(bool bold)
{
    QFont font;
    font.setPointSizeF(8);
    font.setBold(bold);
    return font;
}

QFont LabelFont()
{
    QFont font;
    font.setPointSizeF(7);
    return font;
}

// The widest line by the sum of the line heights; no lines give 0 by 0. The first line is measured
// in bold when it will be drawn so, as bold text is usually wider.
QSizeF TextSize(const QStringList& lines, bool boldFirst, const QFont& plain)
{
    double width = 0, height = 0;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QFontMetricsF metrics(k == 0 && boldFirst ? BoxFont(true) : plain);
        width = std::max(width, metrics.horizontalAdvance(lines[k]));
        height += metrics.height();
    }
    return {width, height};
}

QString ServersText(const TStation& s)
{
    // Three servers with a capacity of 10 read "3 servers, capacity 10".
    QString text = s.Delay() ? QStringLiteral("infinite servers")
                             : QStringLiteral("%1 server%2").arg(s.Servers).arg(s.Servers == 1 ? "" : "s");
    if (s.Capacity)
        text += QStringLiteral(", capacity %1").arg(*s.Capacity);
    return text;
}

// The station's figures: servers, utilisation, the wait in line and theory's.
QStringList StationLines(const TReport& report, std::size_t i)
{
    const TStation& s = report.Result.Plan.Network->Stations[i];
    const TPointReport& point = report.Stations[i];
    // Summaries are indexed by the quantity's enumerator, hence the casts.
    const TSummary& utilisation = point.Summaries[static_cast<std::size_t>(TQuantity::Utilisation)];
    const TSummary& wait = point.Summaries[static_cast<std::size_t>(TQuantity::AverageWait)];
    const TSummary& lost = point.Summaries[static_cast<std::size_t>(TQuantity::Lost)];
    QStringList lines{QString::fromStdString(s.Name), ServersText(s)};
    // For a station with infinite servers the same summary is worded as a number of busy servers,
    // not as a share.
    lines << (s.Delay() ? QStringLiteral("busy servers %1").arg(Figure(utilisation.Mean))
                        : QStringLiteral("utilisation %1").arg(Figure(utilisation.Mean)));
    QString measured = QStringLiteral("W_q %1").arg(Figure(wait.Mean));
    // Half the interval's width, shown only when there is an interval: 1.8 to 2.2 gives ± 0.2.
    if (wait.MeanInterval)
        measured += QStringLiteral(" ± %1").arg(Figure((wait.MeanInterval->Upper - wait.MeanInterval->Lower) / 2));
    lines << measured;
    // An exact value wins over an approximation, and each names its method. The exact branch
    // dereferences the network's theory, so a station may have a steady-state value only when that
    // is set.
    if (const std::optional<double> exact = SteadyStateValue(point.Theory, TQuantity::AverageWait))
        lines << QStringLiteral("%1: %2, exact")
                     .arg(QString::fromStdString(report.NetworkTheory->Exact.Method), Figure(*exact));
    else if (const std::optional<double> approximation = ApproximationValue(point.Theory, TQuantity::AverageWait))
        lines << QStringLiteral("%1: %2, approximation")
                     .arg(QString::fromStdString(point.Theory.ApproximationMethod), Figure(*approximation));
    else
        lines << QStringLiteral("theory: none");
    if (lost.Mean > 0)
        lines << QStringLiteral("lost %1 a run").arg(Figure(lost.Mean));
    return lines;
}

// Stations are added first and so take node indices 0 to stations - 1, the same as in the routing
// matrix. Sources follow, then the exit. Adding any other node before the stations would send the
// routes to the wrong boxes.
TDrawing Drawing(const TReport& report, const TRouteFlows& flows)
{
    const TNetworkModel& n = *report.Result.Plan.Network;
    const std::size_t stations = n.Stations.size();
    TDrawing d;
    // Returns the new node's index for use as an edge's end. The text is measured with a bold
    // first line just for stations, matching how the boxes are drawn.
    const auto addNode = [&d](TNodeKind kind, QStringList lines, QColor fill, bool dashed) {
        const QSizeF text = TextSize(lines, kind == TNodeKind::Station, BoxFont(false));
        d.Nodes.push_back({kind, std::move(lines), fill, dashed,
                           QSizeF(text.width() + 2 * Padding, text.height() + 2 * Padding)});
        return d.Nodes.size() - 1;
    };
    const auto addEdge = [&d](std::size_t from, std::size_t to, QStringList lines) {
        // The extra 6 leaves 3 on every side of the text. An edge without lines must stay at
        // exactly 0 by 0, or the layout would make room for an empty label.
        const QSizeF size = lines.isEmpty() ? QSizeF(0, 0) : TextSize(lines, false, LabelFont()) + QSizeF(6, 6);
        d.Edges.push_back({from, to, std::move(lines), size});
    };
    for (std::size_t i = 0; i < stations; ++i) {
        const TStation& s = n.Stations[i];
        const double u = report.Stations[i].Summaries[static_cast<std::size_t>(TQuantity::Utilisation)].Mean;
        // Stations with infinite servers are white and dashed: their figure is a number of busy
        // servers, which has no place on a scale from 0 to 1.
        addNode(TNodeKind::Station, StationLines(report, i), s.Delay() ? QColor(Qt::white) : UtilisationColor(u),
                s.Delay());
        d.Coloured = d.Coloured || !s.Delay();
    }
    const auto route = [&flows](double p, std::size_t from, std::size_t to) {
        return QStringList{QStringLiteral("p = %1").arg(Figure(p)),
                           QStringLiteral("flow %1").arg(Figure(flows.Flow(from, to)))};
    };
    for (std::size_t i = 0; i < stations; ++i)
        for (std::size_t j = 0; j < stations; ++j)
            if (n.Routing[i][j] > 0)
                addEdge(i, j, route(n.Routing[i][j], i, j));
    for (const TSource& source : n.Sources) {
        // The rate is the inverse of the mean gap: a mean of 0.5 gives a rate of 2.
        QStringList lines{QStringLiteral("arrivals"), QStringLiteral("rate %1").arg(Figure(1 / source.MeanInterarrival))};
        // Exponential gaps go unmentioned; any other law is named in the box.
        if (source.Interarrival.Kind != TLawKind::Exponential)
            lines << QString::fromStdString(LawText(source.Interarrival)) + " gaps";
        addEdge(addNode(TNodeKind::Source, lines, QColor(235, 240, 250), false), source.Station, {});
    }
    std::optional<std::size_t> exit;
    for (std::size_t i = 0; i < stations; ++i) {
        double routed = 0;
        // What the row leaves short of 1 is the share that goes out of the network: routes of 0.7
        // and 0.2 leave 0.1.
        for (double p : n.Routing[i])
            routed += p;
        // The tolerance absorbs rounding in the sum. Ten routes of 0.1 add up to slightly less
        // than 1, which must not draw an arrow to the exit. A closed network has no exit at all.
        if (n.Closed() || 1 - routed <= NoShare)
            continue;
        // The exit is made when the first station needs it and shared by the later ones, so a
        // network that nobody leaves has no such box.
        if (!exit) {
            const TSummary& left = report.NetworkSummaries[static_cast<std::size_t>(TNetworkQuantity::Throughput)];
            exit = addNode(TNodeKind::Exit, {QStringLiteral("leave"), QStringLiteral("throughput %1").arg(Figure(left.Mean))},
                           QColor(235, 240, 250), false);
        }
        // The flow is asked for at index `stations`, one past the last station, while the arrow
        // goes to the exit's node index, which differs once there are sources. With 2 stations and
        // 1 source the flow index is 2 and the exit is node 3.
        addEdge(i, *exit, route(1 - routed, i, stations));
    }
    TGraphBoxes boxes;
    for (const TNodeDrawing& node : d.Nodes)
        boxes.Nodes.push_back({node.Size.width(), node.Size.height()});
    for (const TEdgeDrawing& edge : d.Edges)
        boxes.Edges.push_back({edge.From, edge.To, edge.LabelSize.width(), edge.LabelSize.height()});
    // Both directions are laid out once here, so that repainting or resizing never runs Graphviz.
    // An EGraphLayout from either call passes to the caller of MakeNetworkView.
    d.Across = LayOutGraph(boxes);
    boxes.LeftToRight = false;
    d.Down = LayOutGraph(boxes);
    return d;
}

// Centres the block of lines on the given point, stepping down by each line's own height. It sets
// the font but draws in the painter's current pen, which the caller must have chosen.
void DrawLines(QPainter& painter, const QStringList& lines, QPointF centre, bool boldFirst, const QFont& plain)
{
    const QSizeF size = TextSize(lines, boldFirst, plain);
    double y = centre.y() - size.height() / 2;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QFont font = k == 0 && boldFirst ? BoxFont(true) : plain;
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        const QRectF line(centre.x() - size.width() / 2, y, size.width(), metrics.height());
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, lines[k]);
        y += metrics.height();
    }
}

QPointF At(const TLayoutPoint& p) { return {p.X, p.Y}; }

// Draws the laid-out network scaled to fit, and the utilisation's scale.
class TNetworkCanvas : public QWidget {
public:
    explicit TNetworkCanvas(TDrawing drawing) : Drawing(std::move(drawing))
    {
        // At this size 176 by 96 is left inside the margins, before the scale takes its part.
        setMinimumSize(200, 120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Room for the bar, the figures under it and one more line's height as a gap; nothing is
        // held back when no scale is drawn.
        const double scaleRoom = Drawing.Coloured ? ScaleHeight + 2 * QFontMetricsF(LabelFont()).height() : 0;
        const QSizeF room(width() - 2 * Margin, height() - 2 * Margin - scaleRoom);
        // The largest scale at which the layout fits both ways, capped at MostScale. A room of 800
        // by 400 and a layout of 400 by 500 give the least of 2, 0.8 and 1.3, so 0.8. The floor of
        // 1 avoids dividing by zero for an empty layout.
        const auto scaleOf = [&room](const TGraphLayout& layout) {
            return std::min({room.width() / std::max(1.0, layout.Width), room.height() / std::max(1.0, layout.Height),
                             MostScale});
        };
        const TGraphLayout& layout = scaleOf(Drawing.Across) >= scaleOf(Drawing.Down) ? Drawing.Across : Drawing.Down;
        const double scale = scaleOf(layout);
        // The shift centres the picture and is set before scaling, so it stays in widget units.
        // The state is restored before the colour scale, which is placed by the widget's own
        // corner and must not be enlarged.
        painter.save();
        painter.translate(Margin + (room.width() - scale * layout.Width) / 2,
                          Margin + (room.height() - scale * layout.Height) / 2);
        painter.scale(scale, scale);
        // Edges go first so that the boxes cover any line that runs beneath them.
        DrawEdges(painter, layout);
        DrawNodes(painter, layout);
        painter.restore();
        if (Drawing.Coloured)
            DrawScale(painter);
    }

private:
    void DrawEdges(QPainter& painter, const TGraphLayout& layout) const
    {
        const QColor ink(60, 60, 60);
        for (std::size_t k = 0; k < Drawing.Edges.size(); ++k) {
            const std::vector<TLayoutPoint>& points = layout.Edges[k];
            QPainterPath path(At(points.front()));
            // A path holds its start and three points per piece, so 7 points give curves starting
            // at indices 1 and 4. The bound keeps an incomplete triple from being read.
            for (std::size_t p = 1; p + 2 < points.size(); p += 3)
                path.cubicTo(At(points[p]), At(points[p + 1]), At(points[p + 2]));
            // Set anew for each edge, because the arrowhead and the label of the one before leave
            // another pen and brush behind.
            painter.setPen(QPen(ink, 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
            // The arrowhead, from the path's end to the tip.
            const QPointF base = At(points.back()), tip = At(layout.Tips[k]);
            const QPointF along = tip - base;
            // At right angles to the arrow and 1/2.5 of its length, taken to both sides: an
            // arrowhead 10 long is 8 wide at its base.
            const QPointF across(-along.y() / 2.5, along.x() / 2.5);
            painter.setBrush(ink);
            painter.drawPolygon(QPolygonF{tip, base + across, base - across});
            if (const std::optional<TLayoutPoint>& label = layout.Labels[k]) {
                const QSizeF size = Drawing.Edges[k].LabelSize;
                const QRectF box(At(*label) - QPointF(size.width() / 2, size.height() / 2), size);
                painter.setPen(Qt::NoPen);
                // Nearly opaque white keeps the text readable where a line passes behind it.
                painter.setBrush(QColor(255, 255, 255, 220));
                painter.drawRect(box);
                painter.setPen(Qt::black);
                DrawLines(painter, Drawing.Edges[k].Lines, At(*label), false, LabelFont());
            }
        }
    }

    void DrawNodes(QPainter& painter, const TGraphLayout& layout) const
    {
        for (std::size_t i = 0; i < Drawing.Nodes.size(); ++i) {
            const TNodeDrawing& node = Drawing.Nodes[i];
            const QPointF centre = At(layout.Nodes[i]);
            const QRectF box(centre - QPointF(node.Size.width() / 2, node.Size.height() / 2), node.Size);
            painter.setPen(QPen(QColor(60, 60, 60), node.Kind == TNodeKind::Station ? 1.4 : 1,
                                node.Dashed ? Qt::DashLine : Qt::SolidLine));
            painter.setBrush(node.Fill);
            // A radius of half the height rounds the ends of sources and the exit fully, setting
            // them apart from the stations.
            const double round = node.Kind == TNodeKind::Station ? 3 : node.Size.height() / 2;
            painter.drawRoundedRect(box, round, round);
            painter.setPen(Qt::black);
            DrawLines(painter, node.Lines, centre, node.Kind == TNodeKind::Station, BoxFont(false));
        }
    }

    // The colours of utilisation 0 to 1, at the bottom right.
    void DrawScale(QPainter& painter) const
    {
        const QFontMetricsF metrics(LabelFont());
        // Raised by one line's height to leave space for the figures beneath.
        const QRectF bar(width() - Margin - ScaleWidth, height() - Margin - ScaleHeight - metrics.height(), ScaleWidth,
                         ScaleHeight);
        QLinearGradient gradient(bar.topLeft(), bar.topRight());
        // Nine stops taken from UtilisationColor, so the bar follows the same colours as the
        // boxes. Steps of 0.125 are exact in binary, so the loop meets 0.5 and 1 precisely and
        // never passes a position above 1.
        for (double u = 0; u <= 1.0001; u += 0.125)
            gradient.setColorAt(u, UtilisationColor(u));
        painter.setPen(QPen(QColor(60, 60, 60), 1));
        painter.setBrush(gradient);
        painter.drawRect(bar);
        painter.setFont(LabelFont());
        painter.setPen(Qt::black);
        const double below = bar.bottom() + metrics.height();
        // Each figure is centred in a box 40 wide around its place on the bar: 0.5 is centred 75
        // from the left end.
        for (double u : {0.0, 0.5, 1.0})
            painter.drawText(QRectF(bar.left() + u * ScaleWidth - 20, bar.bottom(), 40, metrics.height()),
                             Qt::AlignCenter, Figure(u));
        // This comes to one line's height above the bar's bottom, putting the word beside the bar
        // and ending 6 short of it.
        painter.drawText(QRectF(bar.left() - 200, below - 2 * metrics.height(), 200 - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("utilisation"));
    }

    TDrawing Drawing;
};

QString Heading(const TReport& report, const QString& model)
{
    return NetworkRunsHeading(report.Result.Plan, model, {});
}

QString Note(const TReport& report)
{
    // The marker is followed by a literal percent sign, so a confidence of 0.95 reads "95%".
    QString note = QStringLiteral(
                       "Boxes: each station's servers, its utilisation (busy servers over servers; for infinite "
                       "servers, dashed, the mean number busy), and W_q, the mean wait in line per visit over the "
                       "runs ± the half-width of its %1% confidence interval, beside theory's figure in steady "
                       "state. Arrows: the routing probability p and the flow, clients per unit of model time "
                       "along the route, the mean over the runs.")
                       .arg(Figure(report.Confidence * 100));
    // The reason is given only when there is no approximation to show instead.
    if (report.NetworkTheory && !report.NetworkTheory->Exact.Reason.empty() &&
        report.NetworkTheory->Approximation.Method.empty())
        note += QStringLiteral(" No theory: %1.").arg(QString::fromStdString(report.NetworkTheory->Exact.Reason));
    return note;
}

} // namespace

std::unique_ptr<QWidget> MakeNetworkView(const TReport& report, const TRouteFlows& flows, const QString& model)
{
    const QString heading = Heading(report, model);
    std::unique_ptr<QWidget> view = PictureWindow(heading);
    auto layout = std::make_unique<QVBoxLayout>();
    SetPictureSpacing(*layout);
    layout->addWidget(HeadingLabel(heading).release());
    // The stretch of 1 gives the canvas the spare height, while the heading and the note keep to
    // what they need.
    layout->addWidget(std::make_unique<TNetworkCanvas>(Drawing(report, flows)).release(), 1);
    layout->addWidget(NoteLabel(Note(report)).release());
    // Setting the layout makes the view the parent of the widgets added to it, so from here the
    // returned pointer owns the whole window.
    view->setLayout(layout.release());
    return view;
}

} // namespace mm1sim
