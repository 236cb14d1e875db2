#include "theory/poisson_weights.hpp"

#include <algorithm>
#include <cstddef>

namespace mm1sim {

// E[(X - steps)^+] = a P(X = steps) + (a - steps) P(X > steps), with a the
// mean. Deep in the tail the two terms nearly cancel and may round below
// zero.
double LeftOutWeight(const TPoisson& events, double steps)
{
    const double a = events.mean();
    const double weight = a * pdf(events, steps) + (a - steps) * cdf(complement(events, steps));
    return std::max(weight, 0.0);
}

double LeftOutPoints(const TPoisson& events, double steps)
{
    return steps == 0 ? 1.0 : cdf(complement(events, steps - 1));
}

// The point probability at `first` from Boost, carried up by
// P(X = k + 1) = P(X = k) a / (k + 1).
void FillPoints(const TPoisson& events, std::int64_t first, std::span<double> points)
{
    const double a = events.mean();
    double point = pdf(events, static_cast<double>(first));
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = point;
        point *= a / static_cast<double>(first + static_cast<std::int64_t>(i) + 1);
    }
}

// Per-step calls to Boost would cost more than a step over a short line, so
// Boost gives only two anchors: the point probability at `first`, carried
// up, and the tail at the block's end, carried down by adding those point
// probabilities, so no difference is ever taken. Only values below the
// smallest double are lost, and each weight is within a few units in the
// last place per element of the block.
void FillWeights(const TPoisson& events, std::int64_t first, std::span<double> weights)
{
    FillPoints(events, first, weights);
    const double last = static_cast<double>(first) + static_cast<double>(weights.size() - 1);
    double tail = cdf(complement(events, last));
    for (std::size_t i = weights.size(); i-- > 0;) {
        const double atFirstPlusI = weights[i];
        weights[i] = tail;
        tail += atFirstPlusI;
    }
}

} // namespace mm1sim
