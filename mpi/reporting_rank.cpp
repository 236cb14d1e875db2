#include "mpi/reporting_rank.hpp"

#include "cli/cli.hpp"

namespace mm1sim {

std::optional<TStageVerdict> ReportingRank(std::span<const TRankNews> ranks)
{
    std::optional<TStageVerdict> stop, failure;
    std::optional<std::uint64_t> lowest;
    for (std::size_t r = 0; r < ranks.size(); ++r) {
        const TRankNews& news = ranks[r];
        if (news.StopCode != 0 && (!stop || news.StopCode > stop->ExitCode))
            stop = TStageVerdict{static_cast<int>(r), news.StopCode};
        if (news.LowestFailure && (!lowest || *news.LowestFailure < *lowest)) {
            lowest = news.LowestFailure;
            failure = TStageVerdict{static_cast<int>(r), ExitFailure};
        }
    }
    // A signal, or a rank that cannot go on, ends the job whatever its runs
    // did, and is what the user must hear of.
    return stop ? stop : failure;
}

} // namespace mm1sim
