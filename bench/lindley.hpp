#pragma once

#include <cstdint>

#include "app/experiment.hpp"
#include "sim/uniform_source.hpp"

// One run of the same system without events or objects: the Lindley
// recursion wait(n+1) = max(0, wait(n) + service(n) - gap(n+1)) over arrivals
// up to the horizon, drawing the gap and then the service of each client from
// `source` after one reseed. The least work any simulation of this model does;
// the benchmark's yardstick. `clients` receives the number of arrivals. O(clients).
TRunResult LindleyRun(TUniformSource& source, std::int64_t& clients);
