#pragma once

#include <array>
#include <iosfwd>
#include <optional>

#include "cli/options.hpp"
#include "experiment/seeded_experiment.hpp"
#include "experiment/summary.hpp"
#include "experiment/theory.hpp"

namespace mm1sim {

// Everything a summary prints: the exact sums of the runs, their statistics
// and the theory beside them.
struct TReport {
    TPartialResult Result;
    double Confidence = 0.95;
    std::array<TSummary, QuantityCount> Summaries;
    TTheory Theory;
    double ElapsedSeconds = 0;
};

// The statistics and theory of `result` at `confidence`. A theory figure that
// cannot be had, or would take too long, is left out with its reason; it never
// sinks the report. O(1) for the statistics.
TReport MakeReport(const TPartialResult& result, double confidence, double elapsedSeconds);

// The figure of quantity `q` in one block of `r`'s theory; none where theory
// has none or leaves it out. O(1).
std::optional<double> SteadyStateValue(const TReport& r, TQuantity q);
std::optional<double> FiniteHorizonValue(const TReport& r, TQuantity q);
std::optional<double> ApproximationValue(const TReport& r, TQuantity q);

// Whether `lines` prints the family's added quantities: for every model but
// M/M/1 with an unlimited line, whose ten lines stay as they were. O(1).
bool ShowsAddedQuantities(const TModelParameters& p);

// Print `report` in `format` to `out`. O(1).
void PrintReport(std::ostream& out, TOutputFormat format, const TReport& report);

// Shortest text that reads back to the same double, with '.' whatever the
// locale. O(1).
std::string RoundTripText(double value);

} // namespace mm1sim
