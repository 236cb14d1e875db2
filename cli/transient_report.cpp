/*
 * Writes a report's time-grid series as JSON or as TSV. Both forms walk one table of columns, so
 * their names, order and gaps agree. The series are computed from the report only when its plan
 * has a grid, one set per station for a network. Each column's function then points at its values
 * inside a set, or gives null where they are missing, which becomes JSON null or NA.
 */
#include "cli/transient_report.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "experiment/transient_series.hpp"

namespace mm1sim {

namespace {

// The series' columns, in their order in JSON and TSV. A whole series is
// missing (null, NA) where it does not exist: half-widths of a single run,
// exact curves beyond theory's reach.
struct TTransientColumn {
    const char* Name;
    // Gives a pointer into the series passed in, not a copy, so it is good only while that series
    // lives.
    const TGridSeries* (*Series)(const TTransientSeries&);
};

// Takes the optional by reference and returns the address of the value inside it, so the optional
// must outlive the result.
const TGridSeries* Given(const std::optional<TGridSeries>& s) { return s ? &*s : nullptr; }

constexpr TTransientColumn TransientColumns[] = {
    {"time", [](const TTransientSeries& s) { return &s.Time; }},
    {"waiting_mean", [](const TTransientSeries& s) { return &s.Waiting.Mean; }},
    {"waiting_half_width", [](const TTransientSeries& s) { return Given(s.Waiting.HalfWidth); }},
    {"busy_mean", [](const TTransientSeries& s) { return &s.Busy.Mean; }},
    {"busy_half_width", [](const TTransientSeries& s) { return Given(s.Busy.HalfWidth); }},
    {"waiting_exact", [](const TTransientSeries& s) { return Given(s.WaitingExact); }},
    {"busy_exact", [](const TTransientSeries& s) { return Given(s.BusyExact); }},
};

std::optional<TTransientSeries> SeriesOf(const TReport& report)
{
    if (!report.Result.Plan.Grid)
        return std::nullopt;
    return MakeTransientSeries(report.Result, report.Confidence);
}

// A network's stations' series by name, in the model's order; none without
// the grid.
std::vector<std::pair<std::string, TTransientSeries>> StationSeries(const TReport& report)
{
    const TExperimentPlan& plan = report.Result.Plan;
    std::vector<std::pair<std::string, TTransientSeries>> stations;
    if (!plan.Grid)
        return stations;
    // Needs plan.Network to be set, as both callers check first. Series i is paired with station
    // i, so the two lists must keep the same order.
    std::vector<TTransientSeries> series = MakeNetworkTransientSeries(report.Result, report.Confidence);
    for (std::size_t i = 0; i < series.size(); ++i)
        stations.emplace_back(plan.Network->Stations[i].Name, std::move(series[i]));
    return stations;
}

nlohmann::ordered_json JsonSeries(const TTransientSeries& series)
{
    using nlohmann::ordered_json;
    ordered_json transient = ordered_json::object();
    for (const TTransientColumn& column : TransientColumns) {
        const TGridSeries* values = column.Series(series);
        transient[column.Name] = values ? ordered_json(*values) : ordered_json(nullptr);
    }
    return transient;
}

// The rows of one series, each after `start` (the station's name and a tab,
// or nothing).
void PrintRows(std::ostream& out, const std::string& start, const TTransientSeries& series)
{
    for (std::size_t j = 0; j < GridPoints; ++j) {
        out << start;
        // Empty before the first cell and a tab from then on, so that no row ends in a stray tab.
        const char* tab = "";
        for (const TTransientColumn& column : TransientColumns) {
            const TGridSeries* values = column.Series(series);
            out << tab << (values ? RoundTripText((*values)[j]) : std::string("NA"));
            tab = "\t";
        }
        out << '\n';
    }
}

} // namespace

nlohmann::ordered_json JsonTransient(const TReport& report)
{
    using nlohmann::ordered_json;
    if (report.Result.Plan.Network) {
        // Tested here because StationSeries gives an empty list without a grid, which would come
        // out as an empty object instead of null.
        if (!report.Result.Plan.Grid)
            return nullptr;
        ordered_json stations = ordered_json::object();
        for (const auto& [name, series] : StationSeries(report))
            stations[name] = JsonSeries(series);
        return stations;
    }
    const std::optional<TTransientSeries> series = SeriesOf(report);
    if (!series)
        return nullptr;
    return JsonSeries(*series);
}

void PrintTransientTsv(std::ostream& out, const TReport& report)
{
    const bool network = report.Result.Plan.Network.has_value();
    const char* tab = "";
    if (network) {
        out << "station";
        tab = "\t";
    }
    // The header goes out before the grid is looked at; without one, the loop over stations or the
    // test of the single series below then adds no rows.
    for (const TTransientColumn& column : TransientColumns) {
        out << tab << column.Name;
        tab = "\t";
    }
    out << '\n';
    if (network) {
        for (const auto& [name, series] : StationSeries(report))
            PrintRows(out, name + '\t', series);
        return;
    }
    if (const std::optional<TTransientSeries> series = SeriesOf(report))
        PrintRows(out, "", *series);
}

} // namespace mm1sim
