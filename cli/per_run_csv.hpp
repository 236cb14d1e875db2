#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "experiment/seeded_experiment.hpp"

namespace mm1sim {

// One CSV row per run, in the order given, under a header: run index, the
// designed five results (shortest text that reads back to the same double),
// the events handled, then the family's results; in a sweep, a row per point
// of each run with the point's index (from 0) among the family's results, and
// each swept option's value at the point in a column of its own, named by the
// option, at the end. Rows reach the file whole
// and at least every quarter second, so a long experiment can be watched with
// `tail -f`.
class TPerRunCsv {
public:
    // Write the header to `out`, which stays the caller's; `name` names it in
    // messages; a sweep in `plan` adds the point's columns. Raises Exception
    // if it cannot be written. O(points).
    TPerRunCsv(std::ostream& out, std::string name, const TExperimentPlan& plan = {});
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
    // Whether rows carry the point's index: a sweep of more than one point,
    // as a sweep of one value has always been written without it.
    bool Sweep;
    // Each point's cells of the swept values, each with its comma before it.
    std::vector<std::string> PointValues;
    std::chrono::steady_clock::time_point LastFlush;
};

} // namespace mm1sim
