#include "cli/progress.hpp"

#include <cstdio>
#include <ostream>

namespace mm1sim {

TProgress::TProgress(std::ostream& err, bool enabled, std::uint64_t total)
    : Err(err), Enabled(enabled), Total(total), Start(TClock::now()), Last(Start)
{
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
    const double rate = done / elapsed;
    const double left = rate > 0 ? (Total - done) / rate : 0;
    char line[160];
    std::snprintf(line, sizeof line, "\r%llu of %llu runs, %.0f runs/s, %.0f s left  ",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(Total), rate, left);
    Err << line << std::flush;
    Printed = true;
}

void TProgress::Finish()
{
    if (Printed)
        Err << "\r\033[K" << std::flush;
    Printed = false;
}

} // namespace mm1sim
