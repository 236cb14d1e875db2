/*
 * Gives a law's relative spread from its kind and parameter alone, except for an empirical law,
 * whose values are walked twice: once for the mean, then for the squared deviations.
 */
#include "experiment/law_moments.hpp"

#include <limits>

namespace mm1sim {

double SquaredCv(const TLaw& law)
{
    switch (law.Kind) {
    case TLawKind::Exponential:
        return 1;
    case TLawKind::Deterministic:
        return 0;
    case TLawKind::Erlang:
        return 1 / law.Parameter;
    case TLawKind::Gamma:
    case TLawKind::Lognormal:
    case TLawKind::Uniform:
    case TLawKind::Hyperexponential:
        return law.Parameter * law.Parameter;
    case TLawKind::Empirical:
        break;
    }
    if (law.Values == nullptr || law.Values->empty())
        return std::numeric_limits<double>::quiet_NaN();
    const double count = static_cast<double>(law.Values->size());
    double mean = 0;
    // Each value is divided before it is added, so the mean stays finite where the plain sum would
    // overflow.
    for (double v : *law.Values)
        mean += v / count;
    // Deviations scaled by the mean before squaring: values near the largest
    // time would overflow their squares.
    double squares = 0;
    for (double v : *law.Values) {
        // Values 1 and 3 have mean 2 and deviations -0.5 and 0.5, which gives 0.5 / 2 = 0.25.
        const double deviation = v / mean - 1;
        squares += deviation * deviation;
    }
    return squares / count;
}

} // namespace mm1sim
