#include "cli/command_line.hpp"

#include <cerrno>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

#include <CLI/CLI.hpp>

#include "cli/cli.hpp"
#include "cli/option_completion.hpp"
#include "cli/report.hpp"
#include "theory/network_theory.hpp"

namespace mm1sim {

namespace {

// CLI11 refuses an option given twice by counting; this says which values
// were given, so the user sees what clashed.
void RefuseRepeats(const CLI::App& app)
{
    for (const CLI::Option* option : app.get_options()) {
        const CLI::results_t& values = option->results();
        if (option->get_type_size() == 0 || option->get_expected_max() != 1 || values.size() < 2 ||
            option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll)
            continue;
        std::string given;
        for (const std::string& value : values)
            given += (given.empty() ? "'" : " then '") + value + "'";
        throw CLI::ValidationError(option->get_name() + ": given " + std::to_string(values.size()) + " times, " +
                                   given + "; give it once");
    }
}

} // namespace

void SetUpApp(CLI::App& app)
{
    app.set_version_flag("--version", app.get_name() + " " MM1SIM_VERSION);
    // For the build alone, which makes the shell's completion of it; the
    // empty group keeps it out of the help and the manual page.
    app.add_flag(CompletionTableFlag)->group("");
    app.get_formatter()->column_width(34);
}

std::optional<int> ParseCommandLine(CLI::App& app, const std::vector<std::string_view>& args,
                                    const std::function<void()>& read, std::ostream& out, std::ostream& err)
{
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
        // An app set up without SetUpApp (a test's, say) has no such flag.
        if (const CLI::Option* table = app.get_option_no_throw(CompletionTableFlag); table && table->count() > 0) {
            WriteCompletionTable(app, out);
            return Written(app.get_name(), out, err);
        }
        RefuseRepeats(app);
        read();
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return Written(app.get_name(), out, err);
    } catch (const CLI::CallForVersion&) {
        out << app.get_name() << " " MM1SIM_VERSION "\n";
        return Written(app.get_name(), out, err);
    } catch (const CLI::ParseError& e) {
        return UsageError(app.get_name(), err, e.what());
    }
    return std::nullopt;
}

int Written(std::string_view program, std::ostream& out, std::ostream& err)
{
    out.flush();
    if (out)
        return ExitOk;
    err << program << ": cannot write the output: " << std::strerror(errno ? errno : EIO) << '\n';
    return ExitFailure;
}

std::string FailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return e.what();
    }
}

int UsageError(std::string_view program, std::ostream& err, std::string_view message)
{
    err << program << ": " << message << "\nRun '" << program << " --help' for the options.\n";
    return ExitUsage;
}

void WarnIfNoSteadyState(std::string_view program, std::ostream& err, const TModelParameters& parameters)
{
    // A finite line turns clients away instead of growing.
    if (parameters.Load() >= 1 && !parameters.Capacity)
        err << program << ": warning: the load " << RoundTripText(parameters.Load())
            << (parameters.Servers > 1 ? " per server" : "")
            << " is 1 or more, so the line grows without bound and there is no steady state\n";
}

void WarnIfNoSteadyState(std::string_view program, std::ostream& err, const TNetworkModel& network)
{
    // Only an open network's line can grow without bound; its theory is the
    // traffic equations, quick at any size a model file takes.
    if (network.Closed())
        return;
    for (const std::string& warning : NetworkTheory(network).Warnings)
        err << program << ": warning: " << warning << '\n';
}

} // namespace mm1sim
