#pragma once

#include <iosfwd>

#include <nlohmann/json.hpp>

#include "cli/report.hpp"

namespace mm1sim {

// The report's grid as JSON: an object of arrays of GridPoints numbers
// (times, means and half-widths of the number waiting and the busy servers,
// their exact curves), or null when the plan had no grid. O(GridPoints)
// beside the exact curves.
nlohmann::ordered_json JsonTransient(const TReport& report);

// The same series as TSV to `out`: a header and one row per grid time, the
// columns in the JSON object's order, NA where JSON has null; the header
// alone when the plan had no grid. O(GridPoints) beside the exact curves.
void PrintTransientTsv(std::ostream& out, const TReport& report);

} // namespace mm1sim
