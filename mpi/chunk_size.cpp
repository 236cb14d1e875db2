#include "mpi/chunk_size.hpp"

#include <algorithm>

namespace mm1sim {

namespace {

// Chunks each rank takes in a stage when the runs allow: more rounds even out
// ranks whose runs take unequal times, fewer keep the threads of a rank busy.
constexpr std::uint64_t Rounds = 8;

} // namespace

std::uint64_t RunsPerChunk(std::uint64_t runs, int ranks, int jobs)
{
    const auto r = static_cast<std::uint64_t>(std::max(ranks, 1));
    const auto j = static_cast<std::uint64_t>(std::max(jobs, 1));
    // No chunk above a rank's even share, rounded down, so that the chunks
    // number at least the ranks.
    const std::uint64_t share = runs / r;
    const std::uint64_t rounds = runs / (r * Rounds) + (runs % (r * Rounds) != 0 ? 1 : 0);
    return std::clamp<std::uint64_t>(std::max(std::min(j, share), rounds), 1, MaxRunsPerChunk);
}

} // namespace mm1sim
