#include "cli/per_run_csv.hpp"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "cli/report.hpp"

namespace mm1sim {

TPerRunCsv::TPerRunCsv(std::ostream& out, std::string name)
    : Out(out), Name(std::move(name)), LastFlush(std::chrono::steady_clock::now())
{
    // The designed model's columns and the events first, as they always
    // were; the family's quantities after them.
    std::string header = "run";
    for (const TQuantityInfo& q : Quantities().first<DesignedQuantityCount>())
        header += ',' + std::string(q.Key);
    header += ",events";
    for (const TQuantityInfo& q : Quantities().subspan<DesignedQuantityCount>())
        header += ',' + std::string(q.Key);
    // Out at once, so that `tail -f` shows the columns before the first row.
    Out << header << '\n' << std::flush;
    Check();
}

void TPerRunCsv::Row(const TRunRecord& r)
{
    const auto cell = [&r](const TQuantityInfo& q) {
        const double v = q.Value(r.Result);
        return q.Whole ? std::to_string(static_cast<std::int64_t>(v)) : RoundTripText(v);
    };
    // One write per row, so an interruption between rows leaves whole rows.
    std::string row = std::to_string(r.Run);
    for (const TQuantityInfo& q : Quantities().first<DesignedQuantityCount>())
        row += ',' + cell(q);
    row += ',' + std::to_string(r.Events);
    for (const TQuantityInfo& q : Quantities().subspan<DesignedQuantityCount>())
        row += ',' + cell(q);
    row += '\n';
    Out.write(row.data(), static_cast<std::streamsize>(row.size()));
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
