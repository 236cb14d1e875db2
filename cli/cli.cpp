#include "cli/cli.hpp"

#include <array>
#include <charconv>
#include <exception>
#include <new>
#include <ostream>
#include <string>

#include "experiment/experiment.hpp"

namespace mm1sim {

namespace {

constexpr int DefaultRuns = 100;

constexpr std::string_view Usage =
    "usage: mm1sim-cli [--runs N]\n"
    "  Simulate an M/M/1 queue (mean gap 60, mean service 45, horizon 28800)\n"
    "  N times (N at least 1, default 100) and print the mean and the\n"
    "  population variance of five measured quantities, one per line.\n"
    "  --runs N   number of independent runs\n"
    "  --help     show this help and exit\n";

constexpr std::array<std::string_view, 10> ValueNames = {
    "served_mean",
    "served_variance",
    "average_wait_mean",
    "average_wait_variance",
    "max_wait_mean",
    "max_wait_variance",
    "average_queue_length_mean",
    "average_queue_length_variance",
    "max_queue_mean",
    "max_queue_variance",
};

int UsageError(std::ostream& err, const std::string& message)
{
    err << "mm1sim-cli: " << message << '\n' << Usage;
    return ExitUsage;
}

// Shortest text that reads back to the same double, with '.' whatever the locale.
std::string RoundTripText(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

} // namespace

int RunCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err)
{
    int runs = DefaultRuns;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out << Usage;
            return ExitOk;
        }
        std::string_view value;
        if (arg == "--runs") {
            if (i + 1 == args.size())
                return UsageError(err, "--runs needs a value");
            value = args[++i];
        } else if (arg.starts_with("--runs=")) {
            value = arg.substr(7);
        } else {
            return UsageError(err, "unknown option '" + std::string(arg) + "'");
        }
        const char* end = value.data() + value.size();
        const auto parsed = std::from_chars(value.data(), end, runs);
        if (parsed.ec != std::errc() || parsed.ptr != end || runs < 1)
            return UsageError(err, "--runs needs a whole number of at least 1, not '" +
                                       std::string(value) + "'");
    }

    try {
        const std::array<double, 10> values = RunExperiment(runs).Values();
        for (std::size_t i = 0; i < values.size(); ++i)
            out << ValueNames[i] << '\t' << RoundTripText(values[i]) << '\n';
        out.flush();
        return ExitOk;
    } catch (const std::bad_alloc&) {
        err << "mm1sim-cli: Out of memory\n";
    } catch (const std::exception& e) {
        err << "mm1sim-cli: " << e.what() << '\n';
    }
    return ExitFailure;
}

} // namespace mm1sim
