#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mm1sim {

// Which client a station serves next.
enum class TDiscipline : std::uint8_t {
    // First come first served: a freed server takes the oldest in the line.
    Fcfs,
    // Last come first served without preemption: a freed server takes the
    // latest arrival in the line.
    Lcfs,
    // Service in random order: a freed server takes a client drawn
    // uniformly from the line.
    Siro,
    // Processor sharing: the n clients present are each served at rate
    // min(1, C / n), nobody waits apart.
    Ps,
};

// One discipline as the command line and the model files name it.
struct TDisciplineInfo {
    TDiscipline Discipline;
    std::string_view Name;
};

// Every discipline, the default (fcfs) first: what --discipline and a
// station's discipline: key take, and the order the help lists them in.
inline constexpr TDisciplineInfo Disciplines[] = {
    {TDiscipline::Fcfs, "fcfs"},
    {TDiscipline::Lcfs, "lcfs"},
    {TDiscipline::Siro, "siro"},
    {TDiscipline::Ps, "ps"},
};

// The name of `discipline`, as the command line gives it. O(disciplines).
std::string_view DisciplineName(TDiscipline discipline);

// The discipline named `text`. Raises EOptionValue listing the names
// otherwise. O(length).
TDiscipline ReadDiscipline(std::string_view text);

// "fcfs, lcfs, siro or ps": the names of the table, for help and messages.
// O(disciplines).
std::string DisciplineChoices();

} // namespace mm1sim
