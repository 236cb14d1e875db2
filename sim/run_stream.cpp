/*
 * Expands a seed and run number into engine states and streams; both functions must draw their
 * first four words alike, or RunEngine would stop matching RunEngines' Arrivals.
 */
#include "sim/run_stream.hpp"

namespace mm1sim {

TRunEngine RunEngine(std::uint64_t seed, std::uint64_t run) noexcept
{
    std::uint64_t s = seed;
    std::uint64_t h = SplitMix64(s) ^ run;
    using Word = pcg_extras::pcg128_t;
    // Declarators initialise left to right, fixing which output each word gets; calls placed
    // directly in the constructor's arguments would have no guaranteed order.
    const Word w0 = SplitMix64(h), w1 = SplitMix64(h), w2 = SplitMix64(h), w3 = SplitMix64(h);
    return TRunEngine((w0 << 64) | w1, (w2 << 64) | w3);
}

TRunEngines RunEngines(std::uint64_t seed, std::uint64_t run) noexcept
{
    std::uint64_t s = seed;
    std::uint64_t h = SplitMix64(s) ^ run;
    using Word = pcg_extras::pcg128_t;
    Word w[8];
    for (Word& word : w)
        word = SplitMix64(h);
    return {TRunEngine((w[0] << 64) | w[1], (w[2] << 64) | w[3]), TRunEngine((w[4] << 64) | w[5], (w[6] << 64) | w[7])};
}

} // namespace mm1sim
