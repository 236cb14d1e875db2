#include "cli/transient_report.hpp"

#include <optional>
#include <ostream>
#include <string>

#include "experiment/transient_series.hpp"

namespace mm1sim {

namespace {

// The series' columns, in their order in JSON and TSV. A whole series is
// missing (null, NA) where it does not exist: half-widths of a single run,
// exact curves beyond theory's reach.
struct TTransientColumn {
    const char* Name;
    const TGridSeries* (*Series)(const TTransientSeries&);
};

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

} // namespace

nlohmann::ordered_json JsonTransient(const TReport& report)
{
    using nlohmann::ordered_json;
    const std::optional<TTransientSeries> series = SeriesOf(report);
    if (!series)
        return nullptr;
    ordered_json transient = ordered_json::object();
    for (const TTransientColumn& column : TransientColumns) {
        const TGridSeries* values = column.Series(*series);
        transient[column.Name] = values ? ordered_json(*values) : ordered_json(nullptr);
    }
    return transient;
}

void PrintTransientTsv(std::ostream& out, const TReport& report)
{
    const char* tab = "";
    for (const TTransientColumn& column : TransientColumns) {
        out << tab << column.Name;
        tab = "\t";
    }
    out << '\n';
    const std::optional<TTransientSeries> series = SeriesOf(report);
    if (!series)
        return;
    for (std::size_t j = 0; j < GridPoints; ++j) {
        tab = "";
        for (const TTransientColumn& column : TransientColumns) {
            const TGridSeries* values = column.Series(*series);
            out << tab << (values ? RoundTripText((*values)[j]) : std::string("NA"));
            tab = "\t";
        }
        out << '\n';
    }
}

} // namespace mm1sim
