/*
 * Tells a shell what may follow each option of a command line. WriteCompletionTable walks the
 * options registered in a CLI11 app and asks ValueCompletion for the values of each one that takes
 * any. The words come from the tables of formats, laws, sweepable options and quantities, so an
 * entry added there is offered without a change here.
 */
#include "cli/option_completion.hpp"

#include <ostream>

#include <CLI/CLI.hpp>

#include "cli/model_options.hpp"
#include "cli/options.hpp"
#include "experiment/quantity.hpp"
#include "sim/law_option.hpp"

namespace mm1sim {

namespace {

// The options whose value is a file, and the extensions it is expected to
// have; a part, a checkpoint, a CSV or an empirical law's values have none
// of their own.
struct TFileOption {
    const char* Name;
    std::vector<std::string> Extensions;
};

const std::vector<TFileOption>& FileOptions()
{
    static const std::vector<TFileOption> options = {
        {"--model", {"yaml", "yml", "json"}},
        {"--merge", {}},
        {"--resume", {}},
        {"--checkpoint", {}},
        {"--per-run", {}},
        {"--output", {"png", "svg"}},
    };
    return options;
}

} // namespace

TValueCompletion ValueCompletion(std::string_view name)
{
    TValueCompletion completion;
    if (name == "--format") {
        completion.Kind = TValueCompletion::Words;
        for (const auto& [text, format] : OutputFormats)
            completion.Items.emplace_back(text);
    } else if (name == "--interarrival" || name == "--service") {
        completion.Kind = TValueCompletion::Words;
        // A law without a parameter is offered bare, one with a parameter as name, colon and
        // placeholder, such as "erlang:K".
        for (const TLawName& law : LawNames)
            completion.Items.push_back(std::string(law.Name) +
                                       (law.Parameter.empty() ? "" : ":" + std::string(law.Parameter)));
    } else if (name == "--sweep") {
        completion.Kind = TValueCompletion::Words;
        // The + 2 skips the leading dashes, as --sweep takes the name without them: "--horizon" is
        // offered as "horizon=".
        for (const char* option : SweepableOptionNames)
            completion.Items.push_back(std::string(option + 2) + "=");
    } else if (name == "--precision-of" || name == "--staff-for") {
        completion.Kind = TValueCompletion::Words;
        for (const TQuantityInfo& q : Quantities())
            completion.Items.emplace_back(q.Key);
    } else {
        for (const TFileOption& file : FileOptions())
            if (name == file.Name) {
                completion.Kind = TValueCompletion::Files;
                completion.Items = file.Extensions;
            }
    }
    return completion;
}

void WriteCompletionTable(const CLI::App& app, std::ostream& out)
{
    for (const CLI::Option* option : app.get_options()) {
        // An empty group is CLI11's mark of an option that help leaves out.
        if (option->get_group().empty())
            continue;
        std::string names;
        for (const std::string& s : option->get_snames())
            names += (names.empty() ? "-" : " -") + s;
        for (const std::string& l : option->get_lnames())
            names += (names.empty() ? "--" : " --") + l;
        out << names;
        // A maximum of 0 values marks a flag; its line ends here, without the kind and items
        // columns.
        if (option->get_expected_max() == 0) {
            out << "\tflag\n";
            continue;
        }
        const TValueCompletion completion = ValueCompletion(option->get_name());
        // Indexed by TKind, so the names must stay in the order Text, Words, Files.
        static constexpr const char* KindNames[] = {"text", "words", "files"};
        // --merge, registered for up to the largest int of values, gives "many"; --sweep takes one
        // value per occurrence and gives "one".
        out << (option->get_expected_max() > 1 ? "\tmany " : "\tone ") << KindNames[completion.Kind] << '\t';
        for (std::size_t i = 0; i < completion.Items.size(); ++i)
            out << (i ? " " : "") << completion.Items[i];
        out << '\n';
    }
}

} // namespace mm1sim
