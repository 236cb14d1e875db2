#pragma once

#include <cstdint>
#include <vector>

#include "experiment/seeded_experiment.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

// The waiting line changed at Time: from then on Waiting clients wait.
struct TLineChange {
    double Time;
    std::int64_t Waiting;

    bool operator==(const TLineChange&) const = default;
};

// A service began at Time for a client that had waited Wait, leaving Waiting
// clients in line.
struct TServiceStart {
    double Time;
    double Wait;
    std::int64_t Waiting;
};

// One run of a seeded experiment, told event by event by the model itself.
struct TDayTrace {
    // The run's results: the row the experiment gives for it.
    TRunRecord Record;
    // Model time of the last event handled, the first one past the horizon.
    double End = 0;
    // Every change of the number waiting, in time order; the line is empty
    // before the first.
    std::vector<TLineChange> Line;
    // Every service start, in order.
    std::vector<TServiceStart> Services;
};

// Run `run` of the experiment with `seed` and `parameters`: its results as
// RunSeeded gives them, and its line and service starts as the clients'
// trace of that run (TraceClients) tells them, under any discipline but ps,
// where nobody waits in a line apart. O(one run) in time and memory.
TDayTrace TraceDay(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t run);

} // namespace mm1sim
