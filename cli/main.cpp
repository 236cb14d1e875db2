#include <iostream>
#include <string_view>
#include <vector>

#include "cli/cli.hpp"
#include "cli/worker_threads.hpp"

int main(int argc, char** argv)
{
    const mm1sim::TWorkerThreads workers;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return mm1sim::RunCli(args, std::cout, std::cerr);
}
