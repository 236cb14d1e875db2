#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace mm1sim {

// The text of the progress line: `done` of `total` runs after `elapsedSeconds`
// (above 0), the rate and the time left until `total`. `stage`: `total` ends
// the stage of a search for precision under way, which the search may stop at
// or go on past. O(1).
std::string ProgressText(std::uint64_t done, std::uint64_t total, bool stage, double elapsedSeconds);

// Progress of a long experiment on a terminal: runs done, rate and time left,
// on one line that is rewritten. Silent for the first second, so short
// experiments print nothing.
class TProgress {
public:
    // Report to `err` about `total` runs, only if `enabled`.
    TProgress(std::ostream& err, bool enabled, std::uint64_t total);
    // A search for precision has begun the stage that ends after `end` runs
    // in all, the runs of the stages before counted: the line counts up to
    // it. O(1).
    void BeginStage(std::uint64_t end);
    // `done` runs have finished; prints at most four times a second. O(1).
    void Update(std::uint64_t done);
    // Clear the line if anything was printed. O(1).
    void Finish();

private:
    using TClock = std::chrono::steady_clock;
    std::ostream& Err;
    bool Enabled;
    std::uint64_t Total;
    bool Stage = false;
    TClock::time_point Start;
    TClock::time_point Last;
    bool Printed = false;
};

} // namespace mm1sim
