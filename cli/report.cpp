/*
 * Turns the sums of an experiment into a TReport and prints it as plain lines, a table, JSON, TSV
 * or a part. MakeReport does the statistics: it summarizes the first point, then each later one
 * with its paired differences from the first, and adds theory where asked; for a network it does
 * the same for stations, classes and the whole. PrintReport picks the printer by format and by
 * whether the plan has a network. The printers take the report as const and lean on its order: the
 * first point in front, quantities in index order, classes station by station. Missing figures
 * travel as empty optionals, which each format writes its own way.
 */
#include "cli/report.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/transient_report.hpp"
#include "experiment/model_name.hpp"
#include "experiment/part_file.hpp"
#include "experiment/warm_up.hpp"
#include "theory/scheduled_day.hpp"
#include "sim/law_sampler.hpp"

namespace mm1sim {

namespace {

// Finite-horizon theory costs time in proportion to horizon × states; beyond
// this many state-steps (a few seconds) it is left out. A sweep shares it
// among its points, each with at least PointWorkLeast.
constexpr double TheoryWorkLimit = 5e8;
// The floor matters once a sweep has more than 50 points: at 100 points an even share of 5e8 would
// be 5e6, and each point gets 1e7 instead, so a long sweep may spend more than TheoryWorkLimit in
// all.
constexpr double PointWorkLeast = 1e7;

// Not-available is "NA" in TSV, which R and pandas read as missing.
std::string TsvText(const std::optional<double>& v) { return v ? RoundTripText(*v) : "NA"; }

// An absent figure becomes JSON's null rather than a missing key, so a reader finds the same keys
// whether or not the figure could be had.
nlohmann::ordered_json JsonValue(const std::optional<double>& v)
{
    // Both branches are spelled as ordered_json because the conditional operator needs one type,
    // and a double and a nullptr share none.
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

// An interval is a two-element array, lower end first, or null where there is none, such as when
// the runs give no standard error.
nlohmann::ordered_json JsonInterval(const std::optional<TInterval>& i)
{
    if (!i)
        return nullptr;
    return nlohmann::ordered_json::array({i->Lower, i->Upper});
}

// Six significant digits: enough to read, and the exact figures are in JSON.
std::string Short(double v)
{
    // The longest text "%.6g" gives for a finite number has 13 characters, as in -1.23457e+308, so
    // 32 bytes hold it with the closing zero.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

// Absence reads "n/a" in the tables, against "NA" in TSV and null in JSON. This overload lets
// table code pass optional figures without testing them first.
std::string Short(const std::optional<double>& v) { return v ? Short(*v) : "n/a"; }

// The columns `text` takes on a terminal: one per UTF-8 character, so that
// '±' and '≈', two bytes each, take one.
std::size_t DisplayWidth(std::string_view text)
{
    // A byte of the form 10xxxxxx continues a character and is not counted. '±' is the bytes C2
    // B1: C2 masked with C0 gives C0 and counts, B1 gives 80 and does not, so the sign takes one
    // column.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A table cell: `Text` and blanks after it up to `Width` columns. Streamed
// rather than built as a padded string, which GCC 12's overflow check
// misreads in these inlined copies.
struct TPadded {
    // A view, not a copy: the cell's string must outlive the TPadded. PrintColumns keeps to this
    // by making one inside the very expression that streams it.
    std::string_view Text;
    // Counted in terminal columns as DisplayWidth does, not in bytes.
    std::size_t Width;
};

std::ostream& operator<<(std::ostream& out, const TPadded& cell)
{
    out << cell.Text;
    // A text wider than Width is printed whole with no blanks, since the loop then never starts;
    // nothing is cut.
    for (std::size_t n = DisplayWidth(cell.Text); n < cell.Width; ++n)
        out << ' ';
    return out;
}

using TTableRow = std::vector<std::string>;

// Print `rows` (the header first) in columns, each as wide as its widest
// cell and two blanks, or as `least` (by column, where given) if that is
// wider; the last column takes no blanks after it.
void PrintColumns(std::ostream& out, const std::vector<TTableRow>& rows, const std::vector<std::size_t>& least = {})
{
    // Starting from `least` makes it a lower bound: the passes below only raise a width. With a
    // least of 22, "quantity" asks for 8 + 2 = 10 and the column stays at 22, while a cell of 25
    // characters widens it to 27.
    std::vector<std::size_t> widths = least;
    for (const TTableRow& row : rows) {
        // Rows may differ in length, and there may be more columns than `least` names. Taking the
        // larger of the two sizes means a short row never drops widths already found.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(row[c]) + 2);
    }
    for (const TTableRow& row : rows) {
        // Written as c + 1 < size rather than c < size - 1, because the size is unsigned and an
        // empty row would make the subtraction wrap to a huge bound.
        for (std::size_t c = 0; c + 1 < row.size(); ++c)
            out << TPadded{row[c], widths[c]};
        // back() on an empty row is undefined, so such a row prints as a bare line end.
        if (!row.empty())
            out << row.back();
        out << '\n';
    }
}

// Low and High split an interval into two optional figures, so that TSV can write its ends in
// columns of their own and give NA for both when there is no interval.
std::optional<double> Low(const std::optional<TInterval>& i)
{
    return i ? std::optional<double>(i->Lower) : std::nullopt;
}

std::optional<double> High(const std::optional<TInterval>& i)
{
    return i ? std::optional<double>(i->Upper) : std::nullopt;
}

// Half the interval's length, which is the ± figure because the interval is centred on its mean: 4
// to 6 gives " ± 1". The leading blank lets callers append it straight to the mean, and a mean
// without an interval still shows " ± n/a".
std::string HalfWidth(const std::optional<TInterval>& i)
{
    return i ? " ± " + Short((i->Upper - i->Lower) / 2) : " ± n/a";
}

// The blocks of theory as the tables show them, in their column order.
struct TTheoryColumn {
    // Its column in the table of one model.
    const char* Title;
    // Its column in a sweep's table, after each quantity's key.
    const char* Suffix;
    // A pointer to member, so that one table of columns serves any point:
    // `point.Theory.*column.Block` picks the same block out of whichever theory is at hand.
    TTheoryBlock TTheory::*Block;
    // Shown as "≈ value" and named by its method, never as exact theory; it
    // stands only where exact theory is missing, so its own absence needs no
    // reason.
    bool Approximate;
};

// The order here is the order of columns in both tables, for headings and cells alike, since both
// are produced by walking this array. A block added here appears in them without further change,
// but not in TSV or JSON, which name their blocks themselves.
constexpr TTheoryColumn TheoryColumns[] = {
    {"steady state", "_steady_state", &TTheory::SteadyState, false},
    {"finite horizon", "_finite_horizon", &TTheory::FiniteHorizon, false},
    {"approximation", "_approximation", &TTheory::Approximation, true}};

// A figure can be missing at three levels: the block was not computed, the quantity has no theory
// at all, or the block leaves this one figure empty. All three come out as an empty optional.
std::optional<double> BlockValue(const TTheoryBlock& block, TQuantity q)
{
    // A pointer to the figure's member in the theory's figures. It is null for a quantity theory
    // does not treat, and following a null member pointer is undefined, hence the test before its
    // use.
    const auto member = Info(q).Theory;
    if (!block.Figures || member == nullptr)
        return std::nullopt;
    return (*block.Figures).*member;
}

// The "≈" goes only before a figure that exists; a missing approximation reads plain "n/a", like a
// missing exact figure.
std::string TheoryCell(const TTheory& t, const TTheoryColumn& column, TQuantity q)
{
    const std::optional<double> v = BlockValue(t.*column.Block, q);
    return v && column.Approximate ? "≈ " + Short(*v) : Short(v);
}

// A search's target as the table and the warning state it: a share of the
// mean in percent, or a half-width in the quantities' own units.
std::string TargetText(const TPrecisionTarget& target)
{
    // Relative is a fraction, so 0.05 reads "±5%". HalfWidth wins when it is set, and
    // JsonPrecision makes the same choice.
    return target.HalfWidth ? "±" + Short(*target.HalfWidth) : "±" + Short(target.Relative * 100) + "%";
}

// The sweep's option without its dashes, as --sweep names it.
std::string SweepName(const TReport& r) { return r.Result.Plan.SweepOption.substr(2); }

// An empty SweepOption is the mark of no sweep. Ask this before SweepName: substr(2) on an empty
// string throws std::out_of_range.
bool IsSweep(const TReport& r) { return !r.Result.Plan.SweepOption.empty(); }

// A grid sweeps two options. As with IsSweep, ask this before SweepName2, whose substr(2) throws
// when there is no second option.
bool IsGrid(const TReport& r) { return !r.Result.Plan.SweepOption2.empty(); }

// The second swept option without its dashes.
std::string SweepName2(const TReport& r) { return r.Result.Plan.SweepOption2.substr(2); }

// The swept options and a point's values as the table's notes group them:
// "servers" and "2", or "(servers, capacity)" and "(2, 5)" for a grid.
std::string SweepNames(const TReport& r)
{
    return IsGrid(r) ? "(" + SweepName(r) + ", " + SweepName2(r) + ")" : SweepName(r);
}

// The counterpart of SweepNames for values: PointsBy writes the names once, then each point's
// values, so a grid's note reads "(servers, capacity)=(2, 5), (3, 5)".
std::string PointValues(const TReport& r, const TPointReport& point)
{
    return IsGrid(r) ? "(" + point.Value + ", " + point.Value2 + ")" : point.Value;
}

// The leading quantities a sweep's table shows: the family's nine where any
// point is of the family, else the designed five.
std::size_t ShownCount(const TReport& r)
{
    // One point of the family is enough to widen the whole table, since all its rows share one
    // header.
    bool added = false;
    for (const TPointReport& point : r.Points)
        added = added || ShowsAddedQuantities(point.Parameters);
    return added ? FamilyQuantityCount : DesignedQuantityCount;
}

// Whether the lines show quantity `q`: the designed five always, the
// family's where any point is of the family, the abandonments where any
// point has patience, the share served within TAU where any has a service
// level.
bool ShownInLines(const TReport& r, std::size_t q)
{
    // The flags are gathered over all points, not taken from the point being printed, so that
    // every point of a sweep prints the same set of keys.
    bool added = false, patience = false, serviceLevel = false;
    for (const TPointReport& point : r.Points) {
        added = added || ShowsAddedQuantities(point.Parameters);
        patience = patience || point.Parameters.Patience.has_value();
        serviceLevel = serviceLevel || point.Parameters.ServiceLevel.has_value();
    }
    // The tests rely on the order of quantities: the designed ones first, then the family's, then
    // those that depend on patience or a service level. A quantity put elsewhere in the order
    // would be shown by the wrong rule.
    if (q < DesignedQuantityCount)
        return true;
    if (q < FamilyQuantityCount)
        return added;
    return ShowsQuantity(static_cast<TQuantity>(q), patience, serviceLevel);
}

// Two lines per shown quantity, key and value parted by a tab, with figures in RoundTripText so
// that reading them back gives the same doubles. Only means and variances appear here; intervals
// and theory are left to the other formats.
void PrintLines(std::ostream& out, const TReport& r)
{
    for (std::size_t i = 0; i < r.Points.size(); ++i) {
        const TPointReport& point = r.Points[i];
        // A sweep's lines carry their point, "servers=2.served_mean" or
        // "servers=2,capacity=5.served_mean".
        const std::string prefix = IsSweep(r) ? SweepPointName(r.Result.Plan, i) + '.' : "";
        for (std::size_t q = 0; q < QuantityCount; ++q) {
            if (!ShownInLines(r, q))
                continue;
            out << prefix << Quantities()[q].Key << "_mean\t" << RoundTripText(point.Summaries[q].Mean) << '\n';
            out << prefix << Quantities()[q].Key << "_variance\t" << RoundTripText(point.Summaries[q].Variance)
                << '\n';
        }
    }
}

// "; patience exponential, mean 30; service level 20" for a station with
// patience and a service level, each part after `separator` where set.
std::string ImpatienceText(const std::optional<TLaw>& patience, double meanPatience,
                           const std::optional<double>& serviceLevel, const char* separator)
{
    // The parentheses in the sums below make a std::string first; two C strings, such as the
    // separator and "patience ", cannot be added to each other.
    std::string text;
    if (patience)
        text += separator + ("patience " + LawText(*patience)) + ", mean " + Short(meanPatience);
    if (serviceLevel)
        text += separator + ("service level " + Short(*serviceLevel));
    return text;
}

// The rows of the table's quantities that a station of patience `patience`
// and service level `serviceLevel` leaves out (ShowsQuantity) removed.
void DropUnshownRows(std::vector<TTableRow>& rows, bool patience, bool serviceLevel)
{
    // Counts down so that erasing a row does not shift the ones still to be looked at. Row q + 1
    // belongs to quantity q because the header is row 0, so `rows` must still hold one row per
    // quantity in index order, as QuantityRows makes it; a second call on the same rows would take
    // out the wrong ones.
    for (std::size_t q = QuantityCount; q-- > 0;)
        if (!ShowsQuantity(static_cast<TQuantity>(q), patience, serviceLevel))
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(q + 1));
}

// Optional parts appear only where set, so a plain model has a short line. The load and service
// rate are marked "per server" with more than one server, since neither is then a figure of the
// whole station.
void PrintModelLine(std::ostream& out, const TModelParameters& p)
{
    out << KendallNotation(p) << " queue: mean interarrival " << Short(p.MeanInterarrival) << " ("
        << LawText(p.Interarrival) << "), mean service " << Short(p.MeanService) << " (" << LawText(p.Service)
        << "), load " << Short(p.Load()) << (p.Servers > 1 ? " per server" : "");
    if (p.Capacity)
        out << ", capacity " << *p.Capacity;
    out << ", horizon " << Short(p.Horizon);
    if (p.WarmUp > 0)
        out << " after a warm-up of " << Short(p.WarmUp);
    // The rates come last, so that the line reads as it always did up to them.
    out << "; arrival rate " << Short(p.ArrivalRate()) << ", service rate " << Short(p.ServiceRate())
        << (p.Servers > 1 ? " per server" : "");
    // Named only where it is not the first come first served of every
    // station before there were others, so that their lines read the same.
    if (p.Discipline != TDiscipline::Fcfs)
        out << "; discipline " << DisciplineName(p.Discipline);
    out << ImpatienceText(p.Patience, p.MeanPatience, p.ServiceLevel, "; ") << '\n';
}

// The runs of the figures; the plan's range where the report names none.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Included(const TReport& r)
{
    // Ranges are inclusive at both ends: a first run of 1 and 100 runs give 1 to 100, hence the
    // minus one.
    const TExperimentPlan& plan = r.Result.Plan;
    if (r.RunsIncluded.empty())
        return {{plan.FirstRun, plan.FirstRun + plan.Runs - 1}};
    return r.RunsIncluded;
}

// "3 met (0.81 to 0.85)": a staffing tried and its interval.
std::string TriedText(const TStaffingTry& t)
{
    // A staffing can be tried and still have no interval; it then reads "n/a" in the parentheses.
    const std::string interval = t.Interval ? Short(t.Interval->Lower) + " to " + Short(t.Interval->Upper) : "n/a";
    return std::to_string(t.Servers) + (t.Met ? " met" : " not met") + " (" + interval + ")";
}

// The servers chosen, one number, or one per piece of a schedule joined by
// commas.
std::string StaffingServers(const TStaffingReport& s)
{
    // An empty Pieces is how a report says that one number was sought for the whole run.
    // PrintStaffingLines and JsonStaffing branch on the same test, so the three agree on which
    // form a staffing has.
    if (s.Pieces.empty())
        return std::to_string(s.Servers);
    std::string servers;
    for (const TStaffedPiece& piece : s.Pieces) {
        if (!servers.empty())
            servers += ',';
        servers += std::to_string(piece.Servers);
    }
    return servers;
}

// A schedule's staffing: each piece's servers and how its search came to
// them.
void PrintPieceStaffing(std::ostream& out, const TStaffingReport& s, double confidence)
{
    // The servers are listed twice on purpose: once here in a single summary line, then once per
    // piece with the staffings tried for it.
    std::string pieces;
    for (const TStaffedPiece& piece : s.Pieces) {
        if (!pieces.empty())
            pieces += ", ";
        pieces += std::to_string(piece.Servers);
        pieces += " until " + Short(piece.Until);
    }
    out << "servers at " << s.Station << " piece by piece of its schedule: " << pieces << "; "
        << (s.Met ? "in each the fewest that meet " : "not every piece meets ") << s.Target.Text << " with the whole "
        << Short(confidence * 100) << "% interval of the mean over its own stretch\n";
    for (const TStaffedPiece& piece : s.Pieces) {
        std::string tried;
        for (const TStaffingTry& t : piece.Tried) {
            if (!tried.empty())
                tried += ", ";
            tried += TriedText(t);
        }
        // When no staffing met the target within a piece, its servers are the nearest found, and
        // the line names the bound of the search so that the number is not read as enough.
        out << "from " << Short(piece.From) << " to " << Short(piece.Until) << ": " << piece.Servers
            << (piece.Met ? "" : ", the nearest; none up to " + std::to_string(s.MostServers) + " meets it")
            << "; tried " << tried << '\n';
    }
}

// The staffing chosen and how the search came to it.
void PrintStaffingLines(std::ostream& out, const TStaffingReport& s, double confidence)
{
    // A scheduled staffing has a text of its own, because its target is judged piece by piece over
    // each stretch and not once over the whole mean.
    if (!s.Pieces.empty()) {
        PrintPieceStaffing(out, s, confidence);
        return;
    }
    out << "servers" << (s.Station.empty() ? "" : " at " + s.Station) << ": " << s.Servers;
    if (s.Met)
        out << ", the fewest that meet " << s.Target.Text;
    else
        out << ", the nearest to " << s.Target.Text << "; no staffing tried up to the most, " << s.MostServers
            << ", meets it";
    // Ends the sentence for either outcome above: the rule for meeting the target is the whole
    // interval, not the mean alone.
    out << " with the whole " << Short(confidence * 100) << "% interval of the mean\n";
    std::string tried;
    for (const TStaffingTry& t : s.Tried)
        tried += (tried.empty() ? "" : ", ") + TriedText(t);
    out << "staffings tried: " << tried << '\n';
}

void PrintRunsLine(std::ostream& out, const TReport& r)
{
    // Shared by the single station's and the network's tables. It also carries the outcome of a
    // search for precision and of a staffing, so neither table prints those itself.
    const TExperimentPlan& plan = r.Result.Plan;
    out << plan.Runs << (plan.Runs == 1 ? " run" : " runs") << " (" << RangesText(Included(r))
        << ") of seed " << plan.Seed << "; intervals at " << Short(r.Confidence * 100) << "%\n";
    // The target and the outcome are separate optionals that MakeReport copies as given; the line
    // needs both, one for what was asked and one for what came of it.
    if (r.Precision && r.PrecisionTarget) {
        std::string names;
        for (const std::string& name : JudgedNames(*r.PrecisionTarget, plan))
            names += (names.empty() ? "" : ", ") + name;
        out << "precision " << TargetText(*r.PrecisionTarget)
            << (r.PrecisionTarget->HalfWidth ? " in the units of " : " of ") << names << ": "
            << (r.Precision->Met ? "met" : "not met") << " with " << r.Precision->Runs << " runs (at most "
            << r.PrecisionTarget->MaxRuns << ")\n";
    }
    if (r.Staffing)
        PrintStaffingLines(out, *r.Staffing, r.Confidence);
    // For a network the report's own suggestion stays empty, because MakeReport stores one per
    // station and PrintNetworkPoint prints it there.
    if (r.SuggestedWarmUp)
        out << "suggested warm-up (MSER-5): " << Short(*r.SuggestedWarmUp) << '\n';
}

// Which of the two queue figures is which: the designed one counts the line
// only as a service begins.
constexpr std::string_view QueueCaption =
    "maximum queue length: the most clients left waiting as a service begins; "
    "peak queue length: the most waiting at any instant";
// The same under processor sharing, where the line is the clients beyond the
// servers and nobody leaves it for a service.
constexpr std::string_view SharedQueueCaption =
    "maximum queue length: the most clients beyond the servers left as a service ends; "
    "peak queue length: the most beyond the servers at any instant";

// Runs that start empty have not reached the steady state they are set
// beside.
constexpr std::string_view EmptyStartNote =
    "runs start empty, so their waits and lines sit below the steady state, the more so the shorter the "
    "horizon; --warm-up T leaves the first T of every run out of the figures";

// Title and cells must list the levels in the same order. This walks ReportedPercentiles, and
// PercentilesCell walks an array that Reported fills by the same index.
std::string PercentilesTitle()
{
    std::string title;
    for (const double p : ReportedPercentiles)
        title += (title.empty() ? "" : " · ") + Short(p) + '%';
    return title;
}

// A level without a figure reads "n/a" in its place, so the position in the cell still tells which
// percentile it is.
std::string PercentilesCell(const std::array<std::optional<double>, std::size(ReportedPercentiles)>& values)
{
    std::string cell;
    for (const std::optional<double>& v : values)
        cell += (cell.empty() ? "" : " · ") + Short(v);
    return cell;
}

// The widths the table of one model was designed with: its usual figures
// keep their places, and only a wider cell widens its column.
const std::vector<std::size_t> QuantityTableWidths{22, 28, 14, 14, 16};

// Builds the header and one row for every quantity, shown or not. Callers add a differences column
// if they have one, then drop the unshown rows, and only then print; both steps count on row q + 1
// being quantity q.
std::vector<TTableRow> QuantityRows(const TPointReport& point)
{
    const std::string& method = point.Theory.ApproximationMethod;
    std::vector<TTableRow> rows{{"quantity", "mean ± half-width", "variance"}};
    // The approximation's heading names its method where there is one, which is why the header is
    // built per point.
    for (const TTheoryColumn& column : TheoryColumns)
        rows[0].push_back(column.Title + (column.Approximate && !method.empty() ? " (" + method + ")" : ""));
    // The spread in the quantity's units after everything the table had.
    rows[0].insert(rows[0].end(), {"standard deviation", PercentilesTitle()});
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        const TSummary& s = point.Summaries[q];
        TTableRow row{std::string(Quantities()[q].Title), Short(s.Mean) + HalfWidth(s.MeanInterval),
                      Short(s.Variance)};
        // Same walk as for the header, so each figure falls under its own heading.
        for (const TTheoryColumn& column : TheoryColumns)
            row.push_back(TheoryCell(point.Theory, column, static_cast<TQuantity>(q)));
        row.insert(row.end(), {Short(s.StandardDeviation), PercentilesCell(point.Percentiles[q])});
        rows.push_back(std::move(row));
    }
    return rows;
}

void PrintQuantityTable(std::ostream& out, const TPointReport& point)
{
    // Unlike PrintNetworkPoint, this has no differences to add: an unswept model has no other
    // point to differ from.
    std::vector<TTableRow> rows = QuantityRows(point);
    DropUnshownRows(rows, point.Parameters.Patience.has_value(), point.Parameters.ServiceLevel.has_value());
    PrintColumns(out, rows, QuantityTableWidths);
    out << '\n' << (point.Parameters.Discipline == TDiscipline::Ps ? SharedQueueCaption : QueueCaption) << '\n';
    // Theory that is missing says why, below the table: a whole block, or
    // single figures of a block that has the others.
    for (const TTheoryColumn& column : TheoryColumns) {
        // A block with no reason is skipped, whether it is complete or was never asked for. An
        // approximation is skipped too, since its absence needs no note.
        const TTheoryBlock& block = point.Theory.*column.Block;
        if (column.Approximate || block.Reason.empty())
            continue;
        if (!block.Figures) {
            out << column.Title << " n/a: " << block.Reason << '\n';
            continue;
        }
        // The block exists but may lack single figures. Named here are the quantities that theory
        // has a member for, that the member left empty, and that the table shows; a row dropped
        // from the table is not explained.
        std::string missing;
        for (const TQuantityInfo& q : Quantities())
            if (q.Theory != nullptr && !((*block.Figures).*q.Theory) &&
                ShowsQuantity(q.Id, point.Parameters.Patience.has_value(), point.Parameters.ServiceLevel.has_value()))
                missing += (missing.empty() ? "" : ", ") + std::string(q.Title);
        if (!missing.empty())
            out << column.Title << " n/a for " << missing << ": " << block.Reason << '\n';
    }
    // The note compares the runs with the steady state, so it is printed only when steady-state
    // figures stand in the table and no warm-up was given.
    if (point.Parameters.WarmUp == 0 && point.Theory.SteadyState.Figures)
        out << EmptyStartNote << '\n';
}

// The points of a sweep grouped by `label` of each, in order of first
// appearance, as "servers=1, 2"; points without a label are left out.
template <class Label>
std::vector<std::pair<std::string, std::string>> PointsBy(const TReport& r, Label label)
{
    // A vector searched in turn, not a map, because the groups must come out in order of first
    // appearance. Three points with servers 1, 2 and 3 labelled a, b and a give a with "servers=1,
    // 3" and b with "servers=2".
    std::vector<std::pair<std::string, std::string>> groups;
    for (const TPointReport& point : r.Points) {
        const std::string text = label(point);
        if (text.empty())
            continue;
        auto group = std::find_if(groups.begin(), groups.end(), [&text](const auto& g) { return g.first == text; });
        // insert returns the place of the new group, and `group` must take it: adding to the
        // vector may move its elements and leave the old iterator dangling.
        if (group == groups.end())
            group = groups.insert(groups.end(), {text, SweepNames(r) + '='});
        else
            group->second += ", ";
        group->second += PointValues(r, point);
    }
    return groups;
}

// A sweep's table: a row per point of each quantity's mean ± half-width and
// the theory beside it, then a row per later point of the paired differences
// from the first.
void PrintSweepTable(std::ostream& out, const TReport& r)
{
    // One count for the whole table, means, theory and differences alike, so that every row has as
    // many cells as its header.
    const std::size_t shown = ShownCount(r);
    // The label columns: the swept option, and a grid's second.
    TTableRow quantities{SweepName(r)};
    if (IsGrid(r))
        quantities.push_back(SweepName2(r));
    // A row starts with one label or two, matching the one or two headings above; every row of
    // both tables is begun this way.
    const auto labels = [&r](const TPointReport& point) {
        return IsGrid(r) ? TTableRow{point.Value, point.Value2} : TTableRow{point.Value};
    };
    for (std::size_t q = 0; q < shown; ++q)
        quantities.emplace_back(Quantities()[q].Key);
    // Theory after the means, so that the means keep their columns.
    TTableRow header = quantities;
    // Remembers which quantity and block stand behind each theory heading, in the order the
    // headings are added. The rows then walk this list and need not repeat the nested loops and
    // their test.
    std::vector<std::pair<TQuantity, const TTheoryColumn*>> theory;
    for (std::size_t q = 0; q < shown; ++q)
        if (Quantities()[q].Theory != nullptr)
            for (const TTheoryColumn& column : TheoryColumns) {
                theory.emplace_back(static_cast<TQuantity>(q), &column);
                header.push_back(std::string(Quantities()[q].Key) + column.Suffix);
            }
    std::vector<TTableRow> rows{header};
    for (const TPointReport& point : r.Points) {
        TTableRow row = labels(point);
        for (std::size_t q = 0; q < shown; ++q)
            row.push_back(Short(point.Summaries[q].Mean) + HalfWidth(point.Summaries[q].MeanInterval));
        for (const auto& [q, column] : theory)
            row.push_back(TheoryCell(point.Theory, *column, q));
        rows.push_back(std::move(row));
    }
    PrintColumns(out, rows);

    // The approximations' methods and why theory is missing, as under the
    // table of one model, with the points they concern.
    std::vector<std::string> notes;
    // Points that share a method share one phrase, so the note reads like "approximation by A at
    // servers=2, 3; B at servers=4".
    std::string methods;
    const auto method = [](const TPointReport& p) { return p.Theory.ApproximationMethod; };
    for (const auto& [kind, points] : PointsBy(r, method))
        methods += (methods.empty() ? "approximation by " : "; ") + kind + " at " + points;
    if (!methods.empty())
        notes.push_back(methods);
    for (const TTheoryColumn& column : TheoryColumns) {
        if (column.Approximate)
            continue;
        // A block that has figures gives an empty label, which PointsBy leaves out. Only points
        // lacking the whole block are therefore noted here.
        const auto reason = [&column](const TPointReport& p) {
            const TTheoryBlock& block = p.Theory.*column.Block;
            return block.Figures ? std::string() : block.Reason;
        };
        for (const auto& [why, points] : PointsBy(r, reason))
            notes.push_back(std::string(column.Title) + " n/a at " + points + ": " + why);
    }
    if (!notes.empty())
        out << '\n';
    for (const std::string& note : notes)
        out << note << '\n';

    // With one point there is nothing to differ from, and the heading below would stand over an
    // empty table.
    if (r.Points.size() < 2)
        return;
    out << "\npaired difference from " << SweepPointName(r.Result.Plan, 0)
        << " (run by run on common random numbers)\n";
    // Starts from the headings without theory, because a difference has no theory figure beside
    // it.
    std::vector<TTableRow> differences{quantities};
    // The first point carries no Differences, as MakeReport sets them only on later points, so
    // this table begins with the second.
    for (const TPointReport& point : r.Points)
        if (point.Differences) {
            TTableRow row = labels(point);
            for (std::size_t q = 0; q < shown; ++q) {
                const TPairedDifference& d = (*point.Differences)[q];
                row.push_back(Short(d.Mean) + HalfWidth(d.Interval));
            }
            differences.push_back(std::move(row));
        }
    PrintColumns(out, differences);
}

void PrintTable(std::ostream& out, const TReport& r)
{
    // Without a sweep the report has a single point, and its table spells out each quantity on a
    // row; with one, the quantities become columns and the points rows.
    if (!IsSweep(r)) {
        PrintModelLine(out, r.Points.front().Parameters);
        PrintRunsLine(out, r);
        out << '\n';
        PrintQuantityTable(out, r.Points.front());
        return;
    }
    out << "sweep of " << SweepName(r) << (IsGrid(r) ? " and " + SweepName2(r) : "") << " over " << r.Points.size()
        << " points from the model\n";
    // The model line describes the first point only; the values the others change are in the
    // table's first columns.
    PrintModelLine(out, r.Points.front().Parameters);
    PrintRunsLine(out, r);
    out << '\n';
    PrintSweepTable(out, r);
}

// TSV's columns for one point, and its values. The designed model's columns
// come first, as they always were; the family's, the sweep's, the
// differences and the rates after them.
void TsvPoint(const TReport& r, const TPointReport& point, std::string& header, std::string& row)
{
    // Header and row grow side by side: each helper below appends as many names as values, in the
    // same order. A column added to one string and not the other would shift every later figure
    // under the wrong name.
    const TExperimentPlan& plan = r.Result.Plan;
    const TModelParameters& p = point.Parameters;
    // Nine names and nine values, matched by position. The approximation and the spread are not
    // among them; they have helpers of their own because they stand elsewhere in the row for the
    // older quantities.
    const auto figures = [&](std::size_t q) {
        const TSummary& s = point.Summaries[q];
        const std::string k(Quantities()[q].Key);
        for (const char* column : {"_mean", "_variance", "_standard_error", "_mean_low", "_mean_high",
                                   "_variance_low", "_variance_high", "_steady_state", "_finite_horizon"})
            header += '\t' + k + column;
        const auto id = static_cast<TQuantity>(q);
        for (const std::optional<double>& v :
             {std::optional<double>(s.Mean), std::optional<double>(s.Variance), s.StandardError,
              Low(s.MeanInterval), High(s.MeanInterval), Low(s.VarianceInterval), High(s.VarianceInterval),
              SteadyStateValue(point.Theory, id), FiniteHorizonValue(point.Theory, id)})
            row += '\t' + TsvText(v);
    };
    const auto approximation = [&](std::size_t q) {
        header += '\t' + std::string(Quantities()[q].Key) + "_approximation";
        row += '\t' + TsvText(ApproximationValue(point.Theory, static_cast<TQuantity>(q)));
    };
    const auto paired = [&](std::size_t q) {
        const std::string k(Quantities()[q].Key);
        header += '\t' + k + "_paired_difference\t" + k + "_paired_low\t" + k + "_paired_high";
        // The first point of a sweep has no differences. It writes three NA cells so that its row
        // has as many columns as the others.
        if (point.Differences) {
            const TPairedDifference& d = (*point.Differences)[q];
            row += '\t' + RoundTripText(d.Mean) + '\t' + TsvText(Low(d.Interval)) + '\t' + TsvText(High(d.Interval));
        } else {
            row += "\tNA\tNA\tNA";
        }
    };
    // Assignment, not appending: PrintTsv passes the same two strings for every point, and this is
    // what empties them of the last one.
    header = "mean_interarrival\tmean_service\thorizon\tseed\tfirst_run\truns\tconfidence";
    row = RoundTripText(p.MeanInterarrival) + '\t' + RoundTripText(p.MeanService) + '\t' +
          RoundTripText(p.Horizon) + '\t' + std::to_string(plan.Seed) + '\t' + std::to_string(plan.FirstRun) +
          '\t' + std::to_string(plan.Runs) + '\t' + RoundTripText(r.Confidence);
    // From here on, order is a contract with whoever reads columns by position. Quantities are
    // taken in groups, by PlacedQuantityCount and SettledQuantityCount, so that the later ones
    // stand after the columns of the earlier ones.
    for (std::size_t q = 0; q < PlacedQuantityCount; ++q)
        figures(q);
    header += "\tservers\tcapacity\tinterarrival\tservice\twarm_up";
    row += '\t' + std::to_string(p.Servers) + '\t' + (p.Capacity ? std::to_string(*p.Capacity) : "NA") + '\t' +
           LawText(p.Interarrival) + '\t' + LawText(p.Service) + '\t' + RoundTripText(p.WarmUp);
    for (std::size_t q = 0; q < PlacedQuantityCount; ++q)
        approximation(q);
    header += "\tsuggested_warm_up\tprecision_met";
    // Three outcomes: TRUE or FALSE after a search for precision, NA when none was made.
    row += '\t' + TsvText(r.SuggestedWarmUp) + '\t' + (r.Precision ? (r.Precision->Met ? "TRUE" : "FALSE") : "NA");
    if (IsSweep(r)) {
        header += "\tsweep_option\tsweep_value";
        row += '\t' + SweepName(r) + '\t' + point.Value;
        for (std::size_t q = 0; q < PlacedQuantityCount; ++q)
            paired(q);
    }
    // The peak queue's columns in one block after the settled ones.
    for (std::size_t q = PlacedQuantityCount; q < SettledQuantityCount; ++q) {
        figures(q);
        approximation(q);
        if (IsSweep(r))
            paired(q);
    }
    header += "\tarrival_rate\tservice_rate";
    row += '\t' + RoundTripText(p.ArrivalRate()) + '\t' + RoundTripText(p.ServiceRate());
    // The spread in each quantity's units, after everything above.
    const auto spread = [&](std::size_t q) {
        const std::string k(Quantities()[q].Key);
        header += '\t' + k + "_standard_deviation";
        row += '\t' + TsvText(point.Summaries[q].StandardDeviation);
        // Column names take the level's shortest form, so 50 gives "_p50" and not "_p50.0".
        for (std::size_t i = 0; i < std::size(ReportedPercentiles); ++i) {
            header += '\t' + k + "_p" + RoundTripText(ReportedPercentiles[i]);
            row += '\t' + TsvText(point.Percentiles[q][i]);
        }
    };
    for (std::size_t q = 0; q < SettledQuantityCount; ++q)
        spread(q);
    if (IsGrid(r)) {
        header += "\tsweep_option_2\tsweep_value_2";
        row += '\t' + SweepName2(r) + '\t' + point.Value2;
    }
    // Each quantity added since: all its columns in one block at the end.
    for (std::size_t q = SettledQuantityCount; q < QuantityCount; ++q) {
        // A quantity of this last group brings its whole set at once, so one more at the end of
        // the order leaves the columns up to here where they are.
        figures(q);
        approximation(q);
        if (IsSweep(r))
            paired(q);
        spread(q);
    }
    if (p.Discipline != TDiscipline::Fcfs) {
        header += "\tdiscipline";
        row += '\t' + std::string(DisciplineName(p.Discipline));
    }
}

void PrintTsv(std::ostream& out, const TReport& r)
{
    std::string header, row;
    for (std::size_t i = 0; i < r.Points.size(); ++i) {
        TsvPoint(r, r.Points[i], header, row);
        // The header is printed once, from the first point; the rows of all points follow in
        // order.
        if (i == 0)
            out << header << '\n';
        out << row << '\n';
    }
}

nlohmann::ordered_json JsonParameters(const TModelParameters& p)
{
    using nlohmann::ordered_json;
    // ordered_json keeps keys in the order they are added, so the order written here is the order
    // printed. A capacity of null means none was set.
    ordered_json parameters = {{"mean_interarrival", p.MeanInterarrival},
            {"mean_service", p.MeanService},
            {"horizon", p.Horizon},
            {"load", p.Load()},
            {"servers", p.Servers},
            {"capacity", p.Capacity ? ordered_json(*p.Capacity) : ordered_json(nullptr)},
            {"interarrival", LawText(p.Interarrival)},
            {"service", LawText(p.Service)},
            {"warm_up", p.WarmUp},
            {"model", KendallNotation(p)},
            {"arrival_rate", p.ArrivalRate()},
            {"service_rate", p.ServiceRate()}};
    // Discipline, patience and service level are left out when not in use, unlike the capacity,
    // which is there as null.
    if (p.Discipline != TDiscipline::Fcfs)
        parameters["discipline"] = DisciplineName(p.Discipline);
    if (p.Patience) {
        parameters["patience"] = LawText(*p.Patience);
        parameters["mean_patience"] = p.MeanPatience;
    }
    if (p.ServiceLevel)
        parameters["service_level"] = *p.ServiceLevel;
    return parameters;
}

nlohmann::ordered_json JsonTheory(const TTheory& t)
{
    using nlohmann::ordered_json;
    // The three blocks are told in three ways: steady state as true or false, finite horizon as
    // details of its computation or null, approximation as its method's name or null. The figures
    // themselves are under each quantity.
    ordered_json theory;
    theory["steady_state"] = t.SteadyState.Figures.has_value();
    // Both the figures and the detail are needed; figures that came without the detail give null
    // here, while the quantities still carry them.
    if (t.FiniteHorizon.Figures && t.FiniteHorizonDetail)
        theory["finite_horizon"] = {{"truncated_probability_bound", t.FiniteHorizonDetail->TruncatedMass},
                                    {"states", t.FiniteHorizonDetail->States},
                                    {"steps", t.FiniteHorizonDetail->Steps}};
    else
        theory["finite_horizon"] = nullptr;
    theory["approximation"] = t.Approximation.Figures ? ordered_json(t.ApproximationMethod) : ordered_json(nullptr);
    // Why a block is missing, so that a figure left out is never a mystery.
    const auto reason = [](const TTheoryBlock& b) {
        // A reason is given only for a block with no figures at all. One that has figures but
        // lacks some of them gives null.
        return b.Figures || b.Reason.empty() ? ordered_json(nullptr) : ordered_json(b.Reason);
    };
    theory["not_available"] = {{"steady_state", reason(t.SteadyState)},
                               {"finite_horizon", reason(t.FiniteHorizon)},
                               {"approximation", reason(t.Approximation)}};
    return theory;
}

// {"5": …, "50": …, "95": …}, a level's name as docs/formats.md writes it.
nlohmann::ordered_json JsonPercentiles(const std::array<std::optional<double>, std::size(ReportedPercentiles)>& values)
{
    nlohmann::ordered_json percentiles = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < values.size(); ++i)
        percentiles[RoundTripText(ReportedPercentiles[i])] = JsonValue(values[i]);
    return percentiles;
}

// A quantity's figures, as JSON gives them under its key for a station's and
// the network's quantities alike.
nlohmann::ordered_json JsonFigures(const TSummary& s, const std::optional<double>& steadyState,
                                   const std::optional<double>& finiteHorizon,
                                   const std::optional<double>& approximation,
                                   const std::array<std::optional<double>, std::size(ReportedPercentiles)>& percentiles)
{
    // A braced list whose elements are pairs starting with a string becomes a JSON object. Missing
    // figures are null, so each quantity has the same ten keys in every report.
    return {{"mean", s.Mean},
            {"variance", s.Variance},
            {"standard_error", JsonValue(s.StandardError)},
            {"mean_interval", JsonInterval(s.MeanInterval)},
            {"variance_interval", JsonInterval(s.VarianceInterval)},
            {"steady_state", JsonValue(steadyState)},
            {"finite_horizon", JsonValue(finiteHorizon)},
            {"approximation", JsonValue(approximation)},
            {"standard_deviation", JsonValue(s.StandardDeviation)},
            {"percentiles", JsonPercentiles(percentiles)}};
}

// Every quantity is written, also those the tables and lines leave out for want of patience or a
// service level: a program reading the JSON gets a fixed set of keys.
nlohmann::ordered_json JsonQuantities(const TPointReport& point)
{
    nlohmann::ordered_json quantities;
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        const auto id = static_cast<TQuantity>(q);
        quantities[std::string(Quantities()[q].Key)] =
            JsonFigures(point.Summaries[q], SteadyStateValue(point.Theory, id), FiniteHorizonValue(point.Theory, id),
                        ApproximationValue(point.Theory, id), point.Percentiles[q]);
    }
    return quantities;
}

// A network's outputs: a block per station, with the quantities of a single
// station, then the network's own.

bool IsNetwork(const TReport& r) { return r.Result.Plan.Network.has_value(); }

// The quantities a network shows: the cycle time in closed networks only.
std::vector<std::size_t> ShownNetworkQuantities(const TReport& r)
{
    // Returns indices, not a count, because a quantity left out may stand anywhere in the order.
    // The plan must have a network: Network is followed without a test.
    std::vector<std::size_t> shown;
    for (std::size_t q = 0; q < NetworkQuantityCount; ++q)
        if (!NetworkQuantities()[q].ClosedOnly || r.Result.Plan.Network->Closed())
            shown.push_back(q);
    return shown;
}

// The figure of network quantity `q` in `block`; none where theory has no
// figure for it (the counts and the maximum) or the block has none.
std::optional<double> NetworkTheoryValue(const TNetworkTheoryBlock& block, std::size_t q)
{
    // The block may give figures for stations and none for the network, so the network's own
    // optional is tested first.
    if (!block.Network)
        return std::nullopt;
    const TNetworkFigures& f = *block.Network;
    switch (static_cast<TNetworkQuantity>(q)) {
    case TNetworkQuantity::Throughput:
        return f.Throughput;
    case TNetworkQuantity::TimeInNetwork:
        return f.TimeInNetwork;
    case TNetworkQuantity::NumberInNetwork:
        return f.NumberInNetwork;
    case TNetworkQuantity::CycleTime:
        return f.CycleTime;
    default:
        return std::nullopt;
    }
}

std::optional<double> NetworkSteadyState(const TNetworkPointReport& point, std::size_t q)
{
    // Theory is empty when the report was made without it, as MakeReport does when `theory` is
    // false; figures then read as missing rather than failing.
    return point.Theory ? NetworkTheoryValue(point.Theory->Exact, q) : std::nullopt;
}

std::optional<double> NetworkApproximation(const TNetworkPointReport& point, std::size_t q)
{
    return point.Theory ? NetworkTheoryValue(point.Theory->Approximation, q) : std::nullopt;
}

// Each point's name, "stations.doctor.servers=3", before its lines and
// blocks; none without a sweep.
std::string NetworkPointName(const TReport& r, std::size_t p)
{
    return IsSweep(r) ? SweepPointName(r.Result.Plan, p) : std::string();
}

// The classes of station `i` at `point`: none where the model reports no
// classes. O(1).
std::span<const TPointReport> ClassesAt(const TNetworkPointReport& point, std::size_t i)
{
    // Classes lie in one flat list, all of station 0, then all of station 1, as MakeReport pushes
    // them. With 3 classes, station 2 has the slice from 6 to 8. With no classes reported k is 0
    // and the slice is empty, so callers can loop without a test.
    const std::size_t k = point.Network.ReportsClasses() ? point.Network.Classes.size() : 0;
    return std::span<const TPointReport>(point.Classes).subspan(i * k, k);
}

void PrintNetworkLines(std::ostream& out, const TReport& r)
{
    // Names are built from the outside in: point, station, class, key, parted by dots, as in
    // "servers=3.desk.gold." before the quantity's key. Parts that do not apply are left out.
    const auto line = [&out](const std::string& prefix, std::string_view key, const TSummary& s) {
        out << prefix << key << "_mean\t" << RoundTripText(s.Mean) << '\n';
        out << prefix << key << "_variance\t" << RoundTripText(s.Variance) << '\n';
    };
    for (std::size_t p = 0; p < r.NetworkPoints.size(); ++p) {
        const TNetworkPointReport& point = r.NetworkPoints[p];
        const std::string name = NetworkPointName(r, p);
        const std::string prefix = name.empty() ? name : name + '.';
        for (std::size_t i = 0; i < point.Stations.size(); ++i) {
            // A station's lines leave out what it does not have, as a
            // single station's do.
            const TStation& s = point.Network.Stations[i];
            // What to show is decided per station, not over all points as PrintLines does, and the
            // classes of a station follow the station's own choice.
            const bool impatient = point.Network.Impatient(i);
            for (std::size_t q = 0; q < QuantityCount; ++q)
                if (ShowsQuantity(static_cast<TQuantity>(q), impatient, s.ServiceLevel.has_value()))
                    line(prefix + point.Stations[i].Value + '.', Quantities()[q].Key, point.Stations[i].Summaries[q]);
            for (const TPointReport& c : ClassesAt(point, i))
                for (std::size_t q = 0; q < QuantityCount; ++q)
                    if (ShowsQuantity(static_cast<TQuantity>(q), impatient, s.ServiceLevel.has_value()))
                        line(prefix + point.Stations[i].Value + '.' + c.Value + '.', Quantities()[q].Key,
                             c.Summaries[q]);
        }
        for (const std::size_t q : ShownNetworkQuantities(r))
            line(prefix + "network.", NetworkQuantities()[q].Key, point.Summaries[q]);
    }
}

void PrintNetworkModelLine(std::ostream& out, const TNetworkModel& n)
{
    out << (n.Closed() ? "closed" : "open") << " network of " << n.Stations.size()
        << (n.Stations.size() == 1 ? " station" : " stations");
    // Only a closed network has a fixed number of clients and a place where they start; an open
    // one gets neither phrase.
    if (n.Closed())
        out << " with " << n.Population << (n.Population == 1 ? " client" : " clients") << " starting at "
            << n.Stations[n.Start].Name;
    out << ", horizon " << Short(n.Horizon);
    if (n.WarmUp > 0)
        out << " after a warm-up of " << Short(n.WarmUp);
    out << '\n';
}

// "paired difference from X" and each difference with its interval, as a
// last column of a later point's tables.
void AddDifferenceColumn(std::vector<TTableRow>& rows, const std::string& first,
                         const std::vector<TPairedDifference>& differences)
{
    // Difference i goes to row i + 1, below the header, so `rows` must still hold every quantity
    // the differences cover. That is why this comes before DropUnshownRows.
    rows[0].push_back("paired difference from " + first);
    for (std::size_t i = 0; i < differences.size(); ++i)
        rows[i + 1].push_back(Short(differences[i].Mean) + HalfWidth(differences[i].Interval));
}

// A schedule as the table names it: "8 until 3600, 12 until 7200, 9 from
// then on", or "..., 9 until 28800, every 28800" where it repeats.
std::string ScheduleText(const TSchedule& schedule)
{
    std::string text;
    const std::size_t n = schedule.Ends.size();
    // Ends and Values run in parallel, a piece to an index. The last piece shows its end only when
    // the schedule repeats; without a period it reads "from then on".
    for (std::size_t k = 0; k < n; ++k) {
        text += (k == 0 ? "" : ", ") + Short(schedule.Values[k]);
        text += k + 1 < n || schedule.Period > 0 ? " until " + Short(schedule.Ends[k]) : std::string(" from then on");
    }
    if (schedule.Period > 0)
        text += ", every " + Short(schedule.Period);
    return text;
}

// A schedule in JSON: its pieces, each {"until": END, `key`: VALUE}.
nlohmann::ordered_json JsonSchedule(const TSchedule& schedule, const char* key)
{
    nlohmann::ordered_json pieces = nlohmann::ordered_json::array();
    // Every piece keeps its end here, the last one too, unlike ScheduleText. The period is not
    // included; callers add it beside the pieces.
    for (std::size_t k = 0; k < schedule.Ends.size(); ++k)
        pieces.push_back({{"until", schedule.Ends[k]}, {key, schedule.Values[k]}});
    return pieces;
}

void PrintNetworkPoint(std::ostream& out, const TReport& r, std::size_t p)
{
    const TNetworkPointReport& point = r.NetworkPoints[p];
    const TNetworkModel& n = point.Network;
    // Used only in the heading of a differences column. Without a sweep the name is empty, but
    // then no point has differences and the heading is not made.
    const std::string first = NetworkPointName(r, 0);
    for (std::size_t i = 0; i < point.Stations.size(); ++i) {
        const TStation& s = n.Stations[i];
        // The order of the tests matters: a station with as many servers as clients is named so
        // first, then a schedule is spelled out, and the plain number is used only when neither
        // applies.
        out << "\nstation " << s.Name << ": "
            << (s.Delay()                        ? std::string("as many servers as clients")
                : !s.ServersSchedule.Empty()     ? "servers " + ScheduleText(s.ServersSchedule)
                                                 : std::to_string(s.Servers) + (s.Servers == 1 ? " server" : " servers"))
            << ", mean service " << Short(s.MeanService) << " (" << LawText(s.Service) << ")";
        if (s.Capacity)
            out << ", capacity " << *s.Capacity;
        if (s.Discipline != TDiscipline::Fcfs)
            out << ", discipline " << DisciplineName(s.Discipline);
        out << ImpatienceText(s.Patience, s.MeanPatience, s.ServiceLevel, ", ") << '\n';
        if (const std::optional<double>& warmUp = point.Stations[i].SuggestedWarmUp)
            out << "suggested warm-up (MSER-5): " << Short(*warmUp) << '\n';
        out << '\n';
        // Three steps in a fixed order: all quantities, then the differences column, then the
        // unshown rows dropped. Dropping first would set the differences against the wrong rows.
        std::vector<TTableRow> rows = QuantityRows(point.Stations[i]);
        if (const auto& d = point.Stations[i].Differences)
            AddDifferenceColumn(rows, first, {d->begin(), d->end()});
        DropUnshownRows(rows, n.Impatient(i), s.ServiceLevel.has_value());
        PrintColumns(out, rows, QuantityTableWidths);
        const std::span<const TPointReport> classes = ClassesAt(point, i);
        for (std::size_t c = 0; c < classes.size(); ++c) {
            const TClientClass& k = n.Classes[c];
            out << "\nstation " << s.Name << ", class " << k.Name << ": priority " << k.Priority;
            // A class may have no services of its own, an empty list, or one optional per station.
            // The emptiness test must come first, or the index would run past the end.
            if (!k.Service.empty() && k.Service[i]) {
                const TClassService& own = *k.Service[i];
                out << ", mean service " << Short(own.MeanService) << " (" << LawText(own.Service) << ")";
                // OwnPatience says that the class settles its patience itself. With no law beside
                // it this means that its clients have none, which is printed; without OwnPatience
                // nothing is said here and the station's line holds.
                if (own.OwnPatience)
                    out << (own.Patience ? ImpatienceText(own.Patience, own.MeanPatience, std::nullopt, ", ")
                                         : std::string(", patience none"));
            }
            out << "\n\n";
            std::vector<TTableRow> classRows = QuantityRows(classes[c]);
            if (const auto& d = classes[c].Differences)
                AddDifferenceColumn(classRows, first, {d->begin(), d->end()});
            DropUnshownRows(classRows, n.Impatient(i), s.ServiceLevel.has_value());
            PrintColumns(out, classRows, QuantityTableWidths);
        }
    }
    out << "\nnetwork\n\n";
    const std::string method = point.Theory ? point.Theory->Approximation.Method : "";
    std::vector<TTableRow> rows{{"quantity", "mean ± half-width", "variance", "steady state",
                                 "approximation" + (method.empty() ? "" : " (" + method + ")"), "standard deviation",
                                 PercentilesTitle()}};
    // Filled in the same loop as the rows and in the same order, so the two stay matched although
    // the cycle time may be left out of both.
    std::vector<TPairedDifference> differences;
    for (const std::size_t q : ShownNetworkQuantities(r)) {
        const TSummary& s = point.Summaries[q];
        const std::optional<double> approximation = NetworkApproximation(point, q);
        rows.push_back({std::string(NetworkQuantities()[q].Title), Short(s.Mean) + HalfWidth(s.MeanInterval),
                        Short(s.Variance), Short(NetworkSteadyState(point, q)),
                        approximation ? "≈ " + Short(*approximation) : Short(approximation),
                        Short(s.StandardDeviation), PercentilesCell(point.Percentiles[q])});
        if (point.Differences)
            differences.push_back((*point.Differences)[q]);
    }
    if (point.Differences)
        AddDifferenceColumn(rows, first, differences);
    PrintColumns(out, rows, QuantityTableWidths);
    out << '\n' << QueueCaption << '\n';
    if (point.Theory) {
        const TNetworkTheory& t = *point.Theory;
        // A method is named when the theory was solved, a reason when it was not; if both are set
        // the method wins and the reason is not printed.
        if (!t.Exact.Method.empty())
            out << "steady state by " << t.Exact.Method << '\n';
        else if (!t.Exact.Reason.empty())
            out << "steady state n/a: " << t.Exact.Reason << '\n';
        if (!t.Approximation.Method.empty())
            out << "approximation by " << t.Approximation.Method << ", not exact\n";
        // The same condition as for a single station: the note needs a steady state in the table
        // to compare with and runs without a warm-up.
        if (n.WarmUp == 0 && t.Exact.Network)
            out << EmptyStartNote << '\n';
    }
}

void PrintNetworkTable(std::ostream& out, const TReport& r)
{
    if (IsSweep(r))
        out << "sweep of " << SweepName(r) << (IsGrid(r) ? " and " + SweepName2(r) : "") << " over "
            << r.NetworkPoints.size() << " points from the model file\n";
    PrintNetworkModelLine(out, *r.Result.Plan.Network);
    PrintRunsLine(out, r);
    for (std::size_t p = 0; p < r.NetworkPoints.size(); ++p) {
        // The first point is what the others are compared with, so it alone lacks the remark on
        // paired differences.
        if (IsSweep(r))
            out << "\npoint " << NetworkPointName(r, p)
                << (p == 0 ? "" : " (differences paired run by run on common random numbers)") << '\n';
        PrintNetworkPoint(out, r, p);
    }
}

nlohmann::ordered_json JsonNetworkModel(const TNetworkModel& n)
{
    using nlohmann::ordered_json;
    ordered_json stations = ordered_json::object();
    for (const TStation& s : n.Stations) {
        // The assignment sets the station's whole object, so the optional keys below must be added
        // after it. Infinite servers are the string "infinite", since JSON has no such number.
        stations[s.Name] = {{"servers", s.Delay() ? ordered_json("infinite") : ordered_json(s.Servers)},
                            {"capacity", s.Capacity ? ordered_json(*s.Capacity) : ordered_json(nullptr)},
                            {"service", LawText(s.Service)},
                            {"mean_service", s.MeanService}};
        if (s.Discipline != TDiscipline::Fcfs)
            stations[s.Name]["discipline"] = DisciplineName(s.Discipline);
        if (s.Patience) {
            stations[s.Name]["patience"] = LawText(*s.Patience);
            stations[s.Name]["mean_patience"] = s.MeanPatience;
        }
        if (s.ServiceLevel)
            stations[s.Name]["service_level"] = *s.ServiceLevel;
        // The usual rule is left unnamed; the key is there only when the station departs from it.
        if (s.PriorityRule != TPriorityRule::NonPreemptive)
            stations[s.Name]["priority_rule"] = "preemptive-resume";
        if (!s.ServersSchedule.Empty()) {
            stations[s.Name]["servers_schedule"] = JsonSchedule(s.ServersSchedule, "servers");
            if (s.ServersSchedule.Period > 0)
                stations[s.Name]["period"] = s.ServersSchedule.Period;
        }
    }
    // A model with classes gives its arrivals class by class.
    const auto arrivalsOf = [&n](std::size_t c) {
        // Begins as an empty object rather than the default null, so that a class without arrivals
        // gives {} and readers need not handle two kinds of value.
        ordered_json arrivals = ordered_json::object();
        for (const TSource& a : n.Sources)
            if (a.Class == c) {
                // The reference is good only until another key is added: ordered_json keeps an
                // object's members in a vector, which may move as it grows.
                ordered_json& at = arrivals[n.Stations[a.Station].Name];
                // A source with a schedule has no single mean, so the mean is null and the
                // schedule below gives one per piece.
                at = {{"interarrival", LawText(a.Interarrival)},
                      {"mean_interarrival", a.Schedule.Empty() ? ordered_json(a.MeanInterarrival) : ordered_json(nullptr)}};
                if (!a.Schedule.Empty()) {
                    at["schedule"] = JsonSchedule(a.Schedule, "mean_interarrival");
                    if (a.Schedule.Period > 0)
                        at["period"] = a.Schedule.Period;
                }
            }
        return arrivals;
    };
    // Writes the matrix sparsely: only positive entries, and only stations that have one. A row of
    // 0, 0.7 and 0 becomes a single key with 0.7, so an entry not found is to be read as zero.
    const auto routingOf = [&n](const std::vector<std::vector<double>>& matrix) {
        ordered_json routing = ordered_json::object();
        for (std::size_t i = 0; i < n.Stations.size(); ++i) {
            ordered_json row = ordered_json::object();
            for (std::size_t j = 0; j < n.Stations.size(); ++j)
                if (matrix[i][j] > 0)
                    row[n.Stations[j].Name] = matrix[i][j];
            if (!row.empty())
                routing[n.Stations[i].Name] = row;
        }
        return routing;
    };
    // Without classes the sources are those of class 0. With classes the top-level arrivals are {}
    // and each class lists its own below, so no source is given twice.
    const ordered_json arrivals = n.Classes.empty() ? arrivalsOf(0) : ordered_json::object();
    ordered_json model = {{"stations", stations}, {"arrivals", arrivals}, {"routing", routingOf(n.Routing)}};
    if (n.Closed()) {
        model["population"] = n.Population;
        model["start"] = n.Stations[n.Start].Name;
    }
    model["horizon"] = n.Horizon;
    model["warm_up"] = n.WarmUp;
    if (!n.Classes.empty()) {
        ordered_json classes = ordered_json::object();
        for (std::size_t c = 0; c < n.Classes.size(); ++c) {
            const TClientClass& k = n.Classes[c];
            ordered_json service = ordered_json::object();
            // Bounded by the class's own list, which may be empty; the class then gets {} here.
            for (std::size_t i = 0; i < k.Service.size(); ++i)
                if (k.Service[i]) {
                    const TClassService& own = *k.Service[i];
                    ordered_json& at = service[n.Stations[i].Name];
                    at = {{"service", LawText(own.Service)}, {"mean_service", own.MeanService}};
                    // Three cases reach the reader: no patience key when the class does not settle
                    // it, "none" when it has no patience, otherwise the law.
                    if (own.OwnPatience) {
                        at["patience"] = own.Patience ? LawText(*own.Patience) : "none";
                        at["mean_patience"] = own.MeanPatience;
                    }
                }
            classes[k.Name] = {{"priority", k.Priority}, {"arrivals", arrivalsOf(c)}, {"service", service}};
            // A class that has no routing of its own gets no key, and the model's routing above is
            // the one to read.
            if (!k.Routing.empty())
                classes[k.Name]["routing"] = routingOf(k.Routing);
        }
        model["classes"] = classes;
    }
    return model;
}

// A sweep's swept options and each point's values of them.
nlohmann::ordered_json JsonSweep(const TReport& r)
{
    const TExperimentPlan& plan = r.Result.Plan;
    nlohmann::ordered_json sweep = {{"option", SweepName(r)}, {"values", plan.SweepValues}};
    // The two value lists are parallel, one entry per point, not the two sides of the grid: point
    // i has values[i] and values_2[i].
    if (IsGrid(r)) {
        sweep["option_2"] = SweepName2(r);
        sweep["values_2"] = plan.SweepValues2;
    }
    return sweep;
}

// The search for precision's target and outcome; null without a search.
nlohmann::ordered_json JsonPrecision(const TReport& r)
{
    using nlohmann::ordered_json;
    if (!r.Precision || !r.PrecisionTarget)
        return nullptr;
    const std::optional<double>& halfWidth = r.PrecisionTarget->HalfWidth;
    // Exactly one of "relative" and "half_width" is a number and the other is null, which tells a
    // reader which kind of target was set.
    return {{"relative", halfWidth ? ordered_json(nullptr) : ordered_json(r.PrecisionTarget->Relative)},
            {"quantities", JudgedNames(*r.PrecisionTarget, r.Result.Plan)},
            {"max_runs", r.PrecisionTarget->MaxRuns},
            {"runs", r.Precision->Runs},
            {"met", r.Precision->Met},
            {"half_width", JsonValue(halfWidth)}};
}

template <std::size_t N>
nlohmann::ordered_json JsonDifference(const std::array<TPairedDifference, N>& differences, std::size_t q)
{
    // A template over the array's size because a station and the network have different numbers of
    // quantities; q must be below N.
    const TPairedDifference& d = differences[q];
    return {{"mean", d.Mean},
            {"interval", JsonInterval(d.Interval)},
            {"unpaired_interval", JsonInterval(d.UnpairedInterval)}};
}

// The warm-up given and the one MSER-5 suggests.
nlohmann::ordered_json JsonWarmUp(double given, const std::optional<double>& suggested)
{
    return {{"given", given},
            {"suggested", JsonValue(suggested)},
            {"method", "MSER-5 on the mean number waiting across runs at " + std::to_string(GridPoints) +
                           " times over the run"}};
}

// A network point's stations, network and theory, as the unswept JSON has
// them at its top.
void JsonNetworkPoint(nlohmann::ordered_json& j, const TReport& r, const TNetworkPointReport& point)
{
    using nlohmann::ordered_json;
    // Adds to the object it is given rather than returning one, so the same keys can stand at the
    // top of the report and inside each entry of a sweep's points.
    ordered_json stations = ordered_json::object();
    for (const TPointReport& station : point.Stations) {
        stations[station.Value] = {{"quantities", JsonQuantities(station)},
                                   {"warm_up", JsonWarmUp(point.Network.WarmUp, station.SuggestedWarmUp)}};
        if (station.Differences) {
            ordered_json differences = ordered_json::object();
            for (std::size_t q = 0; q < QuantityCount; ++q)
                differences[std::string(Quantities()[q].Key)] = JsonDifference(*station.Differences, q);
            stations[station.Value]["paired_difference"] = differences;
        }
    }
    // Runs after the stations have their objects, since it adds a key to each. The test for
    // classes is in the loop's condition, so without them the loop does nothing and no "classes"
    // key appears.
    for (std::size_t i = 0; i < point.Stations.size() && point.Network.ReportsClasses(); ++i) {
        ordered_json classes = ordered_json::object();
        for (const TPointReport& c : ClassesAt(point, i)) {
            classes[c.Value] = {{"quantities", JsonQuantities(c)}};
            if (c.Differences) {
                ordered_json differences = ordered_json::object();
                for (std::size_t q = 0; q < QuantityCount; ++q)
                    differences[std::string(Quantities()[q].Key)] = JsonDifference(*c.Differences, q);
                classes[c.Value]["paired_difference"] = differences;
            }
        }
        stations[point.Stations[i].Value]["classes"] = classes;
    }
    j["stations"] = stations;
    ordered_json quantities = ordered_json::object();
    for (const std::size_t q : ShownNetworkQuantities(r))
        quantities[std::string(NetworkQuantities()[q].Key)] =
            JsonFigures(point.Summaries[q], NetworkSteadyState(point, q), std::nullopt,
                        NetworkApproximation(point, q), point.Percentiles[q]);
    j["network"] = {{"quantities", quantities}};
    if (point.Differences) {
        ordered_json differences = ordered_json::object();
        for (const std::size_t q : ShownNetworkQuantities(r))
            differences[std::string(NetworkQuantities()[q].Key)] = JsonDifference(*point.Differences, q);
        j["network"]["paired_difference"] = differences;
    }
    if (point.Theory) {
        const TNetworkTheory& t = *point.Theory;
        const auto block = [](const TNetworkTheoryBlock& b) {
            return ordered_json{{"method", b.Method.empty() ? ordered_json(nullptr) : ordered_json(b.Method)},
                                {"reason", b.Reason.empty() ? ordered_json(nullptr) : ordered_json(b.Reason)}};
        };
        // Method and reason are both given for each block, null where empty, along with the
        // theory's warnings.
        j["theory"] = {{"steady_state", block(t.Exact)}, {"approximation", block(t.Approximation)},
                       {"warnings", t.Warnings}};
    } else {
        j["theory"] = nullptr;
    }
}

nlohmann::ordered_json NetworkJson(const TReport& r)
{
    using nlohmann::ordered_json;
    const TExperimentPlan& plan = r.Result.Plan;
    ordered_json j;
    j["program"] = "mm1sim";
    j["version"] = MM1SIM_VERSION;
    j["model"] = JsonNetworkModel(*plan.Network);
    j["seed"] = plan.Seed;
    j["first_run"] = plan.FirstRun;
    j["runs"] = plan.Runs;
    j["events"] = r.Result.Events;
    j["confidence"] = r.Confidence;
    j["elapsed_seconds"] = r.ElapsedSeconds;
    // Places the first point's stations, network and theory at the top. Where this call stands
    // fixes where those keys appear, as the output keeps the order in which they are added.
    JsonNetworkPoint(j, r, r.NetworkPoints.front());
    ordered_json included = ordered_json::array();
    for (const auto& [first, last] : Included(r))
        included.push_back({first, last});
    j["runs_included"] = included;
    j["precision"] = JsonPrecision(r);
    if (IsSweep(r)) {
        // The first point's figures stand at the top, as without a sweep;
        // every point's, the first's included, under points.
        j["sweep"] = JsonSweep(r);
        ordered_json points = ordered_json::array();
        for (const TNetworkPointReport& point : r.NetworkPoints) {
            ordered_json p;
            p["value"] = point.Value;
            if (IsGrid(r))
                p["value_2"] = point.Value2;
            // Every point repeats its whole model, so an entry can be read without applying the
            // swept values to the model at the top.
            p["model"] = JsonNetworkModel(point.Network);
            p["events"] = point.Events;
            JsonNetworkPoint(p, r, point);
            points.push_back(p);
        }
        j["points"] = points;
    }
    j["transient"] = JsonTransient(r);
    return j;
}

// Long form: a row per station and one for the network, named in the first
// column, so that pandas and R group by it. A station's row leaves the
// network's columns NA, and the network's row the stations' and the
// suggested warm-up. A sweep's points follow one another, each named at the
// ends of its rows by the swept paths' values, with its paired differences
// from the first point.
void PrintNetworkTsv(std::ostream& out, const TReport& r)
{
    const TExperimentPlan& plan = r.Result.Plan;
    const std::vector<std::size_t> network = ShownNetworkQuantities(r);
    const bool sweep = IsSweep(r);
    std::string header = "station\tseed\tfirst_run\truns\tconfidence";
    // Ten suffixes and one more column per percentile. `figures` below writes its values in this
    // same order, and perQuantity counts them; the three must change together.
    const auto columns = [&header](std::string_view key) {
        for (const char* suffix : {"_mean", "_variance", "_standard_error", "_mean_low", "_mean_high",
                                   "_variance_low", "_variance_high", "_steady_state", "_approximation",
                                   "_standard_deviation"})
            header += '\t' + std::string(key) + suffix;
        for (const double p : ReportedPercentiles)
            header += '\t' + std::string(key) + "_p" + RoundTripText(p);
    };
    const auto paired = [&header](const std::string& key) {
        header += '\t' + key + "_paired_difference\t" + key + "_paired_low\t" + key + "_paired_high";
    };
    for (const TQuantityInfo& q : Quantities().first<SettledQuantityCount>())
        columns(q.Key);
    for (const std::size_t q : network)
        columns("network_" + std::string(NetworkQuantities()[q].Key));
    if (sweep) {
        // Columns are named by the options themselves, without dashes, one or two as the sweep
        // has. Both strings are listed and an empty one is skipped, which covers sweeps of one
        // option.
        for (const std::string& option : {plan.SweepOption, plan.SweepOption2})
            if (!option.empty())
                header += '\t' + option.substr(2);
        for (const TQuantityInfo& q : Quantities().first<SettledQuantityCount>())
            paired(std::string(q.Key));
        for (const std::size_t q : network)
            paired("network_" + std::string(NetworkQuantities()[q].Key));
    }
    // A station's quantities added since the settled ones, after all of them.
    for (const TQuantityInfo& q : Quantities().subspan<SettledQuantityCount>()) {
        columns(q.Key);
        if (sweep)
            paired(std::string(q.Key));
    }
    // A station's warm-up suggested by its grid, on the first point's rows.
    header += "\tsuggested_warm_up";
    // Where the model reports classes, each station's row is followed by
    // one per class, named here (NA on the totals' rows).
    const bool classes = r.NetworkPoints.front().Network.ReportsClasses();
    if (classes)
        header += "\tclass";
    out << header << '\n';
    // The cells one quantity fills: ten figures and the percentiles, so 13 with three levels. It
    // sizes the runs of NA by which a row skips quantities that are not its own.
    const std::size_t perQuantity = 10 + std::size(ReportedPercentiles);
    const auto figures = [](std::string& row, const TSummary& s, const std::optional<double>& steadyState,
                            const std::optional<double>& approximation,
                            const std::array<std::optional<double>, std::size(ReportedPercentiles)>& percentiles) {
        for (const std::optional<double>& v :
             {std::optional<double>(s.Mean), std::optional<double>(s.Variance), s.StandardError, Low(s.MeanInterval),
              High(s.MeanInterval), Low(s.VarianceInterval), High(s.VarianceInterval), steadyState, approximation,
              s.StandardDeviation})
            row += '\t' + TsvText(v);
        for (const std::optional<double>& v : percentiles)
            row += '\t' + TsvText(v);
    };
    const auto start = [&](const std::string& name) {
        return name + '\t' + std::to_string(plan.Seed) + '\t' + std::to_string(plan.FirstRun) + '\t' +
               std::to_string(plan.Runs) + '\t' + RoundTripText(r.Confidence);
    };
    const auto missing = [](std::string& row, std::size_t cells) {
        for (std::size_t k = 0; k < cells; ++k)
            row += "\tNA";
    };
    // Absent differences fill the same three cells with NA, so the first point's rows line up with
    // those of later points.
    const auto difference = [](std::string& row, const std::optional<TPairedDifference>& d) {
        if (d)
            row += '\t' + RoundTripText(d->Mean) + '\t' + TsvText(Low(d->Interval)) + '\t' + TsvText(High(d->Interval));
        else
            row += "\tNA\tNA\tNA";
    };
    for (const TNetworkPointReport& point : r.NetworkPoints) {
        // The point's cells for the swept options, one or two, starting with their own tab. They
        // are the same on all its rows, so they are made once.
        std::string values;
        if (sweep)
            values = '\t' + point.Value + (IsGrid(r) ? '\t' + point.Value2 : std::string());
        // Writes a row for a station or for one of its classes; both are TPointReports and differ
        // only in the names. The steps below follow the header's order block by block.
        const auto blockRow = [&](const TPointReport& station, const std::string& stationName,
                                  const std::string& className) {
            std::string row = start(stationName);
            const auto stationFigures = [&](std::size_t q) {
                const auto id = static_cast<TQuantity>(q);
                figures(row, station.Summaries[q], SteadyStateValue(station.Theory, id),
                        ApproximationValue(station.Theory, id), station.Percentiles[q]);
            };
            const auto stationDifference = [&](std::size_t q) {
                difference(row, station.Differences ? std::optional((*station.Differences)[q]) : std::nullopt);
            };
            for (std::size_t q = 0; q < SettledQuantityCount; ++q)
                stationFigures(q);
            // The network's figures stand between the station's settled ones and the rest, so a
            // station's row must step over them: two network quantities of 13 cells each would
            // take 26 NAs.
            missing(row, network.size() * perQuantity);
            if (sweep) {
                row += values;
                for (std::size_t q = 0; q < SettledQuantityCount; ++q)
                    stationDifference(q);
                missing(row, network.size() * 3);
            }
            for (std::size_t q = SettledQuantityCount; q < QuantityCount; ++q) {
                stationFigures(q);
                if (sweep)
                    stationDifference(q);
            }
            row += '\t' + TsvText(station.SuggestedWarmUp);
            if (classes)
                row += '\t' + className;
            out << row << '\n';
        };
        // A station's total comes first, with NA as its class, and its classes come right after
        // it, under the station's name.
        for (std::size_t i = 0; i < point.Stations.size(); ++i) {
            blockRow(point.Stations[i], point.Stations[i].Value, "NA");
            for (const TPointReport& c : ClassesAt(point, i))
                blockRow(c, point.Stations[i].Value, c.Value);
        }
        std::string row = start("network");
        // The mirror of a station's row: here the stations' settled figures are skipped and the
        // network's filled in.
        missing(row, SettledQuantityCount * perQuantity);
        for (const std::size_t q : network)
            figures(row, point.Summaries[q], NetworkSteadyState(point, q), NetworkApproximation(point, q),
                    point.Percentiles[q]);
        if (sweep) {
            row += values;
            missing(row, SettledQuantityCount * 3);
            for (const std::size_t q : network)
                difference(row, point.Differences ? std::optional((*point.Differences)[q]) : std::nullopt);
        }
        // Fills the row to its end: the stations' later quantities, with three more cells each in
        // a sweep for the differences, then one cell for the suggested warm-up and one for the
        // class if there is such a column. With two such quantities, 13 cells each, a sweep and
        // classes, that is 2 × 16 + 2 = 34.
        missing(row, (QuantityCount - SettledQuantityCount) * (perQuantity + (sweep ? 3 : 0)) + 1 + (classes ? 1 : 0));
        out << row << '\n';
    }
}


nlohmann::ordered_json SingleJson(const TReport& r)
{
    using nlohmann::ordered_json;
    const TExperimentPlan& plan = r.Result.Plan;
    // The front point is the whole report without a sweep, and the first of the points with one.
    // Its figures stand at the top in both cases, so a reader of unswept reports can read a swept
    // one.
    const TPointReport& model = r.Points.front();
    ordered_json j;
    j["program"] = "mm1sim";
    j["version"] = MM1SIM_VERSION;
    j["parameters"] = JsonParameters(model.Parameters);
    j["seed"] = plan.Seed;
    j["first_run"] = plan.FirstRun;
    j["runs"] = plan.Runs;
    j["events"] = r.Result.Events;
    j["confidence"] = r.Confidence;
    j["elapsed_seconds"] = r.ElapsedSeconds;
    j["theory"] = JsonTheory(model.Theory);
    j["quantities"] = JsonQuantities(model);
    j["warm_up"] = JsonWarmUp(model.Parameters.WarmUp, r.SuggestedWarmUp);
    j["precision"] = JsonPrecision(r);
    if (IsSweep(r)) {
        j["sweep"] = JsonSweep(r);
        ordered_json points = ordered_json::array();
        // Starts again from the first point, so the list is complete by itself. That entry has no
        // "paired_difference" key.
        for (const TPointReport& point : r.Points) {
            ordered_json p;
            p["value"] = point.Value;
            if (IsGrid(r))
                p["value_2"] = point.Value2;
            p["parameters"] = JsonParameters(point.Parameters);
            p["events"] = point.Events;
            p["theory"] = JsonTheory(point.Theory);
            p["quantities"] = JsonQuantities(point);
            if (point.Differences) {
                ordered_json differences;
                for (std::size_t q = 0; q < QuantityCount; ++q) {
                    const TPairedDifference& d = (*point.Differences)[q];
                    differences[std::string(Quantities()[q].Key)] = {
                        {"mean", d.Mean},
                        {"interval", JsonInterval(d.Interval)},
                        {"unpaired_interval", JsonInterval(d.UnpairedInterval)}};
                }
                p["paired_difference"] = differences;
            }
            points.push_back(p);
        }
        j["points"] = points;
    }
    j["transient"] = JsonTransient(r);
    ordered_json included = ordered_json::array();
    for (const auto& [first, last] : Included(r))
        included.push_back({first, last});
    j["runs_included"] = included;
    return j;
}

// JSON's "staffing": the staffing chosen, its target, whether it met it,
// and every staffing tried with its mean and interval.
nlohmann::ordered_json JsonStaffing(const TStaffingReport& s)
{
    using nlohmann::ordered_json;
    ordered_json j;
    const auto triedOf = [](const std::vector<TStaffingTry>& all) {
        ordered_json tried = ordered_json::array();
        for (const TStaffingTry& t : all)
            tried.push_back({{"servers", t.Servers}, {"mean", t.Mean}, {"interval", JsonInterval(t.Interval)},
                             {"met", t.Met}});
        return tried;
    };
    // "servers" is a number for one staffing and an array for a schedule's pieces, in their order.
    // A reader tells the two apart by the type or by the "pieces" key.
    if (s.Pieces.empty()) {
        j["servers"] = s.Servers;
    } else {
        j["servers"] = ordered_json::array();
        for (const TStaffedPiece& piece : s.Pieces)
            j["servers"].push_back(piece.Servers);
    }
    j["target"] = s.Target.Text;
    j["met"] = s.Met;
    if (!s.Station.empty())
        j["station"] = s.Station;
    j["most_servers"] = s.MostServers;
    j["tried"] = triedOf(s.Tried);
    if (!s.Pieces.empty()) {
        ordered_json pieces = ordered_json::array();
        // Each piece has its own list of tries, apart from the report's "tried" above.
        for (const TStaffedPiece& piece : s.Pieces)
            pieces.push_back({{"from", piece.From}, {"until", piece.Until}, {"servers", piece.Servers},
                              {"met", piece.Met}, {"tried", triedOf(piece.Tried)}});
        j["pieces"] = pieces;
    }
    return j;
}

// The TSV of the staffing chosen with its three columns after all the
// others on every row: the servers, the target and whether it is met.
void PrintTsvWithStaffing(std::ostream& out, const TReport& r)
{
    // The TSV is first written to memory, because its printers end each row themselves and the new
    // columns must go before that line end. This also spares them from knowing about staffing.
    std::ostringstream tsv;
    IsNetwork(r) ? PrintNetworkTsv(tsv, r) : PrintTsv(tsv, r);
    std::istringstream rows(tsv.str());
    const TStaffingReport& s = *r.Staffing;
    const std::string values =
        '\t' + StaffingServers(s) + '\t' + s.Target.Text + '\t' + (s.Met ? "TRUE" : "FALSE");
    bool header = true;
    // getline takes off the line end and the loop puts it back after the new cells. `header` turns
    // false in the loop's step, so the first row gets the names and the rest the values.
    for (std::string row; std::getline(rows, row); header = false)
        out << row << (header ? "\tstaffing_servers\tstaffing_target\tstaffing_met" : values) << '\n';
}

// The ReportedPercentiles of a quantity's bins; none where the sums came
// without bins.
std::array<std::optional<double>, std::size(ReportedPercentiles)> Reported(const TPercentileBins& bins, bool whole)
{
    // All empty to begin with, which is what a quantity without counts returns. The result is
    // matched to ReportedPercentiles by index.
    std::array<std::optional<double>, std::size(ReportedPercentiles)> values{};
    if (bins.Count() > 0)
        for (std::size_t i = 0; i < std::size(ReportedPercentiles); ++i)
            values[i] = bins.Percentile(ReportedPercentiles[i], whole);
    return values;
}

// MSER-5's warm-up from the mean number waiting at each time of `grid`,
// summed over `runs` runs of length `length` from 0; none with too few grid
// times.
std::optional<double> SuggestedWarmUp(const TGridSums& grid, std::uint64_t runs, double length)
{
    // The sums become means across runs, one per grid time. `runs` must be above 0; both callers
    // test plan.Runs before they come here.
    std::vector<double> waiting(GridPoints);
    for (std::size_t j = 0; j < GridPoints; ++j)
        waiting[j] = static_cast<double>(grid.Waiting[j]) / static_cast<double>(runs);
    // The cut is a number of grid times, turned into time by its share of the grid: for a length
    // of 1000, a cut at a quarter of GridPoints gives 250.
    if (const std::optional<std::size_t> cut = Mser5Truncation(waiting))
        return length * static_cast<double>(*cut) / static_cast<double>(GridPoints);
    return std::nullopt;
}

TPointReport MakePoint(const TModelParameters& parameters, const std::array<TMoments, QuantityCount>& moments,
                       const std::array<TPercentileBins, QuantityCount>& bins, std::uint64_t events,
                       double confidence, std::optional<double> work)
{
    // Used for points, stations and classes alike. Value and Differences are left for the caller
    // to set, as they depend on the point's place in the sweep.
    TPointReport point;
    point.Parameters = parameters;
    point.Events = events;
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        point.Summaries[q] = Summarize(moments[q], confidence);
        point.Percentiles[q] = Reported(bins[q], Quantities()[q].Whole);
    }
    // No work means no theory: the block stays as constructed, without figures. MakeReport passes
    // none for stations and classes and fills their theory from the network's instead.
    if (work)
        point.Theory = Theory(parameters, 1e-12, *work);
    return point;
}

// The paired differences of a point from the first, and the interval two
// independent experiments of as many runs would give.
template <std::size_t N>
std::array<TPairedDifference, N> Differences(const std::array<TMoments, N>& sums,
                                             const std::array<TSummary, N>& first,
                                             const std::array<TSummary, N>& point, double confidence)
{
    std::array<TPairedDifference, N> differences;
    for (std::size_t q = 0; q < N; ++q) {
        // The sums are of the differences run by run, so their spread already holds the gain from
        // common random numbers; subtracting the two means' intervals could not show it.
        const TSummary d = Summarize(sums[q], confidence);
        TPairedDifference& out = differences[q];
        out.Mean = d.Mean;
        out.Interval = d.MeanInterval;
        const TSummary& a = first[q];
        const TSummary& b = point[q];
        // Needs a standard error on both sides; without one the unpaired interval is left empty.
        if (a.StandardError && b.StandardError) {
            // The paired interval's t, on the standard error two independent
            // means of as many runs would have.
            const double half =
                StudentQuantile(a.Count, confidence) * std::hypot(*a.StandardError, *b.StandardError);
            out.UnpairedInterval = TInterval{d.Mean - half, d.Mean + half};
        }
    }
    return differences;
}

} // namespace

std::optional<double> SteadyStateValue(const TTheory& t, TQuantity q) { return BlockValue(t.SteadyState, q); }

std::optional<double> FiniteHorizonValue(const TTheory& t, TQuantity q) { return BlockValue(t.FiniteHorizon, q); }

std::optional<double> ApproximationValue(const TTheory& t, TQuantity q) { return BlockValue(t.Approximation, q); }

// The overloads for a report read its own theory, which MakeReport copies from the first point.
// For a later point pass that point's theory.
std::optional<double> SteadyStateValue(const TReport& r, TQuantity q) { return SteadyStateValue(r.Theory, q); }

std::optional<double> FiniteHorizonValue(const TReport& r, TQuantity q) { return FiniteHorizonValue(r.Theory, q); }

std::optional<double> ApproximationValue(const TReport& r, TQuantity q) { return ApproximationValue(r.Theory, q); }

bool ShowsAddedQuantities(const TModelParameters& p)
{
    // Any one of these makes a station part of the family. The discipline and the warm-up are not
    // asked, so neither adds the extra quantities by itself.
    return p.Servers > 1 || p.Capacity || !p.Markovian() || p.Patience || p.ServiceLevel;
}

std::string RoundTripText(double value)
{
    // to_chars gives the shortest text that reads back as the same double, at most 24 characters,
    // so 64 are ample and the result's error code need not be tested. It takes no notice of the
    // locale, which keeps the decimal point a point.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // to_chars writes no closing zero; the text's end is known only from the pointer it returns.
    return std::string(buffer.data(), result.ptr);
}

TReport MakeReport(const TPartialResult& result, double confidence, double elapsedSeconds)
{
    // For an experiment with neither a search for precision nor a word on theory, which is left to
    // its default.
    return MakeReport(result, confidence, elapsedSeconds, std::nullopt, std::nullopt);
}

TReport MakeReport(const TPartialResult& result, double confidence, double elapsedSeconds,
                   const std::optional<TPrecisionTarget>& target, const std::optional<TPrecisionOutcome>& outcome,
                   bool theory)
{
    TReport r;
    r.Result = result;
    r.Confidence = confidence;
    r.ElapsedSeconds = elapsedSeconds;
    r.PrecisionTarget = target;
    r.Precision = outcome;
    const TExperimentPlan& plan = result.Plan;
    // SweepPoints holds the points after the first, hence the one added; without a sweep this is
    // 1.
    const double points = static_cast<double>(plan.SweepPoints.size() + 1);
    // Each point's share of the work theory may take; none without theory.
    std::optional<double> work;
    // An even share, but no less than PointWorkLeast: 10 points get 5e7 each, 100 points get 1e7
    // instead of 5e6. The inner min keeps that floor from ever passing the limit itself.
    if (theory)
        work = std::max(TheoryWorkLimit / points, std::min(TheoryWorkLimit, PointWorkLeast));
    // The first point must be in place before the loop below, which takes every difference against
    // its summaries.
    r.Points.push_back(MakePoint(plan.Parameters, result.Moments, result.Bins, result.Events, confidence, work));
    if (!plan.SweepValues.empty())
        r.Points.front().Value = plan.SweepValues.front();
    if (!plan.SweepValues2.empty())
        r.Points.front().Value2 = plan.SweepValues2.front();
    // Others[i] holds the sums of SweepPoints[i], while the lists of values count the first point
    // too, so the same point's value is at i + 1. Three values go with two SweepPoints: index 0 is
    // the first point's, 1 and 2 the others'.
    for (std::size_t i = 0; i < plan.SweepPoints.size(); ++i) {
        const TPointSums& sums = result.Others[i];
        TPointReport point = MakePoint(plan.SweepPoints[i], sums.Moments, sums.Bins, sums.Events, confidence, work);
        point.Value = i + 1 < plan.SweepValues.size() ? plan.SweepValues[i + 1] : std::string();
        point.Value2 = i + 1 < plan.SweepValues2.size() ? plan.SweepValues2[i + 1] : std::string();
        point.Differences = Differences(sums.Differences, r.Points.front().Summaries, point.Summaries, confidence);
        r.Points.push_back(std::move(point));
    }
    // Copies for callers that know only one model. They are taken after the points are complete
    // and do not follow later changes to them.
    r.Summaries = r.Points.front().Summaries;
    r.Theory = r.Points.front().Theory;
    if (plan.Network) {
        // The limit is divided evenly among the network's points: five points get 1e8 each.
        const double share = TheoryWorkLimit / static_cast<double>(plan.NetworkSweepPoints.size() + 1);
        // Point 0 is the plan's own network and its sums are in `result`; point p after it is
        // NetworkSweepPoints[p - 1] with sums in Others[p - 1]. The choices by `first` below
        // follow from this.
        for (std::size_t p = 0; p <= plan.NetworkSweepPoints.size(); ++p) {
            const bool first = p == 0;
            const TNetworkModel& n = first ? *plan.Network : plan.NetworkSweepPoints[p - 1];
            TNetworkPointReport point;
            point.Network = n;
            if (p < plan.SweepValues.size())
                point.Value = plan.SweepValues[p];
            if (p < plan.SweepValues2.size())
                point.Value2 = plan.SweepValues2[p];
            point.Events = first ? result.Events : result.Others[p - 1].Events;
            if (theory)
                point.Theory = NetworkTheory(n, share);
            // Block b of the run's figures (see MeasuredBlocks) as a
            // station's report, differences from the first point included.
            const auto blockReport = [&](std::size_t b, const TStation& s, const TLaw& service, double meanService,
                                         const std::string& name) {
                // Starts from the plan's parameters and replaces what is the station's own, so
                // that MakePoint can treat the block as a single station.
                TModelParameters station = plan.Parameters;
                // A station with as many servers as clients has no number to give, and 1 stands in
                // for it; the network printers ask Delay() of the station itself and do not read
                // this.
                station.Servers = s.Delay() ? 1 : s.Servers;
                station.Capacity = s.Capacity;
                station.Service = service;
                station.MeanService = meanService;
                // Block 0, the first station, has its sums directly in the result or in the
                // point's entry, so the pointer is null for it. Block b after it is at b - 1 in
                // the list of stations.
                const TBlockSums<QuantityCount>* block =
                    first ? (b == 0 ? nullptr : &result.Stations[b - 1])
                          : (b == 0 ? nullptr : &result.Others[p - 1].Stations[b - 1].Sums);
                const auto& moments = block ? block->Moments : first ? result.Moments : result.Others[p - 1].Moments;
                const auto& bins = block ? block->Bins : first ? result.Bins : result.Others[p - 1].Bins;
                // Events are counted for the network's point and not per block, so 0 is passed
                // here, and theory comes from the network below.
                TPointReport report = MakePoint(station, moments, bins, 0, confidence, std::nullopt);
                report.Value = name;
                if (!first) {
                    // front() is the finished first point: it is pushed at the end of its own
                    // pass, so it is there whenever p is above 0.
                    const TNetworkPointReport& base = r.NetworkPoints.front();
                    const TPointSums& sums = result.Others[p - 1];
                    const std::size_t stations = n.Stations.size();
                    // Blocks run over the stations first and then the classes. With 2 stations and
                    // 3 classes, block 7 is class 5 in the flat list, station 1's third, and its
                    // sums are at index 6.
                    report.Differences = Differences(
                        b == 0 ? sums.Differences : sums.Stations[b - 1].Differences,
                        b < stations ? base.Stations[b].Summaries : base.Classes[b - stations].Summaries,
                        report.Summaries, confidence);
                }
                return report;
            };
            for (std::size_t i = 0; i < n.Stations.size(); ++i) {
                const TStation& s = n.Stations[i];
                TPointReport report = blockReport(i, s, s.Service, s.MeanService, s.Name);
                if (point.Theory) {
                    // A station's share of the network's theory, in the
                    // columns a single station's stands in; there is none
                    // for a finite horizon.
                    const TNetworkTheoryBlock& exact = point.Theory->Exact;
                    const TNetworkTheoryBlock& approximation = point.Theory->Approximation;
                    // Station figures can be given directly or only class by class; either is
                    // enough to work out the station's.
                    if (!exact.Stations.empty() || !exact.ClassStations.empty())
                        report.Theory.SteadyState.Figures = StationTheoryFigures(exact, i, n.Horizon);
                    // The reason is copied even where figures exist, because it may explain single
                    // figures that are missing.
                    report.Theory.SteadyState.Reason = exact.Reason;
                    if (!approximation.Stations.empty()) {
                        report.Theory.Approximation.Figures = StationTheoryFigures(approximation, i, n.Horizon);
                        report.Theory.ApproximationMethod = approximation.Method;
                    }
                    // A day whose rate or staff changes has its window's
                    // figures exactly where its chain is one theory solves.
                    if (n.Scheduled()) {
                        auto day = ScheduledDayFigures(n, share);
                        // The result holds either the figures or a text saying why there are none.
                        // In the first case the reason below speaks of the waits alone, in the
                        // second it is that text.
                        if (auto* figures = std::get_if<TTheoryFigures>(&day))
                            report.Theory.FiniteHorizon.Figures = *figures;
                        report.Theory.FiniteHorizon.Reason =
                            std::holds_alternative<std::string>(day)
                                ? std::get<std::string>(day)
                                : "no wait figures: the chain counts clients, not their waits";
                    }
                }
                point.Stations.push_back(std::move(report));
            }
            // Station outside, class inside: ClassesAt slices the list on this order, and the
            // block number passed below counts the same way.
            if (n.ReportsClasses())
                for (std::size_t i = 0; i < n.Stations.size(); ++i)
                    for (std::size_t c = 0; c < n.Classes.size(); ++c) {
                        const TStation& s = n.Stations[i];
                        const TClientClass& k = n.Classes[c];
                        // A class without a service of its own at this station is described by the
                        // station's law and mean.
                        const bool own = !k.Service.empty() && k.Service[i];
                        TPointReport report = blockReport(n.Stations.size() + i * n.Classes.size() + c, s,
                                                          own ? k.Service[i]->Service : s.Service,
                                                          own ? k.Service[i]->MeanService : s.MeanService, k.Name);
                        if (point.Theory) {
                            const TNetworkTheoryBlock& exact = point.Theory->Exact;
                            if (!exact.Classes.empty())
                                report.Theory.SteadyState.Figures =
                                    ClassTheoryFigures(exact, i, c, n.Classes.size(), n.Horizon);
                            report.Theory.SteadyState.Reason = exact.Reason;
                        }
                        point.Classes.push_back(std::move(report));
                    }
            // The network's own quantities have separate sums with their own count of quantities,
            // so they are summarized here and not through blockReport.
            const TBlockSums<NetworkQuantityCount>& network = first ? result.Network : result.Others[p - 1].Network;
            for (std::size_t q = 0; q < NetworkQuantityCount; ++q) {
                point.Summaries[q] = Summarize(network.Moments[q], confidence);
                point.Percentiles[q] = Reported(network.Bins[q], NetworkQuantities()[q].Whole);
            }
            if (!first)
                point.Differences = Differences(result.Others[p - 1].NetworkDifferences,
                                                r.NetworkPoints.front().Summaries, point.Summaries, confidence);
            // Pushed last, once its stations and classes are complete, since later points read the
            // first one's summaries from the list.
            r.NetworkPoints.push_back(std::move(point));
        }
        TNetworkPointReport& first = r.NetworkPoints.front();
        // Runs above 0 guards the division in SuggestedWarmUp, and without a grid there is nothing
        // to judge. Only the first point gets suggestions.
        if (theory && plan.Grid && plan.Runs > 0)
            for (std::size_t i = 0; i < first.Stations.size(); ++i)
                first.Stations[i].SuggestedWarmUp =
                    SuggestedWarmUp(i == 0 ? result.Grid : result.StationGrids[i - 1], plan.Runs,
                                    plan.Network->WarmUp + plan.Network->Horizon);
        // These copies come after the suggestions are set, so the stations copied here carry them
        // too.
        r.Stations = first.Stations;
        r.NetworkSummaries = first.Summaries;
        r.NetworkPercentiles = first.Percentiles;
        r.NetworkTheory = first.Theory;
        // Returns before the single station's suggestion below, so r.SuggestedWarmUp stays empty
        // for a network and the figure is found on its stations.
        return r;
    }
    if (theory && plan.Grid && plan.Runs > 0)
        r.SuggestedWarmUp = SuggestedWarmUp(result.Grid, plan.Runs, plan.Parameters.WarmUp + plan.Parameters.Horizon);
    return r;
}

std::string RangesText(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges)
{
    // Ranges are printed as given, neither sorted nor joined: 1 to 100 and 201 to 300 read "1 to
    // 100, 201 to 300".
    std::string text;
    for (const auto& [first, last] : ranges)
        text += (text.empty() ? "" : ", ") + std::to_string(first) + " to " + std::to_string(last);
    return text;
}

std::string PrecisionWarning(const TReport& report)
{
    // An empty text means that there is nothing to warn of: no search was made, or it met its
    // target.
    if (!report.Precision || !report.PrecisionTarget || report.Precision->Met)
        return "";
    return "warning: the precision of " + TargetText(*report.PrecisionTarget) +
           (report.PrecisionTarget->HalfWidth ? " in the quantities' own units" : "") +
           " was not reached within --max-runs " + std::to_string(report.PrecisionTarget->MaxRuns) +
           " runs; the figures are those of all " + std::to_string(report.Precision->Runs) + " runs";
}

void PrintReport(std::ostream& out, TOutputFormat format, const TReport& report)
{
    const bool network = IsNetwork(report);
    switch (format) {
    case TOutputFormat::Lines:
        network ? PrintNetworkLines(out, report) : PrintLines(out, report);
        // Staffing is not known to the line printers, so its two lines are added after them. The
        // table has it from PrintRunsLine, while JSON and TSV add it below.
        if (report.Staffing)
            out << "staffing_servers\t" << StaffingServers(*report.Staffing) << "\nstaffing_met\t"
                << (report.Staffing->Met ? "true" : "false") << '\n';
        break;
    case TOutputFormat::Table:
        network ? PrintNetworkTable(out, report) : PrintTable(out, report);
        break;
    // The braces give `j` a scope of its own; without them the later case labels would jump past
    // its initialization, which C++ forbids.
    case TOutputFormat::Json: {
        nlohmann::ordered_json j = network ? NetworkJson(report) : SingleJson(report);
        if (report.Staffing)
            j["staffing"] = JsonStaffing(*report.Staffing);
        out << j.dump(2) << '\n';
        break;
    }
    case TOutputFormat::Tsv:
        if (!report.Staffing) {
            network ? PrintNetworkTsv(out, report) : PrintTsv(out, report);
            break;
        }
        PrintTsvWithStaffing(out, report);
        break;
    case TOutputFormat::Partial:
        // Writes the result's sums alone, which ReadPart takes back. Figures, theory and staffing
        // are not part of it.
        out << PartText(report.Result);
        break;
    case TOutputFormat::TransientTsv:
        PrintTransientTsv(out, report);
        break;
    }
}

} // namespace mm1sim
