#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "cli/per_run_csv.hpp"
#include "experiment/seeded_experiment.hpp"
#include "mpi/finished_chunk.hpp"

namespace mm1sim {

// Rank 0's account of one stage's chunks, which the ranks end in any order:
// a chunk's rows go to the per-run file, and its part joins the runs done
// before it, once every chunk below it has come, so that the file holds the
// rows in run order and the runs done stay one range from the experiment's
// first, as a checkpoint needs. Keeps only the chunks waiting for one below.
class TChunksInOrder {
public:
    // `done`: the experiment's runs before the stage (a resumed part), none
    // at its start or when no parts come. `rows`: the caller's file of rows,
    // null when none is written. O(1).
    TChunksInOrder(std::optional<TPartialResult> done, TPerRunCsv* rows);

    // Take `chunk`, keeping it until the chunks below it have come. A chunk
    // that is not whole ends the order after its rows: no later chunk counts,
    // and the ones kept are dropped. Raises EPartFile or std::invalid_argument
    // for a part that does not follow the runs done, Exception for rows that
    // cannot be written. O(size of the chunks it lets through).
    void Add(TFinishedChunk chunk);
    // The stage's whole chunks in order from its first. O(1).
    std::uint64_t InOrder() const { return Next; }
    // The chunks kept waiting for one below them. O(1).
    std::size_t Waiting() const { return Kept.size(); }
    // The runs done from the experiment's first without a gap; none before
    // the first part. O(1).
    const std::optional<TPartialResult>& Done() const { return Sums; }

private:
    std::optional<TPartialResult> Sums;
    TPerRunCsv* Rows;
    std::map<std::uint64_t, TFinishedChunk> Kept;
    std::uint64_t Next = 0;
    bool Ended = false;
};

} // namespace mm1sim
