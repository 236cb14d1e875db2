#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace mm1sim {

// How a stage of an MPI job went on one rank.
struct TRankNews {
    // The exit code of the rank's stop: a signal's, or ExitFailure for a
    // failure outside any run; 0 when it did not stop.
    int StopCode = 0;
    // The lowest-numbered run that failed on the rank, if any did.
    std::optional<std::uint64_t> LowestFailure;

    bool operator==(const TRankNews&) const = default;
};

// Who explains the end of a stage that did not finish, and the exit code of
// every rank.
struct TStageVerdict {
    int Rank = 0;
    int ExitCode = 0;

    bool operator==(const TStageVerdict&) const = default;
};

// The verdict on a stage from every rank's news, in rank order: when a rank
// stopped, the lowest rank with the highest stop code speaks, with that code;
// else the rank holding the lowest failing run, with ExitFailure, so that the
// failure reported is the same for any rank count. None when every rank
// finished its runs. O(ranks).
std::optional<TStageVerdict> ReportingRank(std::span<const TRankNews> ranks);

} // namespace mm1sim
