#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/model_parameters.hpp"

namespace mm1sim {

// What queueing theory expects of the measured quantities over the measured
// window [WarmUp, WarmUp + Horizon]; the maxima have no figure.
struct TTheoryFigures {
    std::optional<double> Served;             // clients who begin service in the window
    std::optional<double> AverageWait;        // mean wait in line of those clients (W_q)
    std::optional<double> AverageQueueLength; // time-average number waiting (L_q)
    std::optional<double> Utilisation;        // busy server time / (Servers * Horizon)
    std::optional<double> Lost;               // arrivals turned away in the window
    std::optional<double> TimeInSystem;       // mean wait and service of those done in the window (W)
    // Figures of impatient clients and of a service level, set only where
    // a model has them (unset unless named).
    std::optional<double> Abandoned = std::nullopt;      // clients who abandon in the window
    std::optional<double> AbandonedShare = std::nullopt; // P(abandon) of a client not lost
    std::optional<double> AbandonedWait = std::nullopt;  // mean wait of those who abandon
    std::optional<double> ServedWithin = std::nullopt;   // P(service begins within TAU)
};

// One kind of theory: its figures, or why there are none.
struct TTheoryBlock {
    std::optional<TTheoryFigures> Figures;
    // Why Figures, or some of them, are absent; empty when all are there.
    std::string Reason;
};

// How the finite-horizon figures were cut. Each of them is a sum of
// non-negative terms, so truncation only makes it smaller: Served is short of
// the exact value by at most
//     max(lambda, Servers mu) Horizon (TruncatedMass + 4u (Events + 1024)),
// Lost and Utilisation likewise with lambda Horizon and Horizon alone in
// place of max(lambda, Servers mu) Horizon, where u = 2^-53 and
// Events = (lambda + Servers mu) (WarmUp + Horizon). The second term bounds
// rounding: each jump of the chain moves its distribution by at most 4u in
// total probability, and the Poisson weights are carried at most 511 factors
// from an anchor. Rounding may also make a figure exceed the exact one by at
// most that second term.
struct TFiniteHorizonDetail {
    // Probability mass of the time-averaged distribution of the number in
    // system over the window that the cuts left out; below the tolerance.
    double TruncatedMass;
    std::int64_t States; // states of the chain kept at the end
    std::int64_t Steps;  // uniformization jumps taken, warm-up included
};

// Every figure theory gives for one model.
struct TTheory {
    // Exact steady state: Erlang C for M/M/C, the finite chain for M/M/C/K,
    // Pollaczek-Khinchine for M/G/1, the same under lcfs and siro, and
    // under ps for exponential services; E[S] / (1 - rho) for M/G/1 under ps.
    TTheoryBlock SteadyState;
    // Exact expectations over the window from the run's start state (one
    // client arriving, and starting service, at time 0), for exponential gaps
    // and services; AverageWait has no finite-horizon figure.
    TTheoryBlock FiniteHorizon;
    std::optional<TFiniteHorizonDetail> FiniteHorizonDetail;
    // Approximate steady state where no exact one is known.
    TTheoryBlock Approximation;
    // "Kingman" (one server) or "Allen-Cunneen"; empty without approximation.
    std::string ApproximationMethod;
};

// All the theory of `p`. Never raises for parameters an experiment accepts:
// a figure that cannot be computed (too much work, underflow, overflow) is
// absent with a reason. The finite-horizon cuts leave out less than
// `tolerance` of the mass, in (0, 1e-3]; it is left out once it would take
// more than `maxWork` state-steps, positive and finite (MM1_ASSERT on both).
// O(Servers) for the steady state, at most about maxWork for the finite
// horizon.
TTheory Theory(const TModelParameters& p, double tolerance = 1e-12, double maxWork = 5e8);

// For each t in `times`, from time 0 of a run (before any warm-up): the exact
// E[number waiting at t] and E[busy servers at t] / Servers, from the run's
// start state, in the order of `times`. Nothing for laws that are not
// exponential, a time that is negative or not finite, or when the work would
// pass `maxWork` state-steps. Each pair leaves out less than `tolerance`
// of the probability mass per time before it. Limits as for Theory. O(work),
// at most about maxWork.
std::optional<std::vector<std::pair<double, double>>>
TransientCurve(const TModelParameters& p, std::span<const double> times, double tolerance = 1e-12,
               double maxWork = 5e8);

} // namespace mm1sim
