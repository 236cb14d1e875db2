#pragma once

#include <boost/random/exponential_distribution.hpp>
#include <boost/random/normal_distribution.hpp>

#include "sim/run_stream.hpp"

namespace mm1sim {

// Gamma times of mean 1 by Marsaglia and Tsang's method ("A simple method for
// generating gamma variables", ACM TOMS 26(3), 2000): the cube of a shifted
// normal draw, kept by a squeeze that needs no logarithm on nearly every try
// and by the exact test on the rest. Boost's gamma sampler takes a tangent, a
// logarithm and an exponential on every try, several times the cost of an
// event; this one costs about two ziggurat draws.
//
// Shape 1 draws Boost's ziggurat exponential, so that erlang:1 draws what
// exponential draws. A shape below 1 draws shape + 1 and scales the draw by
// U^(1/shape), as the paper shows.
class TGammaSampler {
public:
    // Sampler of the gamma law of `shape` (above 0) and mean 1. O(1).
    explicit TGammaSampler(double shape = 1);

    // One draw, from the engine of the caller alone. O(1) expected: at most
    // about 1.05 tries on average, each a normal and a uniform draw.
    double operator()(TRunEngine& engine);

private:
    double Shape;
    bool BelowOne;
    // The paper's d = a - 1/3 and c = 1 / sqrt(9d), of a = the shape, or the
    // shape + 1 below 1.
    double D;
    double C;
    boost::random::normal_distribution<double> Normal;
    // The exponential draw of TLawSampler, the same bits.
    boost::random::detail::unit_exponential_distribution<double> Exponential;
};

} // namespace mm1sim
