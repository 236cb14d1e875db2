#include <cstdint>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "experiment/seeded_experiment.hpp"

using namespace mm1sim;

namespace {

long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A parallel experiment keeps the rows of one chunk of runs, 256 a job, to
// hand them over in run order: they must hold what a row shows and no more,
// or memory grows with the jobs. A row that carried the grid of states would
// take 3.2 kB, over 200 MB for 256 jobs; what a row shows takes some 100
// bytes. The peak is the whole process's, so the bound is generous.
TEST(PerRunRows, KeepTheMemoryOfManyJobsSmall)
{
    TModelParameters model;
    model.Horizon = 100;
    std::uint64_t rows = 0;
    TRunOptions options;
    options.PerRun = [&rows](const TRunRow&) { ++rows; };
    RunSeededExperiment({model, 1, 0, 1000}, options);
    const long before = PeakResidentKilobytes();

    options.Jobs = 256;
    RunSeededExperiment({model, 1, 0, 65536}, options);
    EXPECT_EQ(rows, 1000u + 65536u);
    EXPECT_LT(PeakResidentKilobytes() - before, 64 * 1024);
}

} // namespace
