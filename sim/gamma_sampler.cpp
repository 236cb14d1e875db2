/*
 * Precomputes the constants of a rejection loop from the shape, then draws by that loop and
 * divides by the shape, which brings the mean to 1.
 */
#include "sim/gamma_sampler.hpp"

#include <cmath>

namespace mm1sim {

TGammaSampler::TGammaSampler(double shape) : Shape(shape), BelowOne(shape < 1)
{
    // Shape 0.5 gives a = 1.5, D about 1.167 and C about 0.309.
    const double a = BelowOne ? shape + 1 : shape;
    D = a - 1.0 / 3;
    C = 1 / std::sqrt(9 * D);
}

double TGammaSampler::operator()(TRunEngine& engine)
{
    if (Shape == 1)
        return Exponential(engine);
    double v = 0;
    for (;;) {
        double x = 0;
        // A v of 0 or below is redrawn, as the test below takes its logarithm.
        do {
            x = Normal(engine);
            v = 1 + C * x;
        } while (v <= 0);
        v = v * v * v;
        const double u = UniformDraw(engine);
        const double x2 = x * x;
        // The squeeze, then the exact test: log u < x^2/2 + d - dv + d log v.
        if (u < 1 - 0.0331 * x2 * x2)
            break;
        if (std::log(u) < 0.5 * x2 + D * (1 - v + std::log(v)))
            break;
    }
    double draw = D * v;
    if (BelowOne)
        draw *= std::pow(UniformDraw(engine), 1 / Shape);
    return draw / Shape;
}

} // namespace mm1sim
