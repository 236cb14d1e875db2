#pragma once

#include <iosfwd>

#include <nlohmann/json.hpp>

#include "cli/report.hpp"

namespace mm1sim {

// The report's grid as JSON: an object of arrays of GridPoints numbers
// (times, means and half-widths of the number waiting and the busy servers,
// their exact curves), or null when the plan had no grid. For a network, an
// object of such objects by station name, in the model's order, whose exact
// curves are null. O(stations GridPoints) beside the exact curves.
nlohmann::ordered_json JsonTransient(const TReport& report);

// The same series as TSV to `out`: a header and one row per grid time, the
// columns in the JSON object's order, NA where JSON has null; the header
// alone when the plan had no grid. For a network, long form: a first column
// "station" names the station of each row, and each station's rows follow
// the last one's, in the model's order. O(stations GridPoints) beside the
// exact curves.
void PrintTransientTsv(std::ostream& out, const TReport& report);

} // namespace mm1sim
