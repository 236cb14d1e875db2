/*
 * Checks a law's parameter, prepares the matching distribution once in the constructor, and draws
 * times from it. The constructor calls LawRefusal before it uses the parameter, so the arithmetic
 * after that relies on a value in range. DrawOther multiplies a draw of mean 1 by the mean, except
 * for the deterministic and empirical laws, whose times are returned as they stand. LawRefusal,
 * SquaredCv and LawText need only the law, not a sampler.
 */
#include "sim/law_sampler.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "sim/model_parameters.hpp"

namespace mm1sim {

namespace {

constexpr double RootThree = 1.7320508075688772;

// Both ends are included, and a NaN is never within.
bool Within(double x, double least, double most) { return x >= least && x <= most; }

std::string Text(double x)
{
    // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so
    // the conversion cannot run out of room.
    std::array<char, 32> buffer{};
    const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
    return std::string(buffer.data(), r.ptr);
}

} // namespace

std::string LawRefusal(const TLaw& law)
{
    const double p = law.Parameter;
    switch (law.Kind) {
    case TLawKind::Exponential:
    case TLawKind::Deterministic:
        return "";
    case TLawKind::Erlang:
        if (Within(p, 1, static_cast<double>(MaxErlangPhases)) && p == std::floor(p))
            return "";
        return "a whole K from 1 to " + std::to_string(MaxErlangPhases) + " after erlang:";
    case TLawKind::Gamma:
        if (Within(p, MinGammaCv, MaxLawCv))
            return "";
        return "a CV from " + Text(MinGammaCv) + " to " + Text(MaxLawCv) + " after gamma:";
    case TLawKind::Lognormal:
        if (p > 0 && p <= MaxLawCv)
            return "";
        return "a CV above 0, up to " + Text(MaxLawCv) + ", after lognormal:";
    case TLawKind::Uniform:
        if (p > 0 && p <= MaxUniformCv)
            return "";
        return "a CV above 0, up to " + Text(MaxUniformCv) + " (1/sqrt(3)), after uniform:";
    case TLawKind::Hyperexponential:
        if (Within(p, 1, MaxLawCv))
            return "";
        return "a CV from 1 to " + Text(MaxLawCv) + " after hyperexponential:";
    case TLawKind::Empirical:
        if (law.Values != nullptr && !law.Values->empty())
            return "";
        return "at least one value";
    }
    // Reached by a Kind outside the enumeration, which the constructor reports as "unknown is not
    // a law: it needs a known law".
    return "a known law";
}

TLawSampler::TLawSampler(const TLaw& law, double mean) : Kind(law.Kind), FMean(mean)
{
    // Written as a negated range so that a NaN mean, which fails both comparisons, is refused too.
    if (!(mean > 0 && mean <= MaxParameter))
        throw std::invalid_argument("a law's mean must be above 0 and at most 1e75, not " + Text(mean));
    if (const std::string refusal = LawRefusal(law); !refusal.empty())
        throw std::invalid_argument(LawText(law) + " is not a law: it needs " + refusal);
    const double cv = law.Parameter;
    switch (Kind) {
    case TLawKind::Exponential:
    case TLawKind::Deterministic:
        break;
    case TLawKind::Erlang:
        // Here the parameter is K, not a CV: K exponential phases of mean 1/K add up to a gamma
        // time of shape K and mean 1.
        Gamma = TGammaSampler(cv);
        break;
    case TLawKind::Gamma:
        // A gamma law of shape k has the CV 1/sqrt(k), so a CV of 0.5 gives shape 4.
        Gamma = TGammaSampler(1 / (cv * cv));
        break;
    case TLawKind::Lognormal: {
        // The normal's variance log(1 + CV^2), and its mean below 0 by half
        // of that, so that the law's mean is 1.
        const double variance = std::log1p(cv * cv);
        // A CV of 1 gives a variance of log 2, about 0.693, and a mean of about -0.347.
        Lognormal = decltype(Lognormal)(-variance / 2, std::sqrt(variance));
        break;
    }
    case TLawKind::Uniform: {
        // A uniform law's variance is its squared width over 12, which puts the ends sqrt(3) * CV
        // either side of 1: a CV of 0.5 gives about 0.134 to 1.866. The max keeps rounding near
        // MaxUniformCv from taking the low end below 0.
        const double low = std::max(0.0, 1 - RootThree * cv), high = 1 + RootThree * cv;
        // A CV such as 1e-20 is lost against 1 and leaves both ends at 1. Changing Kind makes
        // Deterministic() and Atomic() answer for what is really drawn.
        if (low < high)
            Uniform = decltype(Uniform)(low, high);
        else
            Kind = TLawKind::Deterministic;
        break;
    }
    case TLawKind::Hyperexponential: {
        // Balanced means: each phase's probability times its mean is 1/2. The
        // rarer phase has probability (1 - s) / 2 with s^2 = (CV^2 - 1) /
        // (CV^2 + 1), written without the cancellation of 1 - s.
        const double c2 = cv * cv;
        const double s = std::sqrt((c2 - 1) / (c2 + 1));
        // CV^2 = 3 gives s about 0.707, slow about 0.146 and relative means of about 3.41 and
        // 0.586. A CV of 1 gives two equal phases of mean 1, the exponential law.
        const double slow = 1 / ((c2 + 1) * (1 + s)), fast = 1 - slow;
        SlowPhase = decltype(SlowPhase)(slow);
        SlowMean = 0.5 / slow;
        FastMean = 0.5 / fast;
        break;
    }
    case TLawKind::Empirical:
        Shared = law.Values;
        Values = Shared->data();
        // The index range includes both ends, hence the - 1; LawRefusal has ruled out an empty
        // vector, for which it would wrap round.
        Index = decltype(Index)(0, Shared->size() - 1);
        break;
    }
}

double TLawSampler::DrawOther(TRunEngine& engine)
{
    double unit = 0;
    switch (Kind) {
    case TLawKind::Deterministic:
        return FMean;
    case TLawKind::Empirical:
        return Values[Index(engine)];
    case TLawKind::Exponential:
        unit = UnitExponential(engine);
        break;
    case TLawKind::Erlang:
    case TLawKind::Gamma:
        unit = Gamma(engine);
        break;
    case TLawKind::Lognormal:
        unit = Lognormal(engine);
        break;
    case TLawKind::Uniform:
        unit = Uniform(engine);
        break;
    case TLawKind::Hyperexponential:
        unit = UnitExponential(engine) * (SlowPhase(engine) ? SlowMean : FastMean);
        break;
    }
    return Positive(unit * FMean);
}

double SquaredCv(const TLaw& law)
{
    const double cv = law.Parameter;
    switch (law.Kind) {
    case TLawKind::Exponential:
        return 1;
    case TLawKind::Deterministic:
        return 0;
    case TLawKind::Erlang:
        // The parameter is K here, so K = 4 gives 0.25.
        return 1 / cv;
    case TLawKind::Gamma:
    case TLawKind::Lognormal:
    case TLawKind::Uniform:
    case TLawKind::Hyperexponential:
        return cv * cv;
    case TLawKind::Empirical:
        break;
    }
    // Worked out once, where the values were read; a law read back from a part
    // file has no values but keeps this.
    return law.ValuesSquaredCv;
}

std::string LawText(const TLaw& law)
{
    switch (law.Kind) {
    case TLawKind::Exponential:
        return "exponential";
    case TLawKind::Deterministic:
        return "deterministic";
    case TLawKind::Erlang:
        // A whole K without the exponent that the shortest text of 10^6 has.
        if (law.Parameter == std::floor(law.Parameter) && std::abs(law.Parameter) < 1e15)
            return "erlang:" + std::to_string(static_cast<std::int64_t>(law.Parameter));
        // Out-of-range parameters must print too, as the constructor puts this text in its
        // refusal: 2.5 gives "erlang:2.5". The bound above also keeps the cast within 64 bits.
        return "erlang:" + Text(law.Parameter);
    case TLawKind::Gamma:
        return "gamma:" + Text(law.Parameter);
    case TLawKind::Lognormal:
        return "lognormal:" + Text(law.Parameter);
    case TLawKind::Uniform:
        return "uniform:" + Text(law.Parameter);
    case TLawKind::Hyperexponential:
        return "hyperexponential:" + Text(law.Parameter);
    case TLawKind::Empirical:
        return "empirical:" + law.Source;
    }
    return "unknown";
}

} // namespace mm1sim
