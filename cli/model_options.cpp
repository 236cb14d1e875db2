#include "cli/model_options.hpp"

#include <algorithm>
#include <charconv>

#include "sim/discipline.hpp"
#include "sim/law_sampler.hpp"
#include "sim/model_values.hpp"
#include "sim/option_values.hpp"

namespace mm1sim {

namespace {

// The mean of a rate: 1/R for a positive decimal R within the means' own
// bounds. 1/1e-75 rounds to the double above 1e75; the mean is held to the
// bounds, so that a rate at a bound is the mean at the other.
double ReadRate(const std::string& text)
{
    const double rate = ReadPositiveDecimal(text);
    if (rate > MaxParameter || rate < MinParameter)
        throw EOptionValue("needs a positive decimal number from 1e-75 to 1e75, so that its mean 1/R is one the "
                           "statistics take");
    return std::clamp(1 / rate, MinParameter, MaxParameter);
}

// A horizon: any positive decimal up to the largest time. A tiny horizon
// makes no value tiny (a run still handles its first events in full, and the
// time-average quantities divide by it), so it needs no lower bound.
double ReadHorizon(const std::string& text)
{
    const double value = ReadPositiveDecimal(text);
    if (value > MaxParameter)
        throw EOptionValue("needs a positive decimal number up to 1e75, beyond which the statistics overflow");
    return value;
}

// A time of 0 or more: a decimal that reads as 0 ("0", "0.0", "0e5"), or a
// time as ReadMean takes it.
double ReadWarmUp(const std::string& text)
{
    double value = -1;
    const bool plain = !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string::npos &&
                       text[0] != '-' && text[0] != '+';
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (plain && read.ec == std::errc() && read.ptr == text.data() + text.size() && value == 0)
        return 0;
    try {
        return ReadMean(text);
    } catch (const EOptionValue&) {
        throw EOptionValue("needs 0 or a positive decimal from 1e-75 to 1e75");
    }
}

// The law `law` with its parameter read from `text`, as LAW text of its kind.
void SetLawParameter(TLaw& law, double& mean, const std::string& text)
{
    switch (law.Kind) {
    case TLawKind::Exponential:
    case TLawKind::Deterministic:
    case TLawKind::Empirical:
        throw EOptionValue("needs a law with a parameter (erlang, gamma, lognormal, uniform or "
                           "hyperexponential), not " + LawText(law));
    default:
        break;
    }
    const std::string kind = LawText(law).substr(0, LawText(law).find(':'));
    ReadLawAndMean(law, mean, kind + ':' + text);
}

} // namespace

void SetModelOption(TModelParameters& p, std::string_view name, const std::string& text)
{
    if (name == "--mean-interarrival")
        p.MeanInterarrival = ReadMean(text);
    else if (name == "--mean-service")
        p.MeanService = ReadMean(text);
    else if (name == "--arrival-rate")
        p.MeanInterarrival = ReadRate(text);
    else if (name == "--service-rate")
        p.MeanService = ReadRate(text);
    else if (name == "--horizon")
        p.Horizon = ReadHorizon(text);
    else if (name == "--servers") {
        p.Servers = ReadServers(text);
        if (p.Capacity && *p.Capacity < p.Servers)
            throw EOptionValue("needs at most as many servers as the capacity " + std::to_string(*p.Capacity));
    } else if (name == "--capacity")
        p.Capacity = ReadCapacity(text, p.Servers);
    else if (name == "--interarrival")
        ReadLawAndMean(p.Interarrival, p.MeanInterarrival, text);
    else if (name == "--service")
        ReadLawAndMean(p.Service, p.MeanService, text);
    else if (name == "--interarrival-parameter")
        SetLawParameter(p.Interarrival, p.MeanInterarrival, text);
    else if (name == "--service-parameter")
        SetLawParameter(p.Service, p.MeanService, text);
    else if (name == "--warm-up")
        p.WarmUp = ReadWarmUp(text);
    else if (name == "--discipline")
        p.Discipline = ReadDiscipline(text);
    else if (name == "--mean-patience")
        p.MeanPatience = ReadMean(text);
    else if (name == "--patience")
        p.Patience = ReadPatience(text, p.MeanPatience);
    else if (name == "--service-level")
        p.ServiceLevel = ReadServiceLevel(text);
    else
        throw EOptionValue("names no model option");
}

bool IsSweepable(std::string_view name)
{
    return std::find(SweepableOptionNames.begin(), SweepableOptionNames.end(), name) != SweepableOptionNames.end();
}

} // namespace mm1sim
