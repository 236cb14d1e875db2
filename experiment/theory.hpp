#pragma once

#include <optional>

#include "sim/model_parameters.hpp"

namespace mm1sim {

// Steady-state figures of M/M/1 with load rho < 1, to set the runs' results
// against.
struct TSteadyStateTheory {
    double Served;             // lambda * T: clients served over the horizon in steady state
    double AverageWait;        // W_q = rho / (mu - lambda)
    double AverageQueueLength; // L_q = rho^2 / (1 - rho)
};

// The steady-state figures of `p`; nothing when the load is 1 or more (no
// steady state). Raises std::invalid_argument unless every parameter is
// positive and finite. O(1).
std::optional<TSteadyStateTheory> SteadyState(const TModelParameters& p);

} // namespace mm1sim
