#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "cli/staffing.hpp"
#include "experiment/precision.hpp"
#include "experiment/seeded_experiment.hpp"
#include "experiment/summary.hpp"
#include "theory/network_theory.hpp"
#include "theory/theory.hpp"

namespace mm1sim {

// A point's difference from a sweep's first point in one quantity, run by
// run on the same streams: its mean, the interval from the runs' paired
// differences, and for comparison the interval that two independent
// experiments would give (the two standard errors added in quadrature).
struct TPairedDifference {
    double Mean = 0;
    std::optional<TInterval> Interval;
    std::optional<TInterval> UnpairedInterval;
};

// What the report says of one point: the model, or one point of a sweep.
struct TPointReport {
    TModelParameters Parameters;
    // The swept option's value at this point; empty without a sweep.
    std::string Value;
    // The second swept option's value at this point; empty without one.
    std::string Value2;
    std::array<TSummary, QuantityCount> Summaries;
    // Each quantity's ReportedPercentiles across runs, read from its bins;
    // none where the sums came without bins.
    std::array<std::array<std::optional<double>, std::size(ReportedPercentiles)>, QuantityCount> Percentiles{};
    TTheory Theory;
    std::uint64_t Events = 0;
    // From a sweep's second point on.
    std::optional<std::array<TPairedDifference, QuantityCount>> Differences;
    // A network's station at its first point: MSER-5's warm-up from the
    // station's grid of states, as TReport's for a single station; none
    // elsewhere.
    std::optional<double> SuggestedWarmUp;
};

// What the report says of one point of a network: the network, or one
// point of a sweep of its model file.
struct TNetworkPointReport {
    // The swept paths' values at this point; empty without a sweep.
    std::string Value;
    std::string Value2;
    TNetworkModel Network;
    // Each station in the model's order, named in Value, with its
    // differences from the first point from a sweep's second point on.
    std::vector<TPointReport> Stations;
    // Where the model reports classes, each station's classes, station i's
    // class c at i * classes + c, each named in Value; else empty.
    std::vector<TPointReport> Classes;
    // The network's own quantities.
    std::array<TSummary, NetworkQuantityCount> Summaries;
    std::array<std::array<std::optional<double>, std::size(ReportedPercentiles)>, NetworkQuantityCount> Percentiles{};
    std::optional<std::array<TPairedDifference, NetworkQuantityCount>> Differences;
    // Its steady-state theory; unset without theory.
    std::optional<TNetworkTheory> Theory;
    std::uint64_t Events = 0;
};

// What a search for the fewest servers found (--staff-for), beside the
// experiment of the staffing it chose.
struct TStaffingReport {
    TStaffingTarget Target;
    std::int64_t Servers = 0;
    bool Met = false;
    // The most servers the search could try (MostServers).
    std::int64_t MostServers = 0;
    // Every staffing simulated, in the order tried.
    std::vector<TStaffingTry> Tried;
    // The staffed station of a network; empty for a single station.
    std::string Station;
    // Where its servers follow a schedule, each piece's staffing in the
    // order of the day (Servers then the most of them); else empty.
    std::vector<TStaffedPiece> Pieces = {};
};

// Everything a summary prints: the exact sums of the runs, their statistics
// and the theory beside them, point by point for a sweep.
struct TReport {
    TPartialResult Result;
    double Confidence = 0.95;
    // The model, or the sweep's first point, as Points.front() has them.
    std::array<TSummary, QuantityCount> Summaries;
    TTheory Theory;
    // Every point, the first included; one without a sweep.
    std::vector<TPointReport> Points;
    // How a search for precision went, when there was one.
    std::optional<TPrecisionTarget> PrecisionTarget;
    std::optional<TPrecisionOutcome> Precision;
    // MSER-5's warm-up from the runs' grid of states; none without a grid or
    // with too few grid times.
    std::optional<double> SuggestedWarmUp;
    double ElapsedSeconds = 0;
    // The runs the figures are of, as ranges (first, last) in run order,
    // for parts merged with gaps between them; empty for the plan's one range.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> RunsIncluded;
    // A network's stations in the model's order, each named in Value, and
    // the network's own quantities; empty for a single station.
    std::vector<TPointReport> Stations;
    std::array<TSummary, NetworkQuantityCount> NetworkSummaries;
    std::array<std::array<std::optional<double>, std::size(ReportedPercentiles)>, NetworkQuantityCount>
        NetworkPercentiles{};
    // A network's steady-state theory; unset for a single station, or
    // without theory.
    std::optional<TNetworkTheory> NetworkTheory;
    // A network's every point, the first included (whose figures are also
    // Stations, NetworkSummaries, NetworkPercentiles and NetworkTheory); one
    // without a sweep, none for a single station.
    std::vector<TNetworkPointReport> NetworkPoints;
    // The search that chose the staffing of the figures; none without
    // --staff-for.
    std::optional<TStaffingReport> Staffing;
};

// "0 to 99, 200 to 299": the ranges as the table and messages name them. O(ranges).
std::string RangesText(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges);

// The statistics and theory of `result` at `confidence`. A theory figure that
// cannot be had, or would take too long, is left out with its reason; it never
// sinks the report. O(points) for the statistics.
TReport MakeReport(const TPartialResult& result, double confidence, double elapsedSeconds);

// The same with how a search for precision went; without `theory`, the
// statistics alone, theory and the suggested warm-up left empty. O(points).
TReport MakeReport(const TPartialResult& result, double confidence, double elapsedSeconds,
                   const std::optional<TPrecisionTarget>& target, const std::optional<TPrecisionOutcome>& outcome,
                   bool theory = true);

// The figure of quantity `q` in one block of theory; none where theory has
// none or leaves it out. O(1).
std::optional<double> SteadyStateValue(const TTheory& t, TQuantity q);
std::optional<double> FiniteHorizonValue(const TTheory& t, TQuantity q);
std::optional<double> ApproximationValue(const TTheory& t, TQuantity q);
// The same for the model, or a sweep's first point. O(1).
std::optional<double> SteadyStateValue(const TReport& r, TQuantity q);
std::optional<double> FiniteHorizonValue(const TReport& r, TQuantity q);
std::optional<double> ApproximationValue(const TReport& r, TQuantity q);

// Whether `lines` prints the family's added quantities: for every model but
// M/M/1 with an unlimited line of patient clients and no service level,
// whose ten lines stay as they were. O(1).
bool ShowsAddedQuantities(const TModelParameters& p);

// The warning, for standard error, that a search for precision ended at its
// run limit short of its target; empty when it was met. O(1).
std::string PrecisionWarning(const TReport& report);

// Print `report` in `format` to `out`. O(points).
void PrintReport(std::ostream& out, TOutputFormat format, const TReport& report);

// Shortest text that reads back to the same double, with '.' whatever the
// locale. O(1).
std::string RoundTripText(double value);

} // namespace mm1sim
