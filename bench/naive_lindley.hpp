#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "experiment/experiment.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

// The second yardstick: the simplest correct program for the designed M/M/1
// experiment, with none of the model's machinery. Each client's wait follows
// Lindley's recursion, wait(n+1) = max(0, wait(n) + service(n) - gap(n+1)),
// and every time is -mean * ln U, U from xoshiro256** and glibc's log. The
// results have the model's laws (the event past the horizon is handled as the
// model handles it), not its draws, so the figures differ from mm1sim-cli's.
class TNaiveLindley {
public:
    // Mean and population variance of each of the designed quantities.
    struct TFigures {
        std::array<double, 5> Mean{};
        std::array<double, 5> Variance{};
        std::uint64_t Events = 0;
    };

    // Run `run` of the experiment with `seed`, on xoshiro256** seeded with
    // four SplitMix64 outputs from SplitMix64(seed) XOR run. Exponential laws
    // only; the means and the horizon come from `parameters`. O(clients).
    TRunResult Run(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t run,
                   std::uint64_t& events);

    // Runs 0 .. runs - 1, their results summed by Welford's updates. O(runs).
    TFigures Experiment(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t runs);

private:
    struct TPending {
        std::uint64_t Client;
        double Start;
    };
    // Clients whose service starts after the latest arrival, oldest first;
    // kept between runs so that a run allocates nothing once it has grown.
    std::vector<TPending> Pending;
};

} // namespace mm1sim
