#pragma once

#include <cstdint>
#include <vector>

#include "experiment/seeded_experiment.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

// The benchmarks' yardstick: the seeded runs computed with no calendar, no
// objects and no virtual calls. Lindley's recursion in absolute times gives
// each client's service start, B(n) = max(A(n), B(n-1) + S(n-1)); its draws
// are made in the order the model makes them (a gap at each arrival, a service
// at each service start, the later-scheduled of two simultaneous events
// first), so every run gives the model's results bit for bit and the two
// programs compute the same statistics.
class TLindley {
public:
    // Run `run` of the experiment with `parameters` and `seed`, drawn from
    // RunEngine(seed, run). Raises EZeroDivide at a zero draw, as the model
    // does. O(clients).
    TRunRecord Run(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t run);

    // Every run of `plan`, one after another, added up as RunSeededExperiment
    // adds them. O(plan.Runs) runs.
    TPartialResult Experiment(const TExperimentPlan& plan);

private:
    // Arrival times of the waiting clients, oldest first; kept between
    // runs so that a run allocates nothing once the line has grown.
    std::vector<double> Line;
};

} // namespace mm1sim
