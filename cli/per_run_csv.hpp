#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/per_run_rows.hpp"
#include "experiment/seeded_experiment.hpp"

namespace mm1sim {

// One CSV row per run, in the order given, under a header, as TPerRunRows
// writes them. Rows reach the file whole and at least every quarter second,
// so a long experiment can be watched with `tail -f`.
class TPerRunCsv {
public:
    // Write the header to `out`, which stays the caller's; `name` names it in
    // messages; a sweep in `plan` adds the point's columns. Raises Exception
    // if it cannot be written. O(points).
    TPerRunCsv(std::ostream& out, std::string name, const TExperimentPlan& plan = {});
    // Add the rows of `row`, one a point. O(points).
    void Row(const TRunRow& row);
    // Add whole rows that TPerRunRows of the same plan wrote, in one write.
    // O(size of the text).
    void Rows(std::string_view text);
    // Hand the rows so far to the file if a quarter second has passed.
    void Flush();
    // Hand every row to the file; raises Exception if any write failed.
    void Finish();

private:
    void Check();

    std::ostream& Out;
    std::string Name;
    TPerRunRows Format;
    std::chrono::steady_clock::time_point LastFlush;
};

} // namespace mm1sim
