#include "theory/erlang_a.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <string>

#include "sim/errors.hpp"
#include "theory/erlang_c.hpp"
#include "theory/poisson_weights.hpp"

namespace mm1sim {

namespace {

// Where the steady state is cut when the capacity does not cut it first.
constexpr double TailCut = 1e-15;
// Where the line ahead of the arrivals is deemed empty.
constexpr double LineEmpty = 1e-16;
// Unnormalised weights are scaled down by this once they pass it.
constexpr double Rescale = 1e250;

void Require(bool condition, const std::string& message)
{
    if (!condition)
        throw EAssertionFailed("impatient station: " + message);
}

void Check(const TImpatientStation& s)
{
    Require(s.ArrivalRate > 0 && std::isfinite(s.ArrivalRate), "the arrival rate must be positive and finite");
    Require(s.ServiceRate > 0 && std::isfinite(s.ServiceRate), "the service rate must be positive and finite");
    Require(s.AbandonRate >= 0 && std::isfinite(s.AbandonRate), "the abandonment rate must be 0 or more and finite");
    Require(s.Servers >= 1, "there must be at least one server");
    Require(!s.Capacity || *s.Capacity >= s.Servers, "the capacity must be at least the number of servers");
}

// Departure rate with n in system.
double Death(const TImpatientStation& s, std::int64_t n)
{
    const std::int64_t busy = std::min(n, s.Servers);
    return static_cast<double>(busy) * s.ServiceRate + static_cast<double>(n - busy) * s.AbandonRate;
}

// The normalised steady state and the mass it leaves above its top. Each
// weight is the one below times lambda / death, a product of positive
// factors; the ratios fall as n grows (deaths never fall), so once one is r
// < 1 the tail past n is at most w_n r / (1 - r).
std::pair<std::vector<double>, double> Stationary(const TImpatientStation& s)
{
    std::vector<double> w{1.0};
    double total = 1;
    double tail = 0;
    for (std::int64_t n = 0; !s.Capacity || n < *s.Capacity; ++n) {
        const double r = s.ArrivalRate / Death(s, n + 1);
        if (r < 1) {
            const double bound = w.back() * r / (1 - r);
            if (bound <= TailCut * total) {
                tail = bound / total;
                break;
            }
        }
        w.push_back(w.back() * r);
        total += w.back();
        if (w.back() > Rescale) {
            for (double& x : w)
                x /= Rescale;
            total /= Rescale;
        }
    }
    for (double& x : w)
        x /= total;
    return {std::move(w), tail};
}

bool Stable(const TImpatientStation& s)
{
    return s.Capacity || s.AbandonRate > 0 ||
           s.ArrivalRate < static_cast<double>(s.Servers) * s.ServiceRate;
}

// An arrival at place j in line (j - 1 ahead of it) leaves place i after an
// exponential time of rate b_i = C mu + i theta: forward with a_i = C mu +
// (i - 1) theta, away with theta. Per place, over the race from j:
struct TPlaceFigures {
    double Served;        // q_j = prod a_i / b_i
    double Abandoned;     // 1 - q_j as a sum of positive terms
    double Harmonic;      // sum 1 / b_i
    double WaitServed;    // E[W; served] = q_j sum 1 / b_i
    double WaitAbandoned; // E[W; abandoned]
};

} // namespace

// The places ahead are walked up from j = 1, each a recursion in positive
// terms: q_j = q_{j-1} a_j / b_j; 1 - q_j = (1 - q_{j-1}) + q_{j-1} theta /
// b_j; and as the time at place j is independent of how it is left,
// E[W; abandoned]_j = theta / b_j^2 + (a_j / b_j)((1 - q_{j-1}) / b_j +
// E[W; abandoned]_{j-1}). The mean wait of all is Little's L_q / lambda.
std::optional<TImpatientSteadyState> ImpatientSteadyState(const TImpatientStation& station)
{
    Check(station);
    if (!Stable(station))
        return std::nullopt;
    auto [p, tail] = Stationary(station);
    const std::int64_t top = static_cast<std::int64_t>(p.size()) - 1;
    const std::int64_t c = station.Servers;
    const double cMu = static_cast<double>(c) * station.ServiceRate;
    const double theta = station.AbandonRate;
    const bool full = station.Capacity && top == *station.Capacity;
    const double loss = full ? p.back() : 0;
    const double accepted = 1 - loss;

    double free = 0;
    double busy = 0;
    double queue = 0;
    for (std::int64_t n = 0; n <= top; ++n) {
        const double pn = p[static_cast<std::size_t>(n)];
        if (n < c)
            free += pn;
        busy += static_cast<double>(std::min(n, c)) * pn;
        queue += static_cast<double>(std::max<std::int64_t>(n - c, 0)) * pn;
    }
    // Arrivals at n = K are turned away: places run from 1 to (last
    // accepted n) - C + 1.
    const std::int64_t lastAccepted = full ? top - 1 : top;
    TPlaceFigures place{1, 0, 0, 0, 0};
    double waiting = 0;
    double served = free;
    double abandonedSum = 0;
    double waitServedSum = 0;
    double waitAbandonedSum = 0;
    for (std::int64_t n = c; n <= lastAccepted; ++n) {
        const double b = cMu + static_cast<double>(n - c + 1) * theta;
        const double forward = (cMu + static_cast<double>(n - c) * theta) / b;
        const TPlaceFigures before = place;
        place.Served = before.Served * forward;
        place.Abandoned = before.Abandoned + before.Served * theta / b;
        place.Harmonic = before.Harmonic + 1 / b;
        place.WaitServed = place.Served * place.Harmonic;
        place.WaitAbandoned = theta / (b * b) + forward * (before.Abandoned / b + before.WaitAbandoned);
        const double pn = p[static_cast<std::size_t>(n)];
        waiting += pn;
        served += pn * place.Served;
        abandonedSum += pn * place.Abandoned;
        waitServedSum += pn * place.WaitServed;
        waitAbandonedSum += pn * place.WaitAbandoned;
    }
    const double abandoned = theta * queue / (station.ArrivalRate * accepted);
    TImpatientSteadyState result{
        .WaitProbability = waiting / accepted,
        .AbandonProbability = abandoned,
        .LossProbability = loss,
        .MeanWait = queue / (station.ArrivalRate * accepted),
        .MeanWaitServed = waitServedSum / served,
        .MeanWaitAbandoned = abandoned > 0 ? std::optional(waitAbandonedSum / abandonedSum)
                                           : std::nullopt,
        .QueueLength = queue,
        .Utilisation = busy / static_cast<double>(c),
        .Distribution = std::move(p),
        .TruncatedMass = tail,
    };
    return result;
}

std::optional<double> ServedWithin(const TImpatientStation& station, double tau)
{
    Check(station);
    Require(tau >= 0, "the time to answer within must be 0 or more");
    if (!station.Capacity && station.AbandonRate == 0)
        return ErlangServedWithin(station.Servers, 1 / station.ArrivalRate, 1 / station.ServiceRate, tau);
    const auto steady = ImpatientSteadyState(station);
    if (!steady)
        return std::nullopt;
    const std::vector<double>& p = steady->Distribution;
    const std::int64_t c = station.Servers;
    const double accepted = 1 - steady->LossProbability;
    const double atOnce = 1 - steady->WaitProbability;
    const std::int64_t top = static_cast<std::int64_t>(p.size()) - 1;
    const std::int64_t lastAccepted = station.Capacity && top == *station.Capacity ? top - 1 : top;
    const std::int64_t places = lastAccepted - c + 1;
    if (places <= 0 || tau == 0)
        return atOnce;

    // line[i - 1]: mass of accepted arrivals still waiting at place i.
    std::vector<double> line(p.begin() + c, p.begin() + c + places);
    for (double& x : line)
        x /= accepted;
    const double cMu = static_cast<double>(c) * station.ServiceRate;
    const double theta = station.AbandonRate;
    const double rate = cMu + static_cast<double>(places) * theta;
    const double mean = rate * tau;
    // A wait too short for any phase to end has no mass in double precision.
    if (mean < DBL_MIN)
        return atOnce;
    // Every waiting arrival's race ends: all but those who abandon.
    if (std::isinf(mean))
        return 1 - steady->AbandonProbability;
    double served = 0;
    const TPoisson events(mean);
    const std::int64_t steps = StepsFor(events, TailCut, LeftOutPoints);
    std::vector<double> weights;
    const double head = cMu / rate;
    for (std::int64_t k = 0; k < steps; ++k) {
        if (k % PoissonBlock == 0) {
            weights.resize(static_cast<std::size_t>(std::min(PoissonBlock, steps - k)));
            FillWeights(events, k, weights);
        }
        // Reaching service at jump k + 1 counts when at least k + 1 jumps
        // fall within tau.
        served += weights[static_cast<std::size_t>(k % PoissonBlock)] * head * line[0];
        double left = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Staying at place i + 1 has probability (places - i - 1) theta /
            // rate, written so that it never cancels.
            const double stay = static_cast<double>(places - static_cast<std::int64_t>(i) - 1) * theta / rate;
            const double fromBehind =
                i + 1 < line.size() ? line[i + 1] * (cMu + static_cast<double>(i + 1) * theta) / rate : 0;
            line[i] = line[i] * stay + fromBehind;
            left += line[i];
        }
        if (left < LineEmpty)
            break;
    }
    return atOnce + served;
}

} // namespace mm1sim
