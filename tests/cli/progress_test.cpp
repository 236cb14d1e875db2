#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "cli/progress.hpp"

using namespace mm1sim;

namespace {

struct ProgressCase {
    const char* name;
    std::uint64_t done, total;
    bool stage;
    double elapsed;
    const char* text;
};

class ProgressLine : public testing::TestWithParam<ProgressCase> {};

// The rate is over all the time so far, and the time left is to the total:
// the experiment's runs, or the end of a search's stage under way, which is
// not where the search must end.
TEST_P(ProgressLine, ShowsTheRunsTheRateAndTheTimeLeft)
{
    const ProgressCase& c = GetParam();
    EXPECT_EQ(ProgressText(c.done, c.total, c.stage, c.elapsed), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLine,
    testing::Values(ProgressCase{"Experiment", 2500, 10000, false, 2, "2500 of 10000 runs, 1250 runs/s, 6 s left"},
                    ProgressCase{"NothingDoneYet", 0, 100, false, 1.5, "0 of 100 runs, 0 runs/s, 0 s left"},
                    ProgressCase{"StageOfASearch", 53760, 128000, true, 2.4,
                                 "53760 of 128000 runs this stage (may stop there), 22400 runs/s, 3 s left"},
                    ProgressCase{"LastRunsOfAStage", 128000, 128000, true, 5.12,
                                 "128000 of 128000 runs this stage (may stop there), 25000 runs/s, 0 s left"}),
    [](const auto& info) { return info.param.name; });

} // namespace
