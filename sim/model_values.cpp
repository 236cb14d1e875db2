#include "sim/model_values.hpp"

#include <limits>

#include "sim/law_option.hpp"
#include "sim/law_sampler.hpp"
#include "sim/model_parameters.hpp"
#include "sim/option_values.hpp"

namespace mm1sim {

namespace {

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
    if (k < static_cast<std::uint64_t>(servers))
        throw EOptionValue("needs at least as many places as the " + std::to_string(servers) + " servers");
    return static_cast<std::int64_t>(k);
}

void ReadLawAndMean(TLaw& law, double& mean, std::string_view text)
{
    law = ReadLaw(text);
    if (law.Kind == TLawKind::Empirical)
        mean = EmpiricalMean(law);
}

std::string EmpiricalMeanConflict(std::string_view lawName, const TLaw& law)
{
    return "does not go with " + std::string(lawName) + " '" + LawText(law) + "', whose values set the mean";
}

} // namespace mm1sim
