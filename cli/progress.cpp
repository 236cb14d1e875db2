#include "cli/progress.hpp"

#include <cstdio>
#include <ostream>

namespace mm1sim {

std::string ProgressText(std::uint64_t done, std::uint64_t total, bool stage, double elapsedSeconds)
{
    const double rate = done / elapsedSeconds;
    const double left = rate > 0 ? (total - done) / rate : 0;
    // A search judges its target only at the end of a stage, so that end is
    // the nearest count it may stop at; kept short enough for one line of a
    // terminal 80 columns wide.
    char line[160];
    std::snprintf(line, sizeof line, "%llu of %llu runs%s, %.0f runs/s, %.0f s left",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                  stage ? " this stage (may stop there)" : "", rate, left);
    return line;
}

TProgress::TProgress(std::ostream& err, bool enabled, std::uint64_t total)
    : Err(err), Enabled(enabled), Total(total), Start(TClock::now()), Last(Start)
{
}

void TProgress::BeginStage(std::uint64_t end)
{
    Total = end;
    Stage = true;
}

void TProgress::Update(std::uint64_t done)
{
    if (!Enabled)
        return;
    const TClock::time_point now = TClock::now();
    const double elapsed = std::chrono::duration<double>(now - Start).count();
    if (elapsed < 1 || now - Last < std::chrono::milliseconds(250))
        return;
    Last = now;
    Err << '\r' << ProgressText(done, Total, Stage, elapsed) << "  " << std::flush;
    Printed = true;
}

void TProgress::Finish()
{
    if (Printed)
        Err << "\r\033[K" << std::flush;
    Printed = false;
}

} // namespace mm1sim
