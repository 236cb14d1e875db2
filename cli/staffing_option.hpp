#pragma once

#include <string>

#include <CLI/App.hpp>

#include "cli/options.hpp"

namespace mm1sim {

// --staff-for and --staff-max, which mm1sim-cli and mm1sim-mpi add to the
// shared option table: the search for the fewest servers runs one
// experiment after another, each in one process or across the ranks. Call
// Read after TCliOptionTable::Read. O(1).
class TStaffingOptionTable {
public:
    TStaffingOptionTable(CLI::App& app, TCliOptions& options);
    // Read and check the values against the options read before; raises
    // CLI::ValidationError naming the option and what is wrong.
    void Read();

private:
    CLI::App& App;
    TCliOptions& Options;
    std::string Target, Max;
};

} // namespace mm1sim
