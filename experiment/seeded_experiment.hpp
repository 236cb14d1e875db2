#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "experiment/experiment.hpp"
#include "experiment/moments.hpp"
#include "experiment/network_quantity.hpp"
#include "experiment/percentile_bins.hpp"
#include "experiment/quantity.hpp"
#include "network/network_model.hpp"
#include "sim/errors.hpp"
#include "sim/model_observer.hpp"
#include "sim/model_parameters.hpp"
#include "sim/queue_system.hpp"

namespace mm1sim {

// Runs FirstRun .. FirstRun + Runs - 1 of the experiment with seed Seed: run i
// draws from the stream of (Seed, i) alone, so any range of runs gives the same
// results wherever and in whatever order it is computed.
//
// A sweep runs the same runs at several points, models that differ in one
// option, or in two over the grid of their values: run i of every point draws
// from the same streams, so that the points' differences are paired on
// common random numbers.
struct TExperimentPlan {
    TExperimentPlan() = default;
    // Runs firstRun .. firstRun + runs - 1 of one model with `seed`, without
    // a sweep or a grid. O(1).
    TExperimentPlan(TModelParameters parameters, std::uint64_t seed, std::uint64_t firstRun, std::uint64_t runs)
        : Parameters(std::move(parameters)), Seed(seed), FirstRun(firstRun), Runs(runs)
    {
    }

    // The model; a sweep's first point.
    TModelParameters Parameters;
    // A network of stations in place of Parameters' single station, whose
    // horizon and warm-up it has; unset for a single station.
    std::optional<TNetworkModel> Network;
    std::uint64_t Seed = 0;
    std::uint64_t FirstRun = 0;
    std::uint64_t Runs = 1;
    // A sweep's option, as on the command line ("--servers"), and each
    // point's value as given, the first point's included; empty otherwise.
    std::string SweepOption;
    std::vector<std::string> SweepValues;
    // A second swept option and its value at each point, as for the first;
    // empty without one. The points are then the grid of the two options'
    // values, the first's outer.
    std::string SweepOption2;
    std::vector<std::string> SweepValues2;
    // The models of a sweep's points after the first, in order; for a
    // network's sweep, whose points are NetworkSweepPoints, Parameters
    // again, one a point, which carry the horizon and warm-up they share.
    std::vector<TModelParameters> SweepPoints;
    // A network's sweep: the networks of its points after the first, in
    // order; empty otherwise.
    std::vector<TNetworkModel> NetworkSweepPoints;
    // Whether each run of the first point records its state on the grid, for
    // the suggested warm-up and the transient picture.
    bool Grid = false;

    bool operator==(const TExperimentPlan&) const = default;
};

// Point `point` (from 0) of `plan`'s sweep as the outputs name it: each swept
// option without its dashes and its value there, "servers=2" or
// "servers=2,capacity=5". O(length).
std::string SweepPointName(const TExperimentPlan& plan, std::size_t point);

// A run's results at one point of a sweep, and the events it handled.
struct TPointRun {
    TRunResult Result;
    std::int64_t Events = 0;
    // A network's stations after the first, whose results are Result, and
    // the network's own figures; empty and zero for a single station.
    std::vector<TRunResult> Stations;
    TNetworkResult Network{};
    // A network's clients routed, as TRunRow's Routes.
    std::vector<std::vector<std::int64_t>> Routes;
};

// What a finished run's per-run rows show: its index, results and the events
// it handled, at each point of a sweep.
struct TRunRow {
    std::uint64_t Run = 0;
    TRunResult Result;
    std::int64_t Events = 0;
    // At a sweep's points after the first.
    std::vector<TPointRun> Others;
    // A network's stations after the first (whose results are Result), and
    // the network's own figures; empty and zero for a single station.
    std::vector<TRunResult> Stations;
    TNetworkResult Network{};
    // A network's clients routed after a service ending in the window, as
    // TNetworkMeasures::Routes counts them; empty for a single station. Only
    // the rows carry them: the sums and part files have no place for them.
    std::vector<std::vector<std::int64_t>> Routes;
};

// One finished run: its row, and its state on the grid when the plan asks
// for it: a network's first station's in Grid, and those of its stations
// after the first in StationGrids, in the model's order.
struct TRunRecord : TRunRow {
    TStateGrid Grid;
    std::vector<TStateGrid> StationGrids;
};

// The state on the grid added up over runs: at each grid time, the sums of
// the number waiting and of the busy servers, and of their squares. Integers,
// so exact in any order; 128 bits hold 2^63 runs of lines as long as memory
// allows.
struct TGridSums {
    __extension__ typedef unsigned __int128 TCount;
    using TCounts = std::array<TCount, GridPoints>;
    TCounts Waiting{}, WaitingSquares{}, Busy{}, BusySquares{};

    // Add one run's grid. O(GridPoints).
    void Add(const TStateGrid& grid) noexcept;
    TGridSums& operator+=(const TGridSums& other) noexcept;
    bool operator==(const TGridSums&) const = default;
};

// The power sums and percentile bins of N quantities over a range of runs.
template <std::size_t N>
struct TBlockSums {
    std::array<TMoments, N> Moments;
    std::array<TPercentileBins, N> Bins;

    // Add one run's values, checked beforehand. O(N).
    void Add(const std::array<double, N>& values)
    {
        for (std::size_t q = 0; q < N; ++q) {
            Moments[q].Add(values[q]);
            Bins[q].Add(values[q]);
        }
    }
    TBlockSums& operator+=(const TBlockSums& other)
    {
        for (std::size_t q = 0; q < N; ++q) {
            Moments[q] += other.Moments[q];
            Bins[q] += other.Bins[q];
        }
        return *this;
    }
    bool operator==(const TBlockSums&) const = default;
};

// What a range of runs adds up to at a sweep's point after the first: the
// power sums and percentile bins of each quantity, the power sums of each
// quantity's difference from the first point run by run, and the events
// handled.
struct TPointSums {
    std::array<TMoments, QuantityCount> Moments;
    std::array<TMoments, QuantityCount> Differences;
    std::uint64_t Events = 0;
    std::array<TPercentileBins, QuantityCount> Bins;
    // A network's point: its stations after the first (whose sums are the
    // ones above) and the network's own quantities, each with the power sums
    // of its differences from the first point; empty and zero for a single
    // station.
    struct TStation {
        TBlockSums<QuantityCount> Sums;
        std::array<TMoments, QuantityCount> Differences;

        bool operator==(const TStation&) const = default;
    };
    std::vector<TStation> Stations;
    TBlockSums<NetworkQuantityCount> Network;
    std::array<TMoments, NetworkQuantityCount> NetworkDifferences;

    bool operator==(const TPointSums&) const = default;
};

// What a range of runs adds up to, exactly: the power sums and percentile
// bins of each quantity and the events handled, at each point, and the grid. Two parts of one
// experiment combine into the same sums in any order and grouping.
struct TPartialResult {
    TExperimentPlan Plan;
    // At the model, or a sweep's first point.
    std::array<TMoments, QuantityCount> Moments;
    std::uint64_t Events = 0;
    // At a sweep's points after the first, one each.
    std::vector<TPointSums> Others;
    // All zero unless the plan asks for the grid; a network's first
    // station's.
    TGridSums Grid;
    // At the model, or a sweep's first point.
    std::array<TPercentileBins, QuantityCount> Bins;
    // A network's stations after the first (whose sums are Moments and
    // Bins), and the network's own quantities; empty and zero for a single
    // station.
    std::vector<TBlockSums<QuantityCount>> Stations;
    TBlockSums<NetworkQuantityCount> Network;
    // The grids of a network's stations after the first when the plan asks
    // for the grid, in the model's order; else empty.
    std::vector<TGridSums> StationGrids;

    // Add the record of one run of the plan. Raises std::invalid_argument, the
    // sums unchanged, when a value is not finite. O(points).
    void Add(const TRunRecord& record);
    // Add the sums of other runs of the same plan, the plan unchanged.
    // O(points).
    void AddSums(const TPartialResult& other);

    bool operator==(const TPartialResult&) const = default;
};

// The empty sums of `plan`: one TPointSums per further point, one block per
// station of a network after the first, at each point, and one grid per such
// station when the plan asks for the grid. O(points stations).
TPartialResult EmptyResult(const TExperimentPlan& plan);

// Run `run` of the experiment with `seed` and `parameters` on the streams of
// RunEngines(seed, run), telling `observer` (if given) of each change. A run
// in which no client begins service in the measured window has an average
// wait of 0. Returns false, leaving `record` unset, once `stop` reads true.
// O(one run).
bool RunSeeded(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t run,
               const std::atomic<bool>& stop, TRunRecord& record, TModelObserver* observer = nullptr);

// Run `run` of `plan` at each of its points, with the grid of the first when
// the plan asks (every station's, for a network): RunSeeded at every point,
// on the same streams; a network's run on NetworkEngines(seed, run). Returns false,
// `record` part-filled, once `stop` reads true. O(points runs).
bool RunPlanned(const TExperimentPlan& plan, std::uint64_t run, const std::atomic<bool>& stop, TRunRecord& record);

// The experiment was stopped before it finished.
class ECancelled : public Exception {
public:
    ECancelled();
};

// How RunSeededExperiment does its work.
struct TRunOptions {
    // Worker threads: 1 runs in the calling thread, more on oneTBB (the
    // calling thread then waits, polling Stop and calling Progress).
    int Jobs = 1;
    // Set by the caller (from a signal handler, say) to stop the experiment.
    // Only read: the runner winds its workers down with flags of its own. May
    // be null.
    const std::atomic<bool>* Stop = nullptr;
    // Called in run order, from the calling thread, with each finished run's
    // row. Parallel runs keep a chunk of rows, without their grids, until
    // the runs below them are done.
    std::function<void(const TRunRow&)> PerRun;
    // Called from the calling thread with the number of runs done, every so
    // often while the experiment goes on: after some hundreds of runs, or
    // about every 0.1 s while runs are slow, also while runs are in progress
    // when Jobs > 1.
    std::function<void(std::uint64_t)> Progress;
    // Computes one run as RunSeeded does; empty means RunSeeded with the
    // plan's parameters and seed. Lets tests make a chosen run fail.
    std::function<bool(std::uint64_t run, const std::atomic<bool>& stop, TRunRecord& record)> Run;
    // Called from the calling thread with the run whose failure is about to
    // be passed on, so that a message can name it; not for a stop request or
    // a failing PerRun or Progress. May be empty.
    std::function<void(std::uint64_t run)> Failed;
};

// Compute every run of `plan` and add up their results. Memory stays bounded
// whatever the run count. Raises std::invalid_argument for a plan with no runs,
// a range past 2^64 or jobs below 1, and ECancelled once Stop reads true.
// When runs fail, passes on the failure of the lowest-numbered one, whatever
// Jobs and timing: every run below it is finished, runs above it are stopped
// or never started. A run that gives up without being asked to stop fails
// with ECancelled. A PerRun or Progress failure ends the experiment at once
// with that failure. O(plan.Runs) runs, spread over Jobs threads.
TPartialResult RunSeededExperiment(const TExperimentPlan& plan, const TRunOptions& options = {});

// Raise std::invalid_argument unless `a` and `b` are consecutive ranges
// (either first) of one experiment: same parameters (or network) and seed, and together
// no more than 2^63 - 1 runs and 2^64 - 1 events. O(1).
void CheckJoinable(const TPartialResult& a, const TPartialResult& b);

// The union of two consecutive ranges of one experiment (see CheckJoinable). O(1).
TPartialResult Join(const TPartialResult& a, const TPartialResult& b);

} // namespace mm1sim
