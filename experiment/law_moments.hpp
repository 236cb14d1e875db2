#pragma once

#include "sim/law.hpp"

namespace mm1sim {

// Squared coefficient of variation (variance over mean squared) of `law`,
// whatever its mean: exponential 1, deterministic 0, Erlang with K phases
// 1/K, gamma, lognormal, uniform and hyperexponential the square of their
// parameter, empirical the population variance of its values over their mean
// squared. NaN for an empirical law without values or with a mean of 0.
// O(1), O(number of values) for an empirical law.
double SquaredCv(const TLaw& law);

} // namespace mm1sim
