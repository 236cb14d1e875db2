#pragma once

#include <cstdint>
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

// Exact expectations over [0, T] from the model's start state: one client
// arriving, and starting service, at time 0. Both figures are computed from a
// truncated sum of non-negative terms, so they never exceed the true values.
struct TFiniteHorizonTheory {
    // E[number of service starts in [0, T]], counting the one at time 0. Short
    // of the true value by at most T * max(lambda, mu) * TruncatedMass.
    double Served;
    // E[(1/T) * integral_0^T (N(t) - 1)^+ dt]: time-average number waiting.
    double AverageQueueLength;
    // Probability mass of the time-averaged distribution of N, (1/T) *
    // integral_0^T P(N(t) = n) dt, that the truncation left out (< tolerance).
    double TruncatedMass;
    std::int64_t States; // states kept after truncation
    std::int64_t Steps;  // uniformization terms summed
};

// The finite-horizon figures of `p`, by uniformization of the birth-death
// chain of N(t), the number in system, with sums and state space cut where
// less than `tolerance` of the mass lies beyond. Nothing as soon as the work
// is bound to pass `maxWork` state-steps (long horizons, or a line that
// grows). Raises std::invalid_argument unless every parameter is positive and
// finite, tolerance lies in (0, 1e-3], maxWork is positive and finite, and
// T * (lambda + mu) does not underflow to zero. O(Steps * States), at most
// about maxWork.
std::optional<TFiniteHorizonTheory> FiniteHorizon(const TModelParameters& p, double tolerance = 1e-12,
                                                  double maxWork = 4e9);

} // namespace mm1sim
