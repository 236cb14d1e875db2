#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/per_run_csv.hpp"
#include "cli/per_run_rows.hpp"
#include "experiment/part_file.hpp"
#include "mpi/chunks_in_order.hpp"
#include "mpi/finished_chunk.hpp"

using namespace mm1sim;

namespace {

// Six runs of seed 7, short ones.
TExperimentPlan SixRuns()
{
    TModelParameters model;
    model.Horizon = 2000;
    return TExperimentPlan(model, 7, 0, 6);
}

// Runs first .. first + runs - 1 of SixRuns() as a rank sends them: whole,
// with its part and rows, or cut after `kept` runs, with their rows alone.
TFinishedChunk Chunk(std::uint64_t index, std::uint64_t first, std::uint64_t runs,
                     std::optional<std::uint64_t> kept = std::nullopt)
{
    TExperimentPlan share = SixRuns();
    share.FirstRun = first;
    share.Runs = kept.value_or(runs);
    const TPerRunRows text(share);
    std::string rows;
    TRunOptions options;
    options.PerRun = [&](const TRunRow& row) { rows += text.Text(row); };
    const TPartialResult sums = RunSeededExperiment(share, options);
    if (kept)
        return {index, false, "", rows};
    return {index, true, PartText(sums), rows};
}

struct OrderCase {
    const char* name;
    // Runs before the stage, given as a resumed part.
    std::uint64_t resumed;
    // The stage's chunks of two runs in the order they come; a chunk cut
    // after its first run where `cut` names it.
    std::vector<std::uint64_t> arrivals;
    std::optional<std::uint64_t> cut;
    // How many chunks wait after each arrival.
    std::vector<std::size_t> waiting;
    // The runs whose rows are written, from the stage's first, and the runs
    // done, from run 0.
    std::uint64_t rowsOfRuns, runsDone;
};

class ChunksInOrderOf : public testing::TestWithParam<OrderCase> {};

TEST_P(ChunksInOrderOf, AStage)
{
    const OrderCase& c = GetParam();
    std::ostringstream file, expectedFile;
    TPerRunCsv rows(file, "test", SixRuns());
    TPerRunCsv expectedRows(expectedFile, "expected", SixRuns());
    std::optional<TPartialResult> resumed;
    if (c.resumed > 0)
        resumed = ReadPart(Chunk(0, 0, c.resumed).Part);
    TChunksInOrder order(resumed, &rows);
    for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
        const std::uint64_t index = c.arrivals[i];
        order.Add(Chunk(index, c.resumed + 2 * index, 2,
                        c.cut == index ? std::optional<std::uint64_t>(1) : std::nullopt));
        EXPECT_EQ(order.Waiting(), c.waiting[i]) << "after chunk " << index;
    }
    rows.Finish();

    TExperimentPlan written = SixRuns();
    written.FirstRun = c.resumed;
    written.Runs = c.rowsOfRuns;
    TRunOptions options;
    options.PerRun = [&](const TRunRow& row) { expectedRows.Row(row); };
    RunSeededExperiment(written, options);
    expectedRows.Finish();
    EXPECT_EQ(file.str(), expectedFile.str());

    ASSERT_EQ(order.Done().has_value(), c.runsDone > 0);
    if (c.runsDone > 0) {
        TExperimentPlan done = SixRuns();
        done.Runs = c.runsDone;
        EXPECT_EQ(PartText(*order.Done()), PartText(RunSeededExperiment(done)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunksInOrderOf,
    testing::Values(OrderCase{"InRunOrder", 0, {0, 1, 2}, std::nullopt, {0, 0, 0}, 6, 6},
                    OrderCase{"LastFirst", 0, {2, 1, 0}, std::nullopt, {1, 2, 0}, 6, 6},
                    OrderCase{"FirstLast", 0, {1, 2, 0}, std::nullopt, {1, 2, 0}, 6, 6},
                    // The cut chunk's one run is written; the chunk after it
                    // that waited counts for nothing.
                    OrderCase{"CutInTheMiddle", 0, {0, 2, 1}, 1, {0, 1, 0}, 3, 2},
                    OrderCase{"CutFirst", 0, {1, 0}, 0, {1, 0}, 1, 0},
                    // Chunk 1 never comes: chunk 2 waits, and nothing of it counts.
                    OrderCase{"AGapLeft", 0, {2, 0}, std::nullopt, {1, 1}, 2, 2},
                    OrderCase{"AfterAResumedPart", 2, {1, 0}, std::nullopt, {1, 0}, 4, 6}),
    [](const auto& info) { return info.param.name; });

TEST(ChunksInOrder, RefusesAPartThatDoesNotFollowTheRunsDone)
{
    // A part of runs 4 and 5 after runs 0 and 1.
    TChunksInOrder order(ReadPart(Chunk(0, 0, 2).Part), nullptr);
    EXPECT_THROW(order.Add(Chunk(0, 4, 2)), std::invalid_argument);
    EXPECT_EQ(order.Done()->Plan.Runs, 2u);
}

struct MessageCase {
    const char* name;
    TFinishedChunk chunk;
};

class ChunkMessageOf : public testing::TestWithParam<MessageCase> {};

TEST_P(ChunkMessageOf, ReadsBackAsSent)
{
    EXPECT_EQ(ReadChunkMessage(ChunkMessage(GetParam().chunk)), GetParam().chunk);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkMessageOf,
    testing::Values(MessageCase{"WholeWithPartAndRows", {7, true, "part\ntext", "0,1\n1,2\n"}},
                    MessageCase{"WholeWithRowsAlone", {1ULL << 40, true, "", "0,1\n"}},
                    MessageCase{"WholeWithPartAlone", {0, true, "part", ""}},
                    MessageCase{"CutWithRows", {3, false, "", "5,6\n"}},
                    MessageCase{"CutWithNothing", {3, false, "", ""}}),
    [](const auto& info) { return info.param.name; });

TEST(ChunkMessage, RefusesBytesItCannotHaveWritten)
{
    const std::string whole = ChunkMessage({2, true, "part", "rows"});
    std::string badFlag = whole;
    badFlag[16] = 'X';
    std::string longPart = whole;
    longPart[8] = 100;
    std::string cutWithPart = whole;
    cutWithPart[16] = 'C';
    for (const std::string& bytes : {whole.substr(0, 16), badFlag, longPart, cutWithPart})
        EXPECT_THROW(ReadChunkMessage(bytes), EChunkMessage) << bytes.size() << " bytes";
}

} // namespace
