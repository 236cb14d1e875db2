/*
 * Packs a chunk into one flat message and unpacks it again: a fixed head, then Part, then Rows,
 * whose length is whatever remains.
 */
#include "mpi/finished_chunk.hpp"

#include <cstring>

namespace mm1sim {

namespace {

// The index, the part's length and the flag of whole, ahead of the texts.
constexpr std::size_t HeadSize = 2 * sizeof(std::uint64_t) + 1;

} // namespace

std::string ChunkMessage(const TFinishedChunk& chunk)
{
    std::string bytes(HeadSize, '\0');
    const std::uint64_t partSize = chunk.Part.size();
    // Raw copies keep the machine's byte order, so sender and reader must share it.
    std::memcpy(bytes.data(), &chunk.Index, sizeof chunk.Index);
    std::memcpy(bytes.data() + sizeof chunk.Index, &partSize, sizeof partSize);
    bytes[HeadSize - 1] = chunk.Whole ? 'W' : 'C';
    bytes.reserve(HeadSize + chunk.Part.size() + chunk.Rows.size());
    return bytes.append(chunk.Part).append(chunk.Rows);
}

TFinishedChunk ReadChunkMessage(std::string_view bytes)
{
    if (bytes.size() < HeadSize || (bytes[HeadSize - 1] != 'W' && bytes[HeadSize - 1] != 'C'))
        throw EChunkMessage("a rank sent a message that is no chunk of runs");
    TFinishedChunk chunk;
    std::uint64_t partSize = 0;
    std::memcpy(&chunk.Index, bytes.data(), sizeof chunk.Index);
    std::memcpy(&partSize, bytes.data() + sizeof chunk.Index, sizeof partSize);
    chunk.Whole = bytes[HeadSize - 1] == 'W';
    bytes.remove_prefix(HeadSize);
    // substr would silently shorten a Part whose stated length runs past the end, so that is
    // refused first.
    if (partSize > bytes.size() || (!chunk.Whole && partSize > 0))
        throw EChunkMessage("a rank sent a message that is no chunk of runs");
    chunk.Part = bytes.substr(0, partSize);
    // In a 30-byte message with partSize 5, 13 bytes follow the 17-byte head: 5 of Part, 8 of
    // Rows.
    chunk.Rows = bytes.substr(partSize);
    return chunk;
}

} // namespace mm1sim
