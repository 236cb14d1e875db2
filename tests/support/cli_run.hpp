#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.hpp"

namespace mm1sim {

// What mm1sim-cli did with one command line: its exit code and both outputs.
struct CliRun {
    int code;
    std::string out;
    std::string err;
};

// Run mm1sim-cli's driver in this process on `args` (without the program's
// name). O(the experiment asked for).
inline CliRun RunWith(const std::vector<std::string>& args)
{
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out, err;
    const int code = RunCli(views, out, err);
    return {code, out.str(), err.str()};
}

} // namespace mm1sim
