#pragma once

#include <cstdint>

#include <pcg_random.hpp>

namespace mm1sim {

// The generator every run draws from: PCG64 (128-bit state, 128-bit stream
// selector, XSL-RR output) from the PCG library. It passes TestU01's BigCrush
// and PractRand, starts a stream in a few nanoseconds, and draws about as fast
// as xoshiro256++ once the logarithm of each draw is counted.
using TRunEngine = pcg64;

// SplitMix64's step: advance `state` by the golden-ratio increment and return
// its mix of the new state. A bijection of the state, so distinct states give
// distinct outputs. O(1).
constexpr std::uint64_t SplitMix64(std::uint64_t& state) noexcept
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// The engine of run `run` of an experiment with seed `seed`, a function of the
// two alone:
//   key   = SplitMix64 of the seed;
//   h     = key XOR run (distinct runs of one seed get distinct h);
//   w0-w3 = four SplitMix64 outputs from state h;
//   state = w0 * 2^64 + w1, stream = w2 * 2^64 + w3.
// Streams and starting points both differ between runs, so no two runs share
// a stream. O(1).
TRunEngine RunEngine(std::uint64_t seed, std::uint64_t run) noexcept;

// The two streams of run `run` of an experiment with seed `seed`: the gaps
// between arrivals come from one, the service times from the other, so that
// the k-th client's gap and service are the same in any model of the family.
struct TRunEngines {
    // RunEngine(seed, run): state w0:w1, stream w2:w3.
    TRunEngine Arrivals;
    // From the next four SplitMix64 outputs w4-w7 of the same state h: state
    // w4 * 2^64 + w5, stream w6 * 2^64 + w7.
    TRunEngine Services;
};

// The streams of run `run` of the experiment with seed `seed`. O(1).
TRunEngines RunEngines(std::uint64_t seed, std::uint64_t run) noexcept;

// One uniform number in [0, 1) from the engine's next 64 bits: the top 53 of
// them scaled by 2^-53, so the same number on every compiler. O(1).
inline double UniformDraw(TRunEngine& engine) noexcept
{
    return static_cast<double>(engine() >> 11) * 0x1.0p-53;
}

} // namespace mm1sim
