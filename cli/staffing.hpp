#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "experiment/quantity.hpp"
#include "experiment/seeded_experiment.hpp"
#include "experiment/summary.hpp"
#include "network/network_model.hpp"

namespace mm1sim {

// The most servers --staff-for tries when --staff-max is not given.
inline constexpr std::int64_t DefaultStaffMax = 1000;

// What --staff-for asks of a staffing: the mean of one quantity of the
// single station, or of station Station of a network, at least or at most
// Threshold.
struct TStaffingTarget {
    TQuantity Quantity = TQuantity::AverageWait;
    // Unset for a single station.
    std::optional<std::size_t> Station;
    // ">=" when set, "<=" otherwise.
    bool AtLeast = false;
    double Threshold = 0;
    // As given on the command line, for the outputs.
    std::string Text;
    // The most servers tried (--staff-max).
    std::int64_t MaxServers = DefaultStaffMax;
    // The piece of the staffed station's servers' schedule being staffed,
    // where it has one: WithServers sets that piece and every later one.
    std::optional<std::size_t> Piece;

    bool operator==(const TStaffingTarget&) const = default;
};

// `text`, "QUANTITY>=X" or "QUANTITY<=X" with QUANTITY a JSON name of
// Quantities() and X a finite decimal (a sign allowed), or with `network`
// "STATION.QUANTITY>=X" naming one of its stations that has servers (not a
// delay station). Raises EOptionValue saying what is wrong. O(length).
TStaffingTarget ReadStaffingTarget(const std::string& text, const std::optional<TNetworkModel>& network);

// Whether a staffing whose quantity's mean has the confidence interval
// `interval` meets `target`: the whole interval on the target's side of the
// threshold, the threshold itself included. No interval meets nothing. O(1).
bool Meets(const TStaffingTarget& target, const std::optional<TInterval>& interval);

// One staffing simulated: its servers, the quantity's mean, the interval
// of that mean, and whether it meets the target.
struct TStaffingTry {
    std::int64_t Servers = 0;
    double Mean = 0;
    std::optional<TInterval> Interval;
    bool Met = false;

    bool operator==(const TStaffingTry&) const = default;
};

// How a search for the fewest servers ended.
struct TStaffingOutcome {
    // The staffing chosen: the fewest servers found to meet the target, or
    // when none up to the limit does, the one whose mean came closest to
    // the threshold.
    std::int64_t Servers = 0;
    bool Met = false;
    // The experiment of that staffing.
    TPartialResult Result;
    // Every staffing simulated, in the order tried.
    std::vector<TStaffingTry> Tried;
};

// `plan` with the staffed station's servers (the single station's, or the
// target's station of a network, or of its schedule the target's piece and
// those after it) set to `servers`. O(stations + pieces).
TExperimentPlan WithServers(const TExperimentPlan& plan, const TStaffingTarget& target, std::int64_t servers);

// The servers of the staffed station in `plan`, as WithServers set them. O(1).
std::int64_t StaffedServers(const TExperimentPlan& plan, const TStaffingTarget& target);

// The fewest servers the search considers: those that bring the staffed
// station's load below 1, floor(arrival rate x mean service) + 1, where its
// line has no bound (with arrivals on a schedule, at their highest rate in
// the window); 1 where patience or a capacity bounds it, or in a closed
// network. O(stations^3 + pieces).
std::int64_t LeastServers(const TExperimentPlan& plan, const TStaffingTarget& target);

// The most servers the search considers: target.MaxServers, or the staffed
// station's capacity when that is less. O(1).
std::int64_t MostServers(const TExperimentPlan& plan, const TStaffingTarget& target);

// Theory's answer: the least servers from `least` to `most` whose
// steady-state figure (or where there is none, the approximation's) of the
// target's quantity meets the threshold; `most` when theory has figures but
// none of them meets; none where theory has no figure for the quantity.
// O((most - least) x the theory of one staffing).
std::optional<std::int64_t> TheoryServers(const TExperimentPlan& plan, const TStaffingTarget& target,
                                          std::int64_t least, std::int64_t most);

// The experiment of one staffing: the exact sums of every run of the plan it
// is given, computed wherever the program computes, in one process or
// across the ranks of an MPI job.
using TStaffingExperiment = std::function<TPartialResult(const TExperimentPlan&)>;

// The fewest servers that meet `target` at `confidence`, each staffing run
// on the runs of `plan` (the same seed for all): from theory's answer, or
// without one from LeastServers, down while one fewer still meets, up while
// the staffing does not, never below LeastServers nor above MostServers.
// `compute` computes the runs of the plan it is given; whatever it raises
// passes on. O(staffings tried) experiments.
TStaffingOutcome FindStaffing(const TExperimentPlan& plan, const TStaffingTarget& target, double confidence,
                              const TStaffingExperiment& compute);

// What sets a staffing's plan apart from the plan searched where the
// staffed station's servers follow a schedule: the window judged and every
// piece's servers, {warm-up, horizon, servers of piece 0, ...}; empty
// otherwise. O(pieces).
std::vector<double> ScheduleStage(const TExperimentPlan& plan, const TStaffingTarget& target);

// `plan` with the window and the pieces' servers of `stage`, as
// ScheduleStage gives them for a plan of the same model. O(stations +
// pieces).
TExperimentPlan WithScheduleStage(const TExperimentPlan& plan, const TStaffingTarget& target,
                                  const std::vector<double>& stage);

// One piece of a schedule staffed: the stretch of the day it was judged
// over and the fewest servers found for it, as FindStaffing found them.
struct TStaffedPiece {
    double From = 0;
    double Until = 0;
    std::int64_t Servers = 0;
    bool Met = false;
    std::vector<TStaffingTry> Tried;
};

// The staffing of a station whose servers follow a schedule.
struct TScheduleStaffing {
    // In the order of the day.
    std::vector<TStaffedPiece> Pieces;
    // Whether every piece met the target.
    bool Met = false;
    // The experiment of the whole day with the servers found.
    TPartialResult Result;
};

// The fewest servers piece by piece of the schedule of the target's
// station, in the order of the day: piece k is judged over its own stretch,
// from its start to its end (the run's end for the last piece that starts
// in the run), each staffing run from time 0 with the servers found for the
// pieces before it and the candidate from piece k on, the warm-up not
// applied. A repeating schedule's first period is staffed, and repeats.
// Pieces that start after the run's end keep their servers. `compute` as
// for FindStaffing. O(pieces x staffings tried) experiments, then the day's.
TScheduleStaffing FindScheduleStaffing(const TExperimentPlan& plan, const TStaffingTarget& target, double confidence,
                                       const std::function<TPartialResult(const TExperimentPlan&)>& compute);

} // namespace mm1sim
