#include <stdexcept>

#include <gtest/gtest.h>

#include "experiment/experiment.hpp"
#include "sim/errors.hpp"
#include "sim/uniform_source.hpp"
#include "support/fixed_source.hpp"

using namespace mm1sim;

namespace {

// The clock-seeded source, counting how many models reseed it.
class TCountingSource final : public TUniformSource {
public:
    void Reseed() override
    {
        ++Reseeds;
        Inner.Reseed();
    }
    double Draw() override { return Inner.Draw(); }

    TClockSeededSource Inner;
    int Reseeds = 0;
};

TEST(Experiment, CreatesOneModelPerRunAndKeepsIntegerMeansInRange)
{
    TCountingSource source;
    TScopedUniformSource scope(source);
    const TExperimentResult r = RunExperiment(50);
    EXPECT_EQ(source.Reseeds, 50);
    // A series with an unfilled (zero) element would pull the mean and blow up
    // the variance; these ranges hold for any sane run of 28,800 time units.
    EXPECT_GT(r.ServedMean, 300);
    EXPECT_LT(r.ServedMean, 700);
    EXPECT_GT(r.ServedVariance, 0);
    EXPECT_LT(r.ServedVariance, 3000);
    EXPECT_GE(r.MaxQueueMean, 1);
    EXPECT_GT(r.MaxWaitMean, r.AverageWaitMean);
}

TEST(Experiment, IdenticalRunsGiveThatRunsValuesAndZeroVariance)
{
    // Every model plays the same draws, so every element of every series must
    // equal the single run's result.
    TFixedSource source({0.31, 0.62, 0.93, 0.17, 0.48, 0.79, 0.05});
    source.RestartOnReseed = true;
    TScopedUniformSource scope(source);
    const TRunResult one = RunOne();
    const TExperimentResult r = RunExperiment(7);
    EXPECT_EQ(source.Reseeds, 8);
    // Integer series sum exactly; sums of seven equal doubles may round in the
    // last place, so those means and variances are compared within that.
    EXPECT_EQ(r.ServedMean, one.Served);
    EXPECT_EQ(r.ServedVariance, 0);
    EXPECT_EQ(r.MaxQueueMean, one.MaxQueue);
    EXPECT_EQ(r.MaxQueueVariance, 0);
    const std::array<double, 3> doubles{one.AverageWait, one.MaxWait, one.AverageQueueLength};
    const std::array<double, 3> means{r.AverageWaitMean, r.MaxWaitMean, r.AverageQueueLengthMean};
    const std::array<double, 3> variances{r.AverageWaitVariance, r.MaxWaitVariance,
                                          r.AverageQueueLengthVariance};
    for (std::size_t i = 0; i < doubles.size(); ++i) {
        EXPECT_DOUBLE_EQ(means[i], doubles[i]) << i;
        EXPECT_LE(variances[i], 1e-24 * doubles[i] * doubles[i]) << i;
    }
}

TEST(Experiment, TwoExperimentsInARowDrawDifferentStreams)
{
    const TExperimentResult a = RunExperiment(3);
    const TExperimentResult b = RunExperiment(3);
    EXPECT_NE(a.Values(), b.Values());
}

TEST(Experiment, RunCountBelowOneIsRejectedAndAboveTheOldLimitAccepted)
{
    EXPECT_THROW(RunExperiment(0), std::invalid_argument);
    EXPECT_THROW(RunExperiment(-5), std::invalid_argument);
    TFixedSource source({0.5, 0.2});
    source.RestartOnReseed = true;
    TScopedUniformSource scope(source);
    RunExperiment(300);
    EXPECT_EQ(source.Reseeds, 300);
}

TEST(Experiment, FailureInARunEndsTheExperiment)
{
    TFixedSource source({0.5, 0.3, 0.0});
    TScopedUniformSource scope(source);
    EXPECT_THROW(RunExperiment(5), EZeroDivide);
    EXPECT_EQ(source.Reseeds, 1);
}

// Bounds for the means over many runs, from M/M/1 theory with arrival rate
// 1/60, service rate 1/45 and load rho = 0.75, starting empty at time 0:
// - Served: the arrival at 0 plus a Poisson(480) count over (0, 28800], less the
//   clients still waiting at the end (stationary mean Lq = rho^2/(1-rho) = 2.25),
//   plus at most one started by the event beyond the horizon: about 479, and
//   certainly within [478, 482] in expectation. Per-run sd is about 22.5, so the
//   mean of 2,000 runs has a standard error of 0.5; 6 of those give [475, 485].
// - Average wait: the stationary mean wait Wq = rho/(mu-lambda) = 135. A queue
//   started empty stays stochastically below the stationary one, and the
//   relaxation time 1/(mu(1-sqrt(rho))^2) ~ 2,500 lowers the average over 28,800
//   by roughly a tenth: about 122 to 135. Per-run sd ~ 49 gives a standard
//   error of 1.1: [115, 139].
// - Average queue length = total wait / 28,800 ~ lambda * Wq: at most
//   481 * 135 / 28800 = 2.25, about 2.0 to 2.2 with the start-up; standard
//   error 0.02: [1.9, 2.35].
// A swapped mean, a wrong divisor or a lost client moves these far outside.
TEST(Experiment, MeansOverManyRunsAgreeWithQueueingTheory)
{
    const TExperimentResult r = RunExperiment(2000);
    EXPECT_GT(r.ServedMean, 475);
    EXPECT_LT(r.ServedMean, 485);
    EXPECT_GT(r.AverageWaitMean, 115);
    EXPECT_LT(r.AverageWaitMean, 139);
    EXPECT_GT(r.AverageQueueLengthMean, 1.9);
    EXPECT_LT(r.AverageQueueLengthMean, 2.35);
}

} // namespace
