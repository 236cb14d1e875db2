/*
 * Builds a model's short name from the code of each of its two laws, its number of servers and,
 * when one is set, its capacity.
 */
#include "experiment/model_name.hpp"

namespace mm1sim {

namespace {

std::string LawLetter(const TLaw& law)
{
    switch (law.Kind) {
    case TLawKind::Exponential:
        return "M";
    case TLawKind::Deterministic:
        return "D";
    case TLawKind::Erlang:
        // The parameter is a double; the cast drops the fraction, so 3.0 prints as 3.
        return "E" + std::to_string(static_cast<long long>(law.Parameter));
    case TLawKind::Hyperexponential:
        return "H2";
    default:
        return "G";
    }
}

} // namespace

std::string KendallNotation(const TModelParameters& p)
{
    std::string name = LawLetter(p.Interarrival) + '/' + LawLetter(p.Service) + '/' + std::to_string(p.Servers);
    if (p.Capacity)
        name += '/' + std::to_string(*p.Capacity);
    return name;
}

} // namespace mm1sim
