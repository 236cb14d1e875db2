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

// The statistics and theory of `result` at `confidence`. Theory over a finite
// horizon is left out where it would take too long. O(1) for the statistics.
TReport MakeReport(const TPartialResult& result, double confidence, double elapsedSeconds);

// The steady-state figure of quantity `q` in `r`; none where theory has none
// or leaves it out. O(1).
std::optional<double> SteadyStateValue(const TReport& r, TQuantity q);

// The finite-horizon figure of quantity `q` in `r`; none where theory has
// none or leaves it out. O(1).
std::optional<double> FiniteHorizonValue(const TReport& r, TQuantity q);

// Print `report` in `format` to `out`. O(1).
void PrintReport(std::ostream& out, TOutputFormat format, const TReport& report);

// Shortest text that reads back to the same double, with '.' whatever the
// locale. O(1).
std::string RoundTripText(double value);

} // namespace mm1sim
