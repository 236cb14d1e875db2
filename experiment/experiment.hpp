#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace mm1sim {

// The results of one finished run: the designed model's five, then the
// utilisation of the servers, the clients turned away and the longest line at
// any instant.
struct TRunResult {
    std::int64_t Served = 0;
    double AverageWait = 0;
    double MaxWait = 0;
    double AverageQueueLength = 0;
    std::int64_t MaxQueue = 0;
    double Utilisation = 0;
    std::int64_t Lost = 0;
    std::int64_t PeakQueue = 0;
    // The mean time in system (wait + service) of the clients whose service
    // ended in the window; 0 without any.
    double TimeInSystem = 0;
    // Clients who abandoned the line in the window; their share of the
    // arrivals in the window that were not lost, and their mean wait until
    // they left (each 0 without any).
    std::int64_t Abandoned = 0;
    double AbandonedShare = 0;
    double AbandonedWait = 0;
    // Under a service level TAU: the share of the clients who began service
    // or abandoned in the window whose service began after a wait of at most
    // TAU; 0 without a service level or without such clients.
    double ServedWithin = 0;
};

// Mean and population variance of each of the five results across the runs.
struct TExperimentResult {
    double ServedMean = 0;
    double ServedVariance = 0;
    double AverageWaitMean = 0;
    double AverageWaitVariance = 0;
    double MaxWaitMean = 0;
    double MaxWaitVariance = 0;
    double AverageQueueLengthMean = 0;
    double AverageQueueLengthVariance = 0;
    double MaxQueueMean = 0;
    double MaxQueueVariance = 0;

    // The ten values in display order: per quantity, its mean then its variance.
    std::array<double, 10> Values() const;
};

// Create a model (reseeding the uniform source), run it, destroy it and return
// its five results. O(one run).
TRunResult RunOne();

// Run `runCount` independent models one after another, each reseeded from the
// clock, and reduce their results. Raises std::invalid_argument if runCount < 1;
// a failure inside a run ends the experiment and passes on, with everything
// released. O(runCount) runs.
TExperimentResult RunExperiment(int runCount);

// The same experiment with `run` in place of RunOne: it is called runCount
// times, one after another, and its results are reduced alike. O(runCount) calls.
TExperimentResult RunExperiment(int runCount, const std::function<TRunResult()>& run);

} // namespace mm1sim
