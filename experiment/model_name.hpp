#pragma once

#include <string>

#include "sim/model_parameters.hpp"

namespace mm1sim {

// The model in Kendall's notation, A/S/C or A/S/C/K: M for exponential, D
// for deterministic, E3 for erlang:3, H2 for hyperexponential, G for the other
// laws ("M/M/1", "M/D/2/10", "G/E3/4"). O(1).
std::string KendallNotation(const TModelParameters& p);

} // namespace mm1sim
