/*
 * Restores index order to chunks that come in any order: Add parks each in a map and drains its
 * front while that key equals Next.
 */
#include "mpi/chunks_in_order.hpp"

#include <utility>

#include "experiment/part_file.hpp"

namespace mm1sim {

TChunksInOrder::TChunksInOrder(std::optional<TPartialResult> done, TPerRunCsv* rows)
    : Sums(std::move(done)), Rows(rows)
{
}

void TChunksInOrder::Add(TFinishedChunk chunk)
{
    // A key below Next would stay at the map's front and block the loop for good.
    if (Ended || chunk.Index < Next)
        return;
    const std::uint64_t index = chunk.Index;
    Kept.insert_or_assign(index, std::move(chunk));
    // Chunks 2 and 1 wait; 0 then lets all three through, leaving Next at 3.
    while (!Kept.empty() && Kept.begin()->first == Next) {
        const TFinishedChunk first = std::move(Kept.begin()->second);
        Kept.erase(Kept.begin());
        if (Rows != nullptr && !first.Rows.empty())
            Rows->Rows(first.Rows);
        if (!first.Whole) {
            Ended = true;
            Kept.clear();
            return;
        }
        if (!first.Part.empty()) {
            const TPartialResult part = ReadPart(first.Part);
            Sums = Sums ? Join(*Sums, part) : part;
        }
        ++Next;
    }
}

} // namespace mm1sim
