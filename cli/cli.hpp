#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace mm1sim {

// Exit codes of the command-line driver.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// Run the command-line driver on `args` (without the program name): parse
// `[--runs N] | --help`, run the experiment and print the ten values as
// "name<TAB>value" lines to `out`; usage errors and failures go to `err`.
// Returns the exit code.
int RunCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

} // namespace mm1sim
