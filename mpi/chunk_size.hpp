#pragma once

#include <cstdint>

namespace mm1sim {

// The most runs of one chunk: when a run fails, the runs below it still to do
// are about one round of chunks, a fraction of a second at the model's usual
// size.
inline constexpr std::uint64_t MaxRunsPerChunk = 4096;

// The runs of each chunk of a stage of `runs` runs, which `ranks` ranks take
// in turn (rank r: chunks r, r + ranks, ...), each on `jobs` threads. Small
// enough that every rank gets a chunk whenever runs >= ranks and that each
// rank gets several rounds of them, so that a slow rank holds the others up
// by a fraction of its share; large enough that a rank's threads all have a
// run when the runs allow; never above MaxRunsPerChunk. At least 1. O(1).
std::uint64_t RunsPerChunk(std::uint64_t runs, int ranks, int jobs);

} // namespace mm1sim
