#include "cli/per_run_csv.hpp"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "cli/report.hpp"

namespace mm1sim {

namespace {

// `text` as one CSV cell: quoted, its quotes doubled, where a comma, quote or
// line end in it (a file name may hold any) would split the row.
std::string CsvCell(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string cell = "\"";
    for (const char c : text)
        cell += c == '"' ? std::string("\"\"") : std::string(1, c);
    return cell + '"';
}

} // namespace

TPerRunCsv::TPerRunCsv(std::ostream& out, std::string name, const TExperimentPlan& plan)
    : Out(out), Name(std::move(name)), Sweep(!plan.SweepPoints.empty()), LastFlush(std::chrono::steady_clock::now())
{
    // The swept values come last, so that the older columns keep their places.
    for (std::size_t point = 0; point < plan.SweepValues.size(); ++point)
        PointValues.push_back(',' + CsvCell(plan.SweepValues[point]) +
                              (plan.SweepOption2.empty() ? "" : ',' + CsvCell(plan.SweepValues2[point])));
    // The designed model's columns and the events first, as they always
    // were; the family's quantities after them.
    std::string header = "run";
    for (const TQuantityInfo& q : Quantities().first<DesignedQuantityCount>())
        header += ',' + std::string(q.Key);
    header += ",events";
    for (const TQuantityInfo& q : Quantities().subspan<DesignedQuantityCount, PlacedQuantityCount - DesignedQuantityCount>())
        header += ',' + std::string(q.Key);
    if (Sweep)
        header += ",point";
    for (const TQuantityInfo& q : Quantities().subspan<PlacedQuantityCount>())
        header += ',' + std::string(q.Key);
    for (const std::string& option : {plan.SweepOption, plan.SweepOption2})
        if (!option.empty())
            header += ',' + option.substr(2);
    // Out at once, so that `tail -f` shows the columns before the first row.
    Out << header << '\n' << std::flush;
    Check();
}

void TPerRunCsv::Row(const TRunRow& r)
{
    // One write per run, so an interruption between runs leaves whole rows.
    std::string rows;
    const auto add = [this, &r, &rows](const TRunResult& result, std::int64_t events, std::size_t point) {
        const auto cell = [&result](const TQuantityInfo& q) {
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
        for (const TQuantityInfo& q : Quantities().subspan<PlacedQuantityCount>())
            rows += ',' + cell(q);
        if (!PointValues.empty())
            rows += PointValues[point];
        rows += '\n';
    };
    add(r.Result, r.Events, 0);
    for (std::size_t p = 0; p < r.Others.size(); ++p)
        add(r.Others[p].Result, r.Others[p].Events, p + 1);
    Out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
    Check();
}

void TPerRunCsv::Flush()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - LastFlush < std::chrono::milliseconds(250))
        return;
    LastFlush = now;
    Out.flush();
    Check();
}

void TPerRunCsv::Finish()
{
    Out.flush();
    Check();
}

void TPerRunCsv::Check()
{
    if (!Out)
        throw Exception("cannot write the per-run rows to " + Name + ": " +
                        std::strerror(errno != 0 ? errno : EIO));
}

} // namespace mm1sim
