#include "experiment/theory.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/math/distributions/poisson.hpp>

namespace mm1sim {

namespace {

void CheckParameters(const TModelParameters& p)
{
    for (double value : {p.MeanInterarrival, p.MeanService, p.Horizon})
        if (!(value > 0) || !std::isfinite(value))
            throw std::invalid_argument("model parameters must be positive and finite");
}

using TPoisson = boost::math::poisson_distribution<double>;

// Sum over k >= steps of P(X > k) for X ~ events: the weight a sum of `steps`
// uniformization terms leaves out. Equals E[(X - steps)^+]
// = a P(X = steps) + (a - steps) P(X > steps), with a the mean. Deep in the
// tail the two terms nearly cancel and may round below zero.
double LeftOutWeight(const TPoisson& events, double steps)
{
    const double a = events.mean();
    const double weight = a * pdf(events, steps) + (a - steps) * cdf(complement(events, steps));
    return std::max(weight, 0.0);
}

// Fewest steps whose left-out weight is at most `target`, which lies below
// the mean. The weight falls as steps grow; bracket by doubling the reach past
// the mean, then bisect.
std::int64_t StepsFor(const TPoisson& events, double target)
{
    const double a = events.mean();
    double enough = 0; // steps with LeftOutWeight > target; 0 leaves out a
    double reach = std::max(1.0, std::sqrt(a));
    double steps = std::ceil(a + reach);
    while (LeftOutWeight(events, steps) > target) {
        enough = steps;
        reach *= 2;
        steps = std::ceil(a + reach);
    }
    while (steps - enough > 1) {
        const double middle = std::floor((enough + steps) / 2);
        (LeftOutWeight(events, middle) > target ? enough : steps) = middle;
    }
    return static_cast<std::int64_t>(steps);
}

// weights[i] = P(X > first + i) for X ~ events. Per-step calls to Boost would
// cost more than a step over a short line, so Boost gives only two anchors:
// the point probability at `first`, carried up by P(X = k + 1) = P(X = k) a /
// (k + 1), and the tail at the block's end, carried down by adding those
// point probabilities, so no difference is ever taken. Only values below the
// smallest double are lost, and each weight is within a few units in the last
// place per element of the block.
void FillWeights(const TPoisson& events, std::int64_t first, std::span<double> weights)
{
    const double a = events.mean();
    double point = pdf(events, static_cast<double>(first));
    for (std::size_t i = 0; i < weights.size(); ++i) {
        weights[i] = point;
        point *= a / static_cast<double>(first + static_cast<std::int64_t>(i) + 1);
    }
    const double last = static_cast<double>(first) + static_cast<double>(weights.size() - 1);
    double tail = cdf(complement(events, last));
    for (std::size_t i = weights.size(); i-- > 0;) {
        const double atFirstPlusI = weights[i];
        weights[i] = tail;
        tail += atFirstPlusI;
    }
}

} // namespace

std::optional<TSteadyStateTheory> SteadyState(const TModelParameters& p)
{
    CheckParameters(p);
    const double rho = p.Load();
    if (rho >= 1)
        return std::nullopt;
    // W_q = rho / (mu - lambda) written with the means: no difference of two
    // reciprocals to round.
    return TSteadyStateTheory{p.Horizon / p.MeanInterarrival, rho * p.MeanService / (1 - rho),
                              rho * rho / (1 - rho)};
}

// Uniformize at rate L = lambda + mu: N jumps at the events of a Poisson
// process of rate L, up with probability lambda / L, down with mu / L (a
// self-loop at 0). With pi_k the distribution after k jumps and X ~
// Poisson(L T), integral_0^T p(t) dt = (1/L) sum_k P(X > k) pi_k. A service
// starts at an arrival to an empty system or a departure that leaves someone
// waiting, so E[Served] = 1 + sum_k P(X > k) (lambda pi_k(0) + mu pi_k(>= 2)) / L;
// and the average number waiting is sum_k P(X > k) sum_n (n - 1)^+ pi_k(n) / (L T).
//
// Two cuts, each leaving out less than tolerance / 2 of the time-averaged
// distribution (1/(L T)) sum_k P(X > k) pi_k, whose total is 1:
// - Steps: sum only k < K, with K the fewest steps whose left-out weight
//   sum_{k >= K} P(X > k) is at most tolerance / 2 times L T.
// - States: a new top level is only opened when the mass about to step up
//   into it reaches tolerance / (2 K); a smaller flow is dropped. At most K
//   such drops lose under tolerance / 2 of each pi_k.
// Both cuts only remove non-negative terms, and the mass they remove is added
// up exactly as TruncatedMass.
std::optional<TFiniteHorizonTheory> FiniteHorizon(const TModelParameters& p, double tolerance,
                                                  double maxWork)
{
    CheckParameters(p);
    if (!(tolerance > 0 && tolerance <= 1e-3))
        throw std::invalid_argument("tolerance must lie in (0, 1e-3]");
    if (!(maxWork > 0) || !std::isfinite(maxWork))
        throw std::invalid_argument("work limit must be positive and finite");
    const double lambda = 1 / p.MeanInterarrival;
    const double mu = 1 / p.MeanService;
    const double rate = lambda + mu;
    const double meanEvents = rate * p.Horizon;
    if (meanEvents == 0)
        throw std::invalid_argument("horizon too short: its expected number of events underflows");
    // Leaving out at most tolerance / 2 of the weight needs nearly meanEvents
    // steps, each over at least two states: more than meanEvents state-steps.
    if (meanEvents > maxWork)
        return std::nullopt;

    const TPoisson events(meanEvents);
    const std::int64_t steps = StepsFor(events, tolerance / 2 * meanEvents);
    const double up = lambda / rate;
    const double down = mu / rate;
    const double openAt = tolerance / 2 / static_cast<double>(steps);

    std::vector<double> pi{0.0, 1.0};
    std::vector<double> next;
    double servedSum = 0;
    double waitingSum = 0;
    double dropped = 0;
    double droppedWeighted = 0;
    double work = 0;
    std::vector<double> weights;
    const std::int64_t block = 512;
    for (std::int64_t k = 0; k < steps; ++k) {
        // States once kept stay kept, so every step left costs at least this one.
        work += static_cast<double>(pi.size());
        if (work + static_cast<double>(steps - k - 1) * static_cast<double>(pi.size()) > maxWork)
            return std::nullopt;
        if (k % block == 0) {
            weights.resize(static_cast<std::size_t>(std::min(block, steps - k)));
            FillWeights(events, k, weights);
        }
        const double weight = weights[static_cast<std::size_t>(k % block)];
        const std::size_t top = pi.size() - 1;
        next.resize(pi.size());
        next[0] = down * (pi[0] + pi[1]);
        double someoneWaits = 0; // mass at 2 or more
        double waiting = 0;  // sum of (n - 1) pi(n)
        for (std::size_t n = 1; n < top; ++n) {
            next[n] = up * pi[n - 1] + down * pi[n + 1];
            someoneWaits += pi[n + 1];
            waiting += static_cast<double>(n) * pi[n + 1];
        }
        next[top] = up * pi[top - 1];
        servedSum += weight * (up * pi[0] + down * someoneWaits);
        waitingSum += weight * waiting;
        droppedWeighted += weight * dropped;
        const double overflow = up * pi[top];
        if (overflow >= openAt)
            next.push_back(overflow);
        else
            dropped += overflow;
        std::swap(pi, next);
    }
    return TFiniteHorizonTheory{
        .Served = 1 + servedSum,
        .AverageQueueLength = waitingSum / meanEvents,
        .TruncatedMass =
            (LeftOutWeight(events, static_cast<double>(steps)) + droppedWeighted) / meanEvents,
        .States = static_cast<std::int64_t>(pi.size()),
        .Steps = steps,
    };
}

} // namespace mm1sim
