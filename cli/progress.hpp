#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>

namespace mm1sim {

// Progress of a long experiment on a terminal: runs done, rate and time left,
// on one line that is rewritten. Silent for the first second, so short
// experiments print nothing.
class TProgress {
public:
    // Report to `err` about `total` runs, only if `enabled`.
    TProgress(std::ostream& err, bool enabled, std::uint64_t total);
    // `done` runs have finished; prints at most four times a second. O(1).
    void Update(std::uint64_t done);
    // Clear the line if anything was printed. O(1).
    void Finish();

private:
    using TClock = std::chrono::steady_clock;
    std::ostream& Err;
    bool Enabled;
    std::uint64_t Total;
    TClock::time_point Start;
    TClock::time_point Last;
    bool Printed = false;
};

} // namespace mm1sim
