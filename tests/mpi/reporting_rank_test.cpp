/*
 * Checks which rank of a parallel stage gets to explain the stage's end, and with which exit
 * status. Each table row holds one pair per rank, an exit status and an optional failing run, and
 * the verdict ReportingRank must draw from them. In these cases termination outranks interruption,
 * which outranks a rank's own ExitFailure status, which outranks a failing run.
 */
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.hpp"
#include "mpi/reporting_rank.hpp"

using namespace mm1sim;

namespace {

// Stands both for a rank without a failing run and for a stage without a verdict.
constexpr std::nullopt_t None = std::nullopt;

struct ReportingCase {
    // Becomes the test's suffix, so it must be unique in the table and hold only letters, digits
    // or underscores.
    const char* name;
    // Each rank's news, in rank order.
    std::vector<TRankNews> ranks;
    // The reporting rank's index and exit status; empty when every rank has status 0 and no
    // failing run.
    std::optional<TStageVerdict> verdict;
};

class ReportingRankOf : public testing::TestWithParam<ReportingCase> {};

TEST_P(ReportingRankOf, AStageIsTheOneThatExplainsItsEnd)
{
    // Compares optionals, so an empty verdict matches only an empty one.
    EXPECT_EQ(ReportingRank(GetParam().ranks), GetParam().verdict);
}

// Among failing runs the lowest run number wins, not the lowest rank: 8200 on rank 0 loses to 4200
// on rank 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportingRankOf,
    testing::Values(
        ReportingCase{"NoRankFailedOrStopped", {{0, None}, {0, None}, {0, None}}, None},
        ReportingCase{"OneRankAlone", {{0, 17}}, TStageVerdict{0, ExitFailure}},
        ReportingCase{"FailureOnRankZeroOnly", {{0, 4000}, {0, None}, {0, None}}, TStageVerdict{0, ExitFailure}},
        // Rank 0 failed first, on a higher run than a rank after it.
        ReportingCase{"LowerFailingRunOnAHigherRank", {{0, 8200}, {0, None}, {0, 4200}},
                      TStageVerdict{2, ExitFailure}},
        ReportingCase{"LowerFailingRunOnTheMiddleRank", {{0, 9000}, {0, 4100}, {0, 5000}},
                      TStageVerdict{1, ExitFailure}},
        ReportingCase{"LowerFailingRunOnTheLastOfSixteen",
                      {{0, 70000}, {0, None}, {0, None}, {0, None}, {0, None}, {0, None}, {0, None}, {0, None},
                       {0, None}, {0, None}, {0, None}, {0, None}, {0, None}, {0, None}, {0, None}, {0, 61439}},
                      TStageVerdict{15, ExitFailure}},
        ReportingCase{"SignalBesideALowerFailure", {{0, 4000}, {ExitInterrupted, None}},
                      TStageVerdict{1, ExitInterrupted}},
        ReportingCase{"SignalOnTheRankThatFailed", {{0, None}, {ExitTerminated, 5000}, {0, 4000}},
                      TStageVerdict{1, ExitTerminated}},
        ReportingCase{"BreakdownBesideAFailingRun", {{0, 3000}, {ExitFailure, None}}, TStageVerdict{1, ExitFailure}},
        ReportingCase{"TerminateOutranksInterrupt", {{ExitInterrupted, None}, {0, None}, {ExitTerminated, None}},
                      TStageVerdict{2, ExitTerminated}},
        ReportingCase{"InterruptOutranksABreakdown", {{ExitFailure, None}, {ExitInterrupted, None}},
                      TStageVerdict{1, ExitInterrupted}},
        ReportingCase{"LowestOfTheRanksWithTheSameSignal",
                      {{0, None}, {ExitInterrupted, None}, {ExitInterrupted, None}},
                      TStageVerdict{1, ExitInterrupted}}),
    [](const auto& info) { return info.param.name; });

} // namespace
