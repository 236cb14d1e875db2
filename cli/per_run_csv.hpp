#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

#include "experiment/seeded_experiment.hpp"

namespace mm1sim {

// One CSV row per run, in the order given, under a header: run index, the
// designed five results (shortest text that reads back to the same double),
// the events handled, then the family's results; in a sweep, a row per point
// of each run with the point's index (from 0) last. Rows reach the file whole
// and at least every quarter second, so a long experiment can be watched with
// `tail -f`.
class TPerRunCsv {
public:
    // Write the header to `out`, which stays the caller's; `name` names it in
    // messages; `sweep` adds the point column. Raises Exception if it cannot
    // be written.
    TPerRunCsv(std::ostream& out, std::string name, bool sweep = false);
    // Add the rows of `row`, one a point. O(points).
    void Row(const TRunRow& row);
    // Hand the rows so far to the file if a quarter second has passed.
    void Flush();
    // Hand every row to the file; raises Exception if any write failed.
    void Finish();

private:
    void Check();

    std::ostream& Out;
    std::string Name;
    bool Sweep;
    std::chrono::steady_clock::time_point LastFlush;
};

} // namespace mm1sim
