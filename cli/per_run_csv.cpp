#include "cli/per_run_csv.hpp"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "cli/report.hpp"

namespace mm1sim {

TPerRunCsv::TPerRunCsv(std::ostream& out, std::string name)
    : Out(out), Name(std::move(name)), LastFlush(std::chrono::steady_clock::now())
{
    // Out at once, so that `tail -f` shows the columns before the first row.
    Out << "run,served,average_wait,max_wait,average_queue_length,max_queue,events\n" << std::flush;
    Check();
}

void TPerRunCsv::Row(const TRunRecord& r)
{
    // One write per row, so an interruption between rows leaves whole rows.
    std::string row = std::to_string(r.Run);
    row += ',';
    row += std::to_string(r.Result.Served);
    row += ',';
    row += RoundTripText(r.Result.AverageWait);
    row += ',';
    row += RoundTripText(r.Result.MaxWait);
    row += ',';
    row += RoundTripText(r.Result.AverageQueueLength);
    row += ',';
    row += std::to_string(r.Result.MaxQueue);
    row += ',';
    row += std::to_string(r.Events);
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
