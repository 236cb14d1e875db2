#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace mm1sim {

// Exit codes of the command-line programs.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;
// 128 + the signal's number, as a shell reports a process ended by it.
inline constexpr int ExitInterrupted = 130;
inline constexpr int ExitTerminated = 143;

// The seed of an experiment started without one, read from the wall clock
// and the process id. O(1).
std::uint64_t ClockSeed();

// The line that makes an experiment seeded from the clock repeatable:
// "PROGRAM: seed N (from the clock; --seed N repeats it)", with its newline.
// Programs write it to standard error, --quiet or not. O(1).
std::string ClockSeedNote(std::string_view program, std::uint64_t seed);

// Run mm1sim-cli on `args` (without the program name): read the options, run
// the seeded experiment (or merge part files) and print the summary to `out`;
// warnings, progress and errors go to `err`. Returns the exit code.
int RunCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

// As RunCli above, but for a host that keeps SIGINT and SIGTERM to itself:
// installs no signal handler and stops the experiment when `stop` turns true
// (from any thread), returning ExitInterrupted. `stop` stays the caller's.
int RunCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
           const std::atomic<bool>& stop);

} // namespace mm1sim
