/*
 * Keeps a TWorkerThreads alive while RunChart runs, returning RunChart's exit code.
 */
#include "chart/chart.hpp"
#include "cli/worker_threads.hpp"

int main(int argc, char** argv)
{
    const mm1sim::TWorkerThreads workers;
    return mm1sim::RunChart(argc, argv);
}
