#include "cli/command_line.hpp"

#include <ostream>

#include <CLI/CLI.hpp>

#include "cli/cli.hpp"
#include "cli/report.hpp"

namespace mm1sim {

void SetUpApp(CLI::App& app)
{
    app.set_version_flag("--version", app.get_name() + " " MM1SIM_VERSION);
    app.get_formatter()->column_width(34);
}

std::optional<int> ParseCommandLine(CLI::App& app, const std::vector<std::string_view>& args,
                                    const std::function<void()>& read, std::ostream& out, std::ostream& err)
{
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
        read();
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return ExitOk;
    } catch (const CLI::CallForVersion&) {
        out << app.get_name() << " " MM1SIM_VERSION "\n";
        return ExitOk;
    } catch (const CLI::ParseError& e) {
        return UsageError(app.get_name(), err, e.what());
    }
    return std::nullopt;
}

int UsageError(std::string_view program, std::ostream& err, std::string_view message)
{
    err << program << ": " << message << "\nRun '" << program << " --help' for the options.\n";
    return ExitUsage;
}

void WarnIfNoSteadyState(std::string_view program, std::ostream& err, const TModelParameters& parameters)
{
    if (parameters.Load() >= 1)
        err << program << ": warning: the load " << RoundTripText(parameters.Load())
            << " is 1 or more, so the line grows without bound and there is no steady state\n";
}

} // namespace mm1sim
