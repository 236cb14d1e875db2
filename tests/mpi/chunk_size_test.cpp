#include <cstdint>

#include <gtest/gtest.h>

#include "mpi/chunk_size.hpp"

using namespace mm1sim;

namespace {

struct ChunkCase {
    const char* name;
    std::uint64_t runs;
    int ranks, jobs;
    std::uint64_t chunk;
};

class RunsPerChunkOf : public testing::TestWithParam<ChunkCase> {};

TEST_P(RunsPerChunkOf, AStage)
{
    const ChunkCase& c = GetParam();
    EXPECT_EQ(RunsPerChunk(c.runs, c.ranks, c.jobs), c.chunk);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunsPerChunkOf,
    testing::Values(
        // Twelve long runs on two ranks: six one-run chunks each, not one
        // chunk of twelve on rank 0.
        ChunkCase{"FewLongRunsOnTwoRanks", 12, 2, 1, 1},
        // Each rank's sixteen threads get its whole share at once.
        ChunkCase{"FewRunsOnManyThreads", 12, 2, 16, 6},
        // Each of a rank's sixteen threads gets a run of every chunk.
        ChunkCase{"AChunkPerThread", 100, 2, 16, 16},
        // ceil(1000 / (4 ranks * 8 rounds)) = 32 > 2 threads.
        ChunkCase{"SeveralRoundsEach", 1000, 4, 2, 32},
        ChunkCase{"OneRunPerRankAndOneOver", 5, 4, 16, 1},
        ChunkCase{"FewerRunsThanRanks", 2, 3, 1, 1},
        ChunkCase{"AHugeStage", 1000000000, 64, 16, MaxRunsPerChunk},
        ChunkCase{"JustUnderTheLimit", 2 * 8 * 4096, 2, 1, 4096},
        ChunkCase{"JustOverTheLimit", 2 * 8 * 4096 + 1, 2, 1, 4096}),
    [](const auto& info) { return info.param.name; });

TEST(RunsPerChunk, GivesEveryRankAChunkWheneverThereAreRunsEnough)
{
    for (std::uint64_t runs = 1; runs <= 300; ++runs)
        for (int ranks = 1; ranks <= 17; ++ranks)
            for (int jobs : {1, 2, 3, 16}) {
                const std::uint64_t chunk = RunsPerChunk(runs, ranks, jobs);
                ASSERT_GE(chunk, 1u);
                ASSERT_LE(chunk, MaxRunsPerChunk);
                const std::uint64_t chunks = (runs + chunk - 1) / chunk;
                if (runs >= static_cast<std::uint64_t>(ranks))
                    ASSERT_GE(chunks, static_cast<std::uint64_t>(ranks))
                        << runs << " runs, " << ranks << " ranks, " << jobs << " jobs: chunks of " << chunk;
            }
}

} // namespace
