#pragma once

#include <cstdint>
#include <vector>

#include "experiment/seeded_experiment.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

// The benchmarks' yardstick: the seeded single-server runs computed with no
// calendar, no heap and no objects. Lindley's recursion in absolute times
// gives each client's service start, B(n) = max(A(n), B(n-1) + S(n-1)); it
// draws as the model does (the next gap and the client's service at each
// arrival, each from its own stream; a departure before an arrival at one
// time), so every run gives the model's results bit for bit and the two
// programs compute the same statistics. One server, an unlimited line and no
// warm-up only.
class TLindley {
public:
    // Run `run` of the experiment with `parameters` and `seed`, drawn from
    // RunEngines(seed, run). O(clients).
    TRunRecord Run(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t run);

    // Every run of `plan`, one after another, added up as RunSeededExperiment
    // adds them. O(plan.Runs) runs.
    TPartialResult Experiment(const TExperimentPlan& plan);

private:
    struct TWaiting {
        double ArrivedAt;
        double Service;
    };
    // The waiting clients, oldest first; kept between runs so that a run
    // allocates nothing once the line has grown.
    std::vector<TWaiting> Line;
};

// The draws of runs firstRun .. firstRun + runs - 1 of the experiment with
// `parameters` and `seed` and nothing else: each run's two streams of
// RunEngines(seed, run), a gap and a service a client as a run draws them,
// until a client arrives past the horizon, added up with no line and no
// accounting. The yardstick of what a run cannot do without. Returns the sum
// of every time drawn. O(clients).
double DrawsOnly(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t firstRun, std::uint64_t runs);

} // namespace mm1sim
