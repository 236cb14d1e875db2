#include "cli/per_run_csv.hpp"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace mm1sim {

TPerRunCsv::TPerRunCsv(std::ostream& out, std::string name, const TExperimentPlan& plan)
    : Out(out), Name(std::move(name)), Format(plan), LastFlush(std::chrono::steady_clock::now())
{
    // Out at once, so that `tail -f` shows the columns before the first row.
    Out << Format.Header() << std::flush;
    Check();
}

// One write per run, so an interruption between runs leaves whole rows.
void TPerRunCsv::Row(const TRunRow& r) { Rows(Format.Text(r)); }

void TPerRunCsv::Rows(std::string_view text)
{
    Out.write(text.data(), static_cast<std::streamsize>(text.size()));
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
