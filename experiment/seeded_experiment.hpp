#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "experiment/experiment.hpp"
#include "experiment/moments.hpp"
#include "sim/errors.hpp"
#include "sim/model_observer.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

// The five measured quantities in output order.
enum class TQuantity { Served, AverageWait, MaxWait, AverageQueueLength, MaxQueue };
inline constexpr std::size_t QuantityCount = 5;

// The result of quantity `q` in `r`, as a double. O(1).
double QuantityValue(const TRunResult& r, TQuantity q) noexcept;

// Runs FirstRun .. FirstRun + Runs - 1 of the experiment with seed Seed: run i
// draws from the stream of (Seed, i) alone, so any range of runs gives the same
// results wherever and in whatever order it is computed.
struct TExperimentPlan {
    TModelParameters Parameters;
    std::uint64_t Seed = 0;
    std::uint64_t FirstRun = 0;
    std::uint64_t Runs = 1;

    bool operator==(const TExperimentPlan&) const = default;
};

// One finished run: its index, five results and the events it handled.
struct TRunRecord {
    std::uint64_t Run = 0;
    TRunResult Result;
    std::int64_t Events = 0;
};

// What a range of runs adds up to, exactly: the power sums of each quantity
// and the events handled. Two parts of one experiment combine into the same
// sums in any order and grouping.
struct TPartialResult {
    TExperimentPlan Plan;
    std::array<TMoments, QuantityCount> Moments;
    std::uint64_t Events = 0;

    bool operator==(const TPartialResult&) const = default;
};

// Run `run` of the experiment with `seed` and `parameters`, telling
// `observer` (if given) of each change. Returns false, leaving `record` unset,
// once `stop` reads true. O(one run).
bool RunSeeded(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t run,
               const std::atomic<bool>& stop, TRunRecord& record, TModelObserver* observer = nullptr);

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
    // Called in run order, from the calling thread, for each finished run.
    std::function<void(const TRunRecord&)> PerRun;
    // Called from the calling thread with the number of runs done, every so
    // often while the experiment goes on: after some hundreds of runs, or
    // about every 0.1 s while runs are slow, also while runs are in progress
    // when Jobs > 1.
    std::function<void(std::uint64_t)> Progress;
    // Computes one run as RunSeeded does; empty means RunSeeded with the
    // plan's parameters and seed. Lets tests make a chosen run fail.
    std::function<bool(std::uint64_t run, const std::atomic<bool>& stop, TRunRecord& record)> Run;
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
// (either first) of one experiment: same parameters and seed, and together
// no more than 2^63 - 1 runs and 2^64 - 1 events. O(1).
void CheckJoinable(const TPartialResult& a, const TPartialResult& b);

// The union of two consecutive ranges of one experiment (see CheckJoinable). O(1).
TPartialResult Join(const TPartialResult& a, const TPartialResult& b);

} // namespace mm1sim
