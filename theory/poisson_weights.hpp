#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include <boost/math/distributions/poisson.hpp>

namespace mm1sim {

namespace poisson_policies = boost::math::policies;
// A mean Boost cannot handle gives NaN, caught by the callers' finiteness
// checks, rather than an exception.
using TQuietPolicy = poisson_policies::policy<poisson_policies::domain_error<poisson_policies::ignore_error>,
                                              poisson_policies::overflow_error<poisson_policies::ignore_error>,
                                              poisson_policies::evaluation_error<poisson_policies::ignore_error>>;
// The number of jumps of a uniformized chain in a span of time.
using TPoisson = boost::math::poisson_distribution<double, TQuietPolicy>;

// Poisson weights are carried this many steps from one Boost anchor.
inline constexpr std::int64_t PoissonBlock = 512;

// Sum over k >= steps of P(X > k) for X ~ events: the weight a sum of `steps`
// time-integral terms leaves out. O(1).
double LeftOutWeight(const TPoisson& events, double steps);

// P(X >= steps): the weight a sum of `steps` point terms leaves out. O(1).
double LeftOutPoints(const TPoisson& events, double steps);

// Fewest steps whose left-out weight (LeftOutWeight or LeftOutPoints) is at
// most `target`, which lies below the weight 0 steps leave out.
// O(log(steps)) Boost calls.
template <class TLeftOut>
std::int64_t StepsFor(const TPoisson& events, double target, TLeftOut leftOut);

// points[i] = P(X = first + i) for X ~ events, from one Boost anchor; meant
// for at most PoissonBlock points. O(points).
void FillPoints(const TPoisson& events, std::int64_t first, std::span<double> points);

// weights[i] = P(X > first + i), from two Boost anchors and no differences;
// meant for at most PoissonBlock weights. O(weights).
void FillWeights(const TPoisson& events, std::int64_t first, std::span<double> weights);

// The weight falls as steps grow; bracket by doubling the reach past the
// mean, then bisect.
template <class TLeftOut>
std::int64_t StepsFor(const TPoisson& events, double target, TLeftOut leftOut)
{
    const double a = events.mean();
    double enough = 0; // steps leaving out more than target
    double reach = std::max(1.0, std::sqrt(a));
    double steps = std::ceil(a + reach);
    while (leftOut(events, steps) > target) {
        enough = steps;
        reach *= 2;
        steps = std::ceil(a + reach);
    }
    while (steps - enough > 1) {
        const double middle = std::floor((enough + steps) / 2);
        (leftOut(events, middle) > target ? enough : steps) = middle;
    }
    return static_cast<std::int64_t>(steps);
}

} // namespace mm1sim
