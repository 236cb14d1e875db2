#pragma once

#include <string>
#include <variant>

#include "theory/theory.hpp"

namespace mm1sim {

// Finite-horizon figures and how they were cut.
struct TFiniteHorizonResult {
    TTheoryFigures Figures;
    TFiniteHorizonDetail Detail;
};

// The exact expectations over the measured window of a model with
// exponential gaps and services, by uniformization of the birth-death chain
// of the number in system from the run's start state; or why there are none.
// Limits as for Theory. At most about maxWork state-steps.
std::variant<TFiniteHorizonResult, std::string> BirthDeathWindow(const TModelParameters& p, double tolerance,
                                                                  double maxWork);

} // namespace mm1sim
