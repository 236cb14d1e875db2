/*
 * Both directions of the name mapping, and the list in the error message, scan the one table
 * Disciplines, so a row added there is at once printed, read and listed.
 */
#include "sim/discipline.hpp"

#include <iterator>

#include "sim/option_values.hpp"

namespace mm1sim {

std::string_view DisciplineName(TDiscipline discipline)
{
    for (const TDisciplineInfo& d : Disciplines)
        if (d.Discipline == discipline)
            return d.Name;
    return Disciplines[0].Name;
}

TDiscipline ReadDiscipline(std::string_view text)
{
    for (const TDisciplineInfo& d : Disciplines)
        if (d.Name == text)
            return d.Discipline;
    throw EOptionValue("needs one of " + DisciplineChoices());
}

std::string DisciplineChoices()
{
    std::string list;
    const std::size_t n = std::size(Disciplines);
    for (std::size_t i = 0; i < n; ++i) {
        // The first test wins, so a lone name gets no separator; three names a, b, c give "a, b or
        // c".
        list += i == 0 ? "" : i + 1 == n ? " or " : ", ";
        list += Disciplines[i].Name;
    }
    return list;
}

} // namespace mm1sim
