/*
 * Builds the per-run CSV text in two layouts, one for a single station and a long one for a
 * network. The constructor turns the plan into cell texts and flags, and Header and Text work from
 * these alone, switching to the network pair when station names were stored. Each header and its
 * row builder spell out the column order separately, so a column added or moved in one must be
 * added or moved in the other, or values land under the wrong names.
 */
#include "cli/per_run_rows.hpp"

#include "cli/report.hpp"

namespace mm1sim {

std::string CsvCell(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string cell = "\"";
    // A quote inside the text is written twice: the four characters a"b, come out as "a""b,".
    for (const char c : text)
        cell += c == '"' ? std::string("\"\"") : std::string(1, c);
    return cell + '"';
}

TPerRunRows::TPerRunRows(const TExperimentPlan& plan) : Sweep(!plan.SweepPoints.empty())
{
    // Without a network Stations stays empty, and that emptiness is what Header and Text test to
    // choose the single-station layout.
    if (plan.Network) {
        for (const TStation& station : plan.Network->Stations)
            Stations.push_back(station.Name);
        Closed = plan.Network->Closed();
        // Classes left empty drops the class column from the header and the rows, and the class
        // loop in NetworkText then runs zero times.
        if (plan.Network->ReportsClasses())
            for (const TClientClass& c : plan.Network->Classes)
                Classes.push_back(c.Name);
    }
    // The swept values come last, so that the older columns keep their places.
    for (std::size_t point = 0; point < plan.SweepValues.size(); ++point)
        PointValues.push_back(',' + CsvCell(plan.SweepValues[point]) +
                              (plan.SweepOption2.empty() ? "" : ',' + CsvCell(plan.SweepValues2[point])));
    // substr(2) drops the option's two leading characters, so --servers gives the column servers.
    // An unused second option is empty and adds no column.
    for (const std::string& option : {plan.SweepOption, plan.SweepOption2})
        if (!option.empty())
            SweptColumns += ',' + option.substr(2);
}

std::string TPerRunRows::Header() const
{
    if (!Stations.empty())
        return NetworkHeader();
    // The designed model's columns and the events first, as they always
    // were; the family's quantities after them.
    std::string header = "run";
    for (const TQuantityInfo& q : Quantities().first<DesignedQuantityCount>())
        header += ',' + std::string(q.Key);
    header += ",events";
    for (const TQuantityInfo& q : Quantities().subspan<DesignedQuantityCount, PlacedQuantityCount - DesignedQuantityCount>())
        header += ',' + std::string(q.Key);
    // The index stands between two groups of quantities here, while NetworkHeader puts it after
    // the network's columns; Text must add it at this same place.
    if (Sweep)
        header += ",point";
    for (const TQuantityInfo& q : Quantities().subspan<PlacedQuantityCount, SettledQuantityCount - PlacedQuantityCount>())
        header += ',' + std::string(q.Key);
    header += SweptColumns;
    for (const TQuantityInfo& q : Quantities().subspan<SettledQuantityCount>())
        header += ',' + std::string(q.Key);
    return header + '\n';
}

std::string TPerRunRows::Text(const TRunRow& r) const
{
    if (!Stations.empty())
        return NetworkText(r);
    std::string rows;
    const auto add = [this, &r, &rows](const TRunResult& result, std::int64_t events, std::size_t point) {
        const auto cell = [&result](const TQuantityInfo& q) {
            // Whole quantities go through an integer so that they print without a decimal point or
            // exponent.
            const double v = q.Value(result);
            return q.Whole ? std::to_string(static_cast<std::int64_t>(v)) : RoundTripText(v);
        };
        rows += std::to_string(r.Run);
        for (const TQuantityInfo& q : Quantities().first<DesignedQuantityCount>())
            rows += ',' + cell(q);
        rows += ',' + std::to_string(events);
        for (const TQuantityInfo& q :
             Quantities().subspan<DesignedQuantityCount, PlacedQuantityCount - DesignedQuantityCount>())
            rows += ',' + cell(q);
        if (Sweep)
            rows += ',' + std::to_string(point);
        for (const TQuantityInfo& q :
             Quantities().subspan<PlacedQuantityCount, SettledQuantityCount - PlacedQuantityCount>())
            rows += ',' + cell(q);
        // Tested apart from Sweep, because the swept values and the point index come from
        // different fields of the plan. PointValues needs an entry for every point of the row.
        if (!PointValues.empty())
            rows += PointValues[point];
        for (const TQuantityInfo& q : Quantities().subspan<SettledQuantityCount>())
            rows += ',' + cell(q);
        rows += '\n';
    };
    // Point 0 is held in the row itself and later points in Others, so Others[p] is point p + 1:
    // two entries there give points 0, 1 and 2.
    add(r.Result, r.Events, 0);
    for (std::size_t p = 0; p < r.Others.size(); ++p)
        add(r.Others[p].Result, r.Others[p].Events, p + 1);
    return rows;
}

// The single station's columns in their order, the events among them, then
// the network's own; a sweep's point and swept values last.
std::string TPerRunRows::NetworkHeader() const
{
    std::string header = "run,station";
    for (const TQuantityInfo& q : Quantities().first<DesignedQuantityCount>())
        header += ',' + std::string(q.Key);
    header += ",events";
    for (const TQuantityInfo& q :
         Quantities().subspan<DesignedQuantityCount, SettledQuantityCount - DesignedQuantityCount>())
        header += ',' + std::string(q.Key);
    for (const TNetworkQuantityInfo& q : NetworkQuantities())
        if (Closed || !q.ClosedOnly)
            header += ",network_" + std::string(q.Key);
    if (Sweep)
        header += ",point";
    header += SweptColumns;
    for (const TQuantityInfo& q : Quantities().subspan<SettledQuantityCount>())
        header += ',' + std::string(q.Key);
    if (!Classes.empty())
        header += ",class";
    return header + '\n';
}

std::string TPerRunRows::NetworkText(const TRunRow& r) const
{
    const auto cell = [](bool whole, double v) {
        return whole ? std::to_string(static_cast<std::int64_t>(v)) : RoundTripText(v);
    };
    // Counted with the same condition as the header and the network row use, so that station rows
    // get exactly as many NA cells as there are network columns.
    std::size_t networkColumns = 0;
    for (const TNetworkQuantityInfo& q : NetworkQuantities())
        networkColumns += Closed || !q.ClosedOnly ? 1 : 0;
    std::string stationNA;
    for (std::size_t i = 0; i < networkColumns; ++i)
        stationNA += ",NA";
    std::string rows;
    const std::string run = std::to_string(r.Run);
    // Runs up to and including Others.size(), so a row without other points still gives its point
    // 0.
    for (std::size_t p = 0; p <= r.Others.size(); ++p) {
        const TRunResult& firstStation = p == 0 ? r.Result : r.Others[p - 1].Result;
        const std::vector<TRunResult>& stations = p == 0 ? r.Stations : r.Others[p - 1].Stations;
        // The point's trailing cells are the same on every row of the point, so they are built
        // once.
        const std::string end = (Sweep ? ',' + std::to_string(p) : std::string()) +
                                (PointValues.empty() ? std::string() : PointValues[p]);
        // Station s's row, and where classes are reported, its classes'
        // (blocks after the stations, see MeasuredBlocks).
        const auto stationRow = [&](std::size_t s, const TRunResult& result, const std::string& className) {
            rows += run + ',' + CsvCell(Stations[s]);
            for (const TQuantityInfo& q : Quantities().first<DesignedQuantityCount>())
                rows += ',' + cell(q.Whole, q.Value(result));
            // Events are counted for the whole network, not by station, so the cell holds NA here
            // and is filled on the network row.
            rows += ",NA";
            for (const TQuantityInfo& q :
                 Quantities().subspan<DesignedQuantityCount, SettledQuantityCount - DesignedQuantityCount>())
                rows += ',' + cell(q.Whole, q.Value(result));
            rows += stationNA + end;
            for (const TQuantityInfo& q : Quantities().subspan<SettledQuantityCount>())
                rows += ',' + cell(q.Whole, q.Value(result));
            if (!Classes.empty())
                rows += ',' + className;
            rows += '\n';
        };
        const std::size_t n = Stations.size(), k = Classes.size();
        for (std::size_t s = 0; s < n; ++s) {
            // The first station's result is stored apart, so station s is at stations[s - 1].
            stationRow(s, s == 0 ? firstStation : stations[s - 1], "NA");
            // Class results follow the n - 1 stations, k for each station in turn. With 2 stations
            // and 2 classes, station 1's class 0 is at 1 + 1 * 2 + 0 = 3.
            for (std::size_t c = 0; c < k; ++c)
                stationRow(s, stations[n - 1 + s * k + c], CsvCell(Classes[c]));
        }
        rows += run + ",network";
        // From here the network row fills every station quantity with NA, in the same three groups
        // as the header, split by the events and by the network's columns with the point's cells.
        for (std::size_t q = 0; q < DesignedQuantityCount; ++q)
            rows += ",NA";
        rows += ',' + std::to_string(p == 0 ? r.Events : r.Others[p - 1].Events);
        for (std::size_t q = DesignedQuantityCount; q < SettledQuantityCount; ++q)
            rows += ",NA";
        const TNetworkResult& network = p == 0 ? r.Network : r.Others[p - 1].Network;
        for (std::size_t q = 0; q < NetworkQuantityCount; ++q)
            if (Closed || !NetworkQuantities()[q].ClosedOnly)
                rows += ',' + cell(NetworkQuantities()[q].Whole, network[q]);
        rows += end;
        for (std::size_t q = SettledQuantityCount; q < QuantityCount; ++q)
            rows += ",NA";
        if (!Classes.empty())
            rows += ",NA";
        rows += '\n';
    }
    return rows;
}

} // namespace mm1sim
