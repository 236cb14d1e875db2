/*
 * Repeats a simulation run and reduces five figures of the runs to a mean and a variance each.
 * RunOne supplies a run of a fresh model, and the short form of RunExperiment passes it to the
 * general one, which accepts any callable that returns a run's result. The figures are gathered in
 * one array each, and the statistics are taken once all runs are done.
 */
#include "experiment/experiment.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "experiment/statistics.hpp"
#include "sim/model.hpp"

namespace mm1sim {

// Each figure's mean is followed at once by its variance, so index 2 is the mean of the average
// wait and index 3 its variance.
std::array<double, 10> TExperimentResult::Values() const
{
    return {ServedMean,      ServedVariance,         AverageWaitMean,           AverageWaitVariance,
            MaxWaitMean,     MaxWaitVariance,        AverageQueueLengthMean,    AverageQueueLengthVariance,
            MaxQueueMean,    MaxQueueVariance};
}

TRunResult RunOne()
{
    TModel model;
    model.Run();
    TRunResult r;
    r.Served = model.Served();
    r.AverageWait = model.AverageWait();
    r.MaxWait = model.MaxWait();
    r.AverageQueueLength = model.AverageQueueLength();
    r.MaxQueue = model.MaxQueue();
    return r;
}

TExperimentResult RunExperiment(int runCount) { return RunExperiment(runCount, RunOne); }

TExperimentResult RunExperiment(int runCount, const std::function<TRunResult()>& run)
{
    // Checked before the cast below, which would turn -1 into an enormous array size.
    if (runCount < 1)
        throw std::invalid_argument("the run count must be at least 1, not " +
                                    std::to_string(runCount));

    const auto n = static_cast<std::size_t>(runCount);
    std::vector<std::int64_t> served(n), maxQueue(n);
    std::vector<double> averageWait(n), maxWait(n), averageQueueLength(n);

    // The runs are called one after another, so a callable may keep state between them; an
    // exception from it ends the experiment without a result.
    for (std::size_t i = 0; i < n; ++i) {
        const TRunResult result = run();
        served[i] = result.Served;
        averageWait[i] = result.AverageWait;
        maxWait[i] = result.MaxWait;
        averageQueueLength[i] = result.AverageQueueLength;
        maxQueue[i] = result.MaxQueue;
    }

    TExperimentResult r;
    r.ServedMean = Mean(served, runCount);
    r.ServedVariance = Variance(served, runCount);
    r.AverageWaitMean = Mean(averageWait, runCount);
    r.AverageWaitVariance = Variance(averageWait, runCount);
    r.MaxWaitMean = Mean(maxWait, runCount);
    r.MaxWaitVariance = Variance(maxWait, runCount);
    r.AverageQueueLengthMean = Mean(averageQueueLength, runCount);
    r.AverageQueueLengthVariance = Variance(averageQueueLength, runCount);
    r.MaxQueueMean = Mean(maxQueue, runCount);
    r.MaxQueueVariance = Variance(maxQueue, runCount);
    return r;
}

} // namespace mm1sim
