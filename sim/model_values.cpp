/*
 * Turns the text of a queue's options into range-checked numbers and laws, and words the reasons
 * for refusing combinations of them. The readers narrow what ReadPositiveDecimal and ReadCount
 * accept and raise EOptionValue, while the Problem and Conflict functions judge values already
 * read and return a message instead. ReadCapacity takes the server count as its lower bound, so
 * the servers must be known first.
 */
#include "sim/model_values.hpp"

#include <limits>

#include "sim/law_option.hpp"
#include "sim/law_sampler.hpp"
#include "sim/model_parameters.hpp"
#include "sim/option_values.hpp"

namespace mm1sim {

namespace {

// The signed maximum, so that ReadCapacity's cast back to std::int64_t cannot overflow.
constexpr std::uint64_t MaxCapacity = std::numeric_limits<std::int64_t>::max();

} // namespace

double ReadMean(std::string_view text)
{
    const double value = ReadPositiveDecimal(text);
    if (value > MaxParameter)
        throw EOptionValue("needs a positive decimal number up to 1e75, beyond which the statistics overflow");
    if (value < MinParameter)
        throw EOptionValue("needs a positive decimal number of at least 1e-75, below which the statistics "
                           "underflow");
    return value;
}

std::int64_t ReadServers(std::string_view text)
{
    return static_cast<std::int64_t>(ReadCount(text, 1, static_cast<std::uint64_t>(MaxServers)));
}

std::int64_t ReadCapacity(std::string_view text, std::int64_t servers)
{
    const std::uint64_t k = ReadCount(text, 1, MaxCapacity);
    // Needs `servers` not negative: the cast would turn -1 into 2^64 - 1, and every capacity would
    // be refused.
    if (k < static_cast<std::uint64_t>(servers))
        throw EOptionValue("needs at least as many places as the " + std::to_string(servers) + " servers");
    return static_cast<std::int64_t>(k);
}

void ReadLawAndMean(TLaw& law, double& mean, std::string_view text)
{
    law = ReadLaw(text);
    // For other laws `mean` keeps what the caller put there.
    if (law.Kind == TLawKind::Empirical)
        mean = EmpiricalMean(law);
}

std::optional<TLaw> ReadPatience(std::string_view text, double& mean)
{
    if (text == "none")
        return std::nullopt;
    TLaw law;
    ReadLawAndMean(law, mean, text);
    return law;
}

// Zero is matched as text because ReadMean refuses it. "0.0.0" fails the single-point test and
// "0e5" the character test, so both go on to ReadMean and are refused.
double ReadServiceLevel(std::string_view text)
{
    // "0", "0.0", "00.": no wait at all.
    if (!text.empty() && text.find_first_not_of("0.") == std::string_view::npos &&
        text.find_first_of('0') != std::string_view::npos && text.find('.') == text.rfind('.'))
        return 0;
    try {
        return ReadMean(text);
    } catch (const EOptionValue&) {
        // Reworded because ReadMean's message would not offer 0.
        throw EOptionValue("needs 0 or a positive decimal from 1e-75 to 1e75, the longest wait that counts as "
                           "served in time");
    }
}

std::string PatienceProblem(const std::optional<TLaw>& patience, double mean, TDiscipline discipline)
{
    // A mean of 0 stands for "not given", so only a positive one conflicts with having no
    // patience.
    if (!patience)
        return mean > 0 ? "none does not go with a mean patience" : "";
    if (discipline == TDiscipline::Ps)
        return "does not go with discipline ps, under which nobody waits apart from being served";
    if (mean == 0)
        return "needs a mean patience, a positive decimal (a file's values set their own)";
    return "";
}

std::string ServiceLevelProblem(TDiscipline discipline)
{
    if (discipline == TDiscipline::Ps)
        return "does not go with discipline ps, under which nobody waits apart from being served";
    return "";
}

std::string EmpiricalMeanConflict(std::string_view lawName, const TLaw& law)
{
    return "does not go with " + std::string(lawName) + " '" + LawText(law) + "', whose values set the mean";
}

} // namespace mm1sim
