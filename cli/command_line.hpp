#pragma once

#include <exception>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/App.hpp>

#include "network/network_model.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

// What every program of the family does with its command line, so that help,
// version and refusals read alike in mm1sim-cli, mm1sim-mpi and mm1sim-chart.

// The hidden flag that prints the table of WriteCompletionTable.
inline constexpr const char* CompletionTableFlag = "--completion-table";

// Give `app` the --version and --completion-table flags and the help layout
// of the family; the program's name is the app's name. O(1).
void SetUpApp(CLI::App& app);

// Parse `args` (without the program's name) with `app`, then call `read` to
// check the values. Returns the exit code when the program is to end now:
// ExitOk after printing help, version or the completion table to `out`
// (ExitFailure, said on `err`, if that write failed), ExitUsage after naming
// the bad option on `err`; nothing when the program is to go on. O(args).
std::optional<int> ParseCommandLine(CLI::App& app, const std::vector<std::string_view>& args,
                                    const std::function<void()>& read, std::ostream& out, std::ostream& err);

// Flush `out`; ExitOk if everything written to it went out, else ExitFailure
// after saying so on `err`, so that a full disk never passes for success.
int Written(std::string_view program, std::ostream& out, std::ostream& err);

// What `failure` says, as the text after "program: " in a message:
// "Out of memory" for std::bad_alloc, else its what(). Passes on a failure
// that is no std::exception. O(its text).
std::string FailureText(std::exception_ptr failure);

// Write "program: message" and the hint to --help on `err`. Returns ExitUsage.
int UsageError(std::string_view program, std::ostream& err, std::string_view message);

// Warn on `err` when the load is 1 or more, where the line has no steady
// state and theory has no figures. O(1).
void WarnIfNoSteadyState(std::string_view program, std::ostream& err, const TModelParameters& parameters);
// The same for each station of an open network whose load is 1 or more,
// naming it. O(stations^3).
void WarnIfNoSteadyState(std::string_view program, std::ostream& err, const TNetworkModel& network);

} // namespace mm1sim
