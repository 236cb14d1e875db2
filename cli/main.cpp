/*
 * Passes the arguments after the program's name to RunCli with the standard streams.
 */
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/cli.hpp"

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return mm1sim::RunCli(args, std::cout, std::cerr);
}
