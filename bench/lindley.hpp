#pragma once

#include <cstdint>

#include "experiment/experiment.hpp"
#include "sim/uniform_source.hpp"

namespace mm1sim {

// One run of the same system without events or objects: the Lindley
// recursion wait(n+1) = max(0, wait(n) + service(n) - gap(n+1)) over arrivals
// up to the horizon, drawing the gap and then the service of each client from
// `source` after one reseed. The least work any simulation of this model does;
// the benchmark's yardstick. `clients` receives the number of arrivals. O(clients).
TRunResult LindleyRun(TUniformSource& source, std::int64_t& clients);

} // namespace mm1sim
