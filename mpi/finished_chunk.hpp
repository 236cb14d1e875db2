#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/errors.hpp"

namespace mm1sim {

// What a rank sends rank 0 of a chunk it has ended, while the others still
// compute: the part file text of its sums, when the job keeps a checkpoint,
// and the per-run rows of its runs done, when it writes them.
struct TFinishedChunk {
    // Its place among the stage's chunks, from 0.
    std::uint64_t Index = 0;
    // Whether every run of the chunk is done; else Rows holds the rows of the
    // runs done before a failure or a stop, and Part is empty.
    bool Whole = false;
    std::string Part;
    std::string Rows;

    bool operator==(const TFinishedChunk&) const = default;
};

// A message that is no chunk of this version's: the ranks run other programs.
class EChunkMessage : public Exception {
public:
    using Exception::Exception;
};

// `chunk` as the bytes of one message. O(size of its texts).
std::string ChunkMessage(const TFinishedChunk& chunk);

// The chunk that ChunkMessage wrote as `bytes`. Raises EChunkMessage for
// bytes it cannot have written. O(size of the bytes).
TFinishedChunk ReadChunkMessage(std::string_view bytes);

} // namespace mm1sim
