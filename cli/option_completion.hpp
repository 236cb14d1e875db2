#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/App.hpp>

namespace mm1sim {

// What the shell offers as the value of an option of the family's programs.
struct TValueCompletion {
    enum TKind { Text, Words, Files };
    TKind Kind = Text;
    // Words: the values to choose from; one that ends in ':' or '=' is the
    // start of a value, which the user goes on typing, and so is one that
    // ends in a capital placeholder after its colon ("erlang:K"), FILE for a
    // file name ("empirical:FILE"). Files: the extensions the file may have,
    // none for any file.
    std::vector<std::string> Items;
};

// The completion of option `name`'s value ("--format"), from the tables that
// read it: formats, laws, sweepable options, file kinds. Text for an option
// whose value no table lists. O(size of those tables).
TValueCompletion ValueCompletion(std::string_view name);

// Write the table the programs' bash completion is made from, one line per
// option of `app` that its help shows: its names, space-separated, a tab,
// then "flag" for an option without a value; or "one" or "many" (the values
// it takes after its name), a space, its kind ("text", "words" or "files"),
// a tab and the items, space-separated. O(options).
void WriteCompletionTable(const CLI::App& app, std::ostream& out);

} // namespace mm1sim
