#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <boost/random/bernoulli_distribution.hpp>
#include <boost/random/exponential_distribution.hpp>
#include <boost/random/lognormal_distribution.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>

#include "sim/gamma_sampler.hpp"
#include "sim/law.hpp"
#include "sim/run_stream.hpp"

namespace mm1sim {

// The coefficients of variation the laws take: gamma from MinGammaCv,
// lognormal and uniform above 0, hyperexponential from 1; all up to MaxLawCv
// (a uniform law to MaxUniformCv). Below MinGammaCv (shape above 10^6) a gamma
// law is within a thousandth of the deterministic one, which draws it exactly.
// Above MaxLawCv nearly every gamma draw underflows, and with every one of
// these laws the mean rests on draws so rare that no run of practical length
// sees them.
inline constexpr double MinGammaCv = 1e-3;
inline constexpr double MaxLawCv = 1e3;
// The largest CV of a uniform law: the double nearest 1/sqrt(3), where the
// lower end of mean * (1 +- sqrt(3) * CV) reaches 0.
inline constexpr double MaxUniformCv = 0.5773502691896257;
// The most phases of an Erlang law, whose CV 1/sqrt(K) then stays at or above
// MinGammaCv (it is drawn as a gamma law).
inline constexpr std::uint64_t MaxErlangPhases = 1'000'000;

// Draws times of one law with one mean, from the engine of the caller alone.
// Built once per run: O(1), no allocation (an empirical law's values are
// shared, not copied).
//
// Every law but the empirical one draws a time of mean 1 and scales it by the
// mean, so that extreme means cannot upset the parameters of Boost's
// distributions; a draw that underflows to 0 is raised to the smallest
// positive double, so that every time is positive. A uniform law whose ends
// round to the same double draws the mean. An empirical law draws its values
// as they are, each with probability 1/n.
class TLawSampler {
public:
    // Sampler of `law` with mean `mean`; for an empirical law `mean` must be
    // EmpiricalMean(law), and is only reported. Raises std::invalid_argument for
    // a mean outside (0, MaxParameter], a parameter out of its range (see
    // LawRefusal) or an empirical law without values. O(1).
    TLawSampler(const TLaw& law, double mean);

    // One positive finite time. O(1) expected (Boost's rejection samplers
    // loop a bounded number of times on average). The exponential law, the
    // default of both, is drawn inline; the others by a call.
    double operator()(TRunEngine& engine)
    {
        if (Kind == TLawKind::Exponential) [[likely]]
            return Positive(UnitExponential(engine) * FMean);
        return DrawOther(engine);
    }

    // The mean the sampler was built with. O(1).
    double Mean() const noexcept { return FMean; }

    // Whether every draw is the mean. O(1).
    bool Deterministic() const noexcept { return Kind == TLawKind::Deterministic; }
    // Whether the draws take a few values only (deterministic and empirical
    // laws), so that sums of them can meet exactly. O(1).
    bool Atomic() const noexcept { return Kind == TLawKind::Deterministic || Kind == TLawKind::Empirical; }

private:
    static double Positive(double time) noexcept
    {
        return std::max(time, std::numeric_limits<double>::denorm_min());
    }
    // A draw of any law but the exponential one.
    double DrawOther(TRunEngine& engine);

    TLawKind Kind;
    double FMean;
    // Boost's exponential_distribution divides this ziggurat draw by its
    // rate; at rate 1 that division only costs time, two of them a client, so
    // the unit draw is taken as it is, the same bits.
    boost::random::detail::unit_exponential_distribution<double> UnitExponential;
    TGammaSampler Gamma;
    boost::random::lognormal_distribution<double> Lognormal;
    boost::random::uniform_real_distribution<double> Uniform;
    // Hyperexponential: the phase of the larger mean, and the two phases'
    // means relative to the law's.
    boost::random::bernoulli_distribution<double> SlowPhase;
    double SlowMean = 1;
    double FastMean = 1;
    // Empirical: the values, kept alive by Shared, and the index drawn.
    std::shared_ptr<const std::vector<double>> Shared;
    const double* Values = nullptr;
    boost::random::uniform_int_distribution<std::size_t> Index;
};

// Why the option readers refuse `law` (its parameter out of range, an
// empirical law without values), as a phrase that follows "needs"; empty when
// the law is well formed. Checks the range of values of an empirical law by
// their count only. O(1).
std::string LawRefusal(const TLaw& law);

// The squared coefficient of variation of the law: exponential 1,
// deterministic 0, Erlang 1/K, gamma, lognormal, uniform and hyperexponential
// CV^2, empirical the population variance of the values over their mean
// squared, as EmpiricalLaw worked it out when the values were read. O(1).
double SquaredCv(const TLaw& law);

// The law as the command line gives it: "exponential", "erlang:3",
// "gamma:0.5" (the parameter as the shortest text that reads back to it),
// "empirical:FILE". O(length).
std::string LawText(const TLaw& law);

} // namespace mm1sim
