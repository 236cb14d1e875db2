/*
 * Adds the options of the staffing search to a command line and, once it is parsed, turns their
 * text into the target kept in the shared options. The constructor only declares the options. Read
 * does the checking, and it leans on the network, parameters, format and run count already being
 * in Options, since the target's meaning and several refusals depend on them. The target is stored
 * as the last step, so a refused command line leaves Staffing as it was.
 */
#include "cli/staffing_option.hpp"

#include <CLI/CLI.hpp>

#include "sim/option_values.hpp"

namespace mm1sim {

namespace {

// The options a search for staffing cannot take, and why.
struct TExcluded {
    const char* Name;
    const char* Why;
};

// Each name must be an option registered on the same App: CLI11's count raises an error for a name
// it does not know. Why completes the sentence "does not go with NAME, ...".
constexpr TExcluded Excluded[] = {
    {"--servers", "whose number the search chooses"},
    {"--sweep", "which varies the model the search keeps to"},
    {"--precision", "as the search judges the intervals of a fixed --runs"},
    {"--half-width", "as the search judges the intervals of a fixed --runs"},
    {"--merge", "whose parts were run at a staffing already chosen"},
    {"--checkpoint", "as a part file holds the runs of one staffing"},
    {"--resume", "as a part file holds the runs of one staffing"},
    {"--per-run", "as its rows would mix the staffings tried"},
    {"--trace", "as its rows would mix the staffings tried"},
};

} // namespace

TStaffingOptionTable::TStaffingOptionTable(CLI::App& app, TCliOptions& options) : App(app), Options(options)
{
    AddText(app, "--staff-for", Target,
            "find the fewest servers whose quantity Q, by its JSON name, meets the target with the whole of "
            "its --confidence interval: Q>=X or Q<=X, such as served_within>=0.8; with --model, STATION.Q, "
            "the station staffed; prints that staffing's experiment, and exits 1 if none up to --staff-max "
            "meets it",
            "TARGET", "none");
    AddText(app, "--staff-max", Max, "the most servers --staff-for tries, 1 to 1000000", "N",
            std::to_string(DefaultStaffMax));
}

void TStaffingOptionTable::Read()
{
    TCliOptions& o = Options;
    // Asks whether the option was typed, so a default value is not mistaken for a request.
    const auto given = [this](const char* name) { return App.count(name) > 0; };
    if (!given("--staff-for")) {
        if (given("--staff-max"))
            throw CLI::ValidationError("--staff-max: needs --staff-for");
        return;
    }
    const std::string named = "--staff-for: '" + Target + "'";
    // The network decides how the text is read: with one, a station must come before the quantity,
    // and Station is set, which the checks below dereference.
    TStaffingTarget target = ReadOptionValue(
        "--staff-for", Target, [&o](const std::string& t) { return ReadStaffingTarget(t, o.Network); });
    for (const TExcluded& excluded : Excluded)
        if (given(excluded.Name))
            throw CLI::ValidationError(named + " does not go with " + excluded.Name + ", " + excluded.Why);
    if (o.Format == TOutputFormat::Partial || o.Format == TOutputFormat::TransientTsv)
        throw CLI::ValidationError(named + " does not go with --format " + FormatName(o.Format) +
                                   "; give lines, table, json or tsv");
    // A single run has no spread to estimate an interval from, and Meets counts a missing interval
    // as unmet.
    if (o.Runs < 2)
        throw CLI::ValidationError(named + " needs --runs of at least 2, for a confidence interval to judge");
    // This quantity is measured against a time limit, held by the parameters for a single station
    // and by the staffed station itself in a network.
    if (target.Quantity == TQuantity::ServedWithin) {
        if (!o.Network && !o.Parameters.ServiceLevel)
            throw CLI::ValidationError(named + " judges served_within, which needs --service-level TAU");
        if (o.Network && !o.Network->Stations[*target.Station].ServiceLevel)
            throw CLI::ValidationError(named + " judges served_within, which needs service-level at station " +
                                       o.Network->Stations[*target.Station].Name + " in the model file");
    }
    // Without --staff-max the target keeps the limit it already carries.
    if (given("--staff-max"))
        target.MaxServers = static_cast<std::int64_t>(ReadOptionValue(
            "--staff-max", Max, [](const std::string& t) { return ReadCount(t, 1, MaxServers); }));
    o.Staffing = target;
}

} // namespace mm1sim
