#include "theory/birth_death.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "sim/errors.hpp"
#include "theory/poisson_weights.hpp"

namespace mm1sim {

namespace {

// Sums over the distribution of the number in system N that the figures need.
struct TStateSums {
    double Free = 0;    // P(N < C): an arrival starts service at once
    double Queued = 0;  // P(N > C): a departure starts a waiting client's service
    double Waiting = 0; // E[(N - C)^+]
    double Busy = 0;    // E[min(N, C)]
    double Full = 0;    // P(N = K)
};

// The number in system uniformized at rate L = lambda + C mu: at each event
// of a Poisson process of rate L it rises with probability lambda / L (below
// the capacity K; at K the arrival is turned away), falls with min(n, C) mu /
// L, and else stays. Its distribution is held over 0..top, with a zero past
// the top so that every state has an upper neighbour; states above the top
// are opened only when enough mass flows into them.
class TChain {
public:
    explicit TChain(const TModelParameters& p)
        : Lambda(1 / p.MeanInterarrival), Mu(1 / p.MeanService), Servers(p.Servers),
          Capacity(p.Capacity.value_or(-1)), Rate(Lambda + static_cast<double>(Servers) * Mu),
          Up(Lambda / Rate), Down(Mu / Rate), AllDown(static_cast<double>(Servers) * Down)
    {
    }

    double ArrivalRate() const noexcept { return Lambda; }
    double EventRate() const noexcept { return Rate; }
    double UpProbability() const noexcept { return Up; }
    double AllDownProbability() const noexcept { return AllDown; }
    std::int64_t ServerCount() const noexcept { return Servers; }
    // States kept, 0..top.
    std::size_t States() const noexcept { return Pi.size() - 1; }
    std::vector<double>& Distribution() noexcept { return Pi; }
    // Mass let go above the top since the last reset.
    double& Dropped() noexcept { return DroppedMass; }

    // The run's start: one client in the system.
    void Start()
    {
        Pi.assign({0.0, 1.0, 0.0});
        DroppedMass = 0;
    }

    // One jump. A state above the top is opened when the mass about to flow
    // into it reaches `openAt`; a smaller flow is dropped. O(States()).
    void Step(double openAt)
    {
        const std::size_t top = Pi.size() - 2;
        const std::size_t servers = static_cast<std::size_t>(Servers);
        const std::size_t idle = std::min(servers, top + 1); // states 0..idle-1 leave a server idle
        Next.resize(top + 2);
        // Below C the idle servers' share of the rate is a self-loop; written
        // as one product so that one server gives down * (pi(0) + pi(1)).
        Next[0] = Down * (static_cast<double>(servers) * Pi[0] + Pi[1]);
        for (std::size_t n = 1; n < idle; ++n)
            Next[n] = Up * Pi[n - 1] +
                      Down * (static_cast<double>(servers - n) * Pi[n] + static_cast<double>(n + 1) * Pi[n + 1]);
        for (std::size_t n = std::max<std::size_t>(idle, 1); n <= top; ++n)
            Next[n] = Up * Pi[n - 1] + AllDown * Pi[n + 1];
        Next[top + 1] = 0;
        const double overflow = Up * Pi[top];
        if (static_cast<std::int64_t>(top) == Capacity) {
            Next[top] += overflow;
        } else if (overflow >= openAt) {
            Next[top + 1] = overflow;
            Next.push_back(0);
        } else {
            DroppedMass += overflow;
        }
        std::swap(Pi, Next);
    }

    // The sums of the distribution now. O(States()).
    TStateSums Sums() const
    {
        const std::size_t top = Pi.size() - 2;
        const std::size_t servers = static_cast<std::size_t>(Servers);
        const double c = static_cast<double>(servers);
        TStateSums s;
        s.Free = Pi[0];
        for (std::size_t n = 1; n < servers && n <= top; ++n) {
            s.Free += Pi[n];
            s.Busy += static_cast<double>(n) * Pi[n];
        }
        double atLeastC = 0;
        for (std::size_t n = servers; n <= top; ++n)
            atLeastC += Pi[n];
        for (std::size_t n = servers + 1; n <= top; ++n) {
            s.Queued += Pi[n];
            s.Waiting += static_cast<double>(n - servers) * Pi[n];
        }
        s.Busy += c * atLeastC;
        if (static_cast<std::int64_t>(top) == Capacity)
            s.Full = Pi[top];
        return s;
    }

private:
    double Lambda;
    double Mu;
    std::int64_t Servers;
    std::int64_t Capacity; // -1: unlimited
    double Rate;
    double Up;
    double Down;
    double AllDown;
    std::vector<double> Pi;
    std::vector<double> Next;
    double DroppedMass = 0;
};

// State-steps spent and allowed. Kept states are never let go, so every step
// left costs at least as much as the one now.
class TWorkBudget {
public:
    explicit TWorkBudget(double limit) : Limit(limit) {}

    // Count a step over `states`; false once the steps left are bound to pass
    // the limit.
    bool Take(std::size_t states, double stepsLeftAfter)
    {
        Spent += static_cast<double>(states);
        return Spent + stepsLeftAfter * static_cast<double>(states) <= Limit;
    }

private:
    double Limit;
    double Spent = 0;
};

// Replace the chain's distribution by its mixture over Poisson(events)
// jumps: the distribution `events.mean() / L` later. Sums `steps` terms and
// opens states at `openAt`. Returns the mass left out (the Poisson tail and
// what was dropped at the top), or nothing when the budget runs out.
std::optional<double> Advance(TChain& chain, const TPoisson& events, std::int64_t steps, double openAt,
                              double stepsAfter, TWorkBudget& budget)
{
    std::vector<double> mixture;
    std::vector<double> points;
    double droppedWeighted = 0;
    chain.Dropped() = 0;
    for (std::int64_t k = 0; k < steps; ++k) {
        if (!budget.Take(chain.States(), static_cast<double>(steps - k - 1) + stepsAfter))
            return std::nullopt;
        if (k % PoissonBlock == 0) {
            points.resize(static_cast<std::size_t>(std::min(PoissonBlock, steps - k)));
            FillPoints(events, k, points);
        }
        const double point = points[static_cast<std::size_t>(k % PoissonBlock)];
        const std::vector<double>& pi = chain.Distribution();
        mixture.resize(std::max(mixture.size(), pi.size()), 0.0);
        for (std::size_t n = 0; n < pi.size(); ++n)
            mixture[n] += point * pi[n];
        droppedWeighted += point * chain.Dropped();
        chain.Step(openAt);
    }
    chain.Distribution() = std::move(mixture);
    chain.Dropped() = 0;
    return LeftOutPoints(events, static_cast<double>(steps)) + droppedWeighted;
}

// The Poisson law of the jumps in `duration`, or why it cannot be used.
std::variant<TPoisson, std::string> JumpsIn(const TChain& chain, double duration, const char* what)
{
    const double mean = chain.EventRate() * duration;
    if (!std::isfinite(mean))
        return std::string("the expected number of events over the ") + what + " overflows";
    if (mean < DBL_MIN)
        return std::string(what) + " too short: its expected number of events underflows";
    return TPoisson(mean);
}

std::string TooMuchWork(double maxWork)
{
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.3g", maxWork);
    return std::string("would take more than ") + text.data() + " state-steps";
}

} // namespace

// Uniformize at rate L: with pi_k the distribution after k jumps and X ~
// Poisson(L T), integral over the window of p(t) dt = (1/L) sum_k P(X > k)
// pi_k, pi_0 being the distribution at the window's start. A service starts
// at an arrival that finds a server free or a departure that leaves someone
// waiting, so E[Served] = sum_k P(X > k) (lambda P_k(N < C) + C mu P_k(N > C))
// / L, plus the start at time 0 when the window begins there; the other
// figures are the same weighted sums of E[(N - C)^+], E[min(N, C)] and
// lambda P(N = K).
//
// Each phase (the warm-up, then the window) gets half the tolerance when
// there is a warm-up, else the window gets it all; within a phase two cuts
// leave out at most half of its share each:
// - Steps: only k < K, the fewest steps whose left-out weight is at most that
//   (times L T for the window's time-averaged distribution, whose total is 1).
// - States: a new top state is only opened when the mass about to step up
//   into it reaches that share / K; a smaller flow is dropped. At most K
//   drops lose under the share of each pi_k.
// Both cuts only remove non-negative terms, and the mass they remove is added
// up as TruncatedMass.
std::variant<TFiniteHorizonResult, std::string> BirthDeathWindow(const TModelParameters& p, double tolerance,
                                                                  double maxWork)
{
    TChain chain(p);
    chain.Start();
    const bool warmUp = p.WarmUp > 0;
    const double share = warmUp ? tolerance / 2 : tolerance;

    std::optional<TPoisson> warmUpEvents;
    std::int64_t warmUpSteps = 0;
    // A warm-up whose expected number of events underflows leaves the start
    // state as it is, to within the smallest double.
    if (warmUp && chain.EventRate() * p.WarmUp >= DBL_MIN) {
        auto events = JumpsIn(chain, p.WarmUp, "warm-up");
        if (auto* reason = std::get_if<std::string>(&events))
            return *reason;
        warmUpEvents = std::get<TPoisson>(events);
    }
    auto windowLaw = JumpsIn(chain, p.Horizon, "horizon");
    if (auto* reason = std::get_if<std::string>(&windowLaw))
        return *reason;
    const TPoisson& events = std::get<TPoisson>(windowLaw);
    const double meanEvents = events.mean();
    // Leaving out a small share of the weight needs nearly the mean number of
    // steps, each over at least two states.
    if (meanEvents + (warmUpEvents ? warmUpEvents->mean() : 0) > maxWork)
        return TooMuchWork(maxWork);

    if (warmUpEvents)
        warmUpSteps = StepsFor(*warmUpEvents, share / 2, LeftOutPoints);
    const std::int64_t steps = StepsFor(events, share / 2 * meanEvents, LeftOutWeight);
    TWorkBudget budget(maxWork);
    double startDeficit = 0;
    if (warmUpEvents) {
        const auto left = Advance(chain, *warmUpEvents, warmUpSteps, share / 2 / static_cast<double>(warmUpSteps),
                                  static_cast<double>(steps), budget);
        if (!left)
            return TooMuchWork(maxWork);
        startDeficit = *left;
    }

    const double openAt = share / 2 / static_cast<double>(steps);
    const double up = chain.UpProbability();
    const double allDown = chain.AllDownProbability();
    double servedSum = 0;
    double waitingSum = 0;
    double busySum = 0;
    double fullSum = 0;
    double droppedWeighted = 0;
    std::vector<double> weights;
    for (std::int64_t k = 0; k < steps; ++k) {
        if (!budget.Take(chain.States(), static_cast<double>(steps - k - 1)))
            return TooMuchWork(maxWork);
        if (k % PoissonBlock == 0) {
            weights.resize(static_cast<std::size_t>(std::min(PoissonBlock, steps - k)));
            FillWeights(events, k, weights);
        }
        const double weight = weights[static_cast<std::size_t>(k % PoissonBlock)];
        const TStateSums sums = chain.Sums();
        servedSum += weight * (up * sums.Free + allDown * sums.Queued);
        waitingSum += weight * sums.Waiting;
        busySum += weight * sums.Busy;
        fullSum += weight * sums.Full;
        droppedWeighted += weight * chain.Dropped();
        chain.Step(openAt);
    }
    TFiniteHorizonResult result{
        .Figures =
            TTheoryFigures{
                .Served = (warmUp ? 0 : 1) + servedSum,
                .AverageWait = std::nullopt,
                .AverageQueueLength = waitingSum / meanEvents,
                .Utilisation = busySum / meanEvents / static_cast<double>(chain.ServerCount()),
                .Lost = up * fullSum,
                .TimeInSystem = std::nullopt,
            },
        .Detail =
            TFiniteHorizonDetail{
                .TruncatedMass = startDeficit + (LeftOutWeight(events, static_cast<double>(steps)) + droppedWeighted) /
                                                    meanEvents,
                .States = static_cast<std::int64_t>(chain.States()),
                .Steps = warmUpSteps + steps,
            },
    };
    for (double figure : {*result.Figures.Served, *result.Figures.AverageQueueLength,
                          *result.Figures.Utilisation, *result.Figures.Lost, result.Detail.TruncatedMass})
        if (!std::isfinite(figure))
            return std::string("not representable in double precision");
    return result;
}

std::optional<std::vector<std::pair<double, double>>>
TransientCurve(const TModelParameters& p, std::span<const double> times, double tolerance, double maxWork)
{
    MM1_ASSERT(tolerance > 0 && tolerance <= 1e-3);
    MM1_ASSERT(maxWork > 0 && std::isfinite(maxWork));
    if (!p.Markovian())
        return std::nullopt;
    for (double t : times)
        if (!(t >= 0) || !std::isfinite(t))
            return std::nullopt;
    std::vector<std::size_t> order(times.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return times[i] < times[j]; });

    TChain chain(p);
    chain.Start();
    // Every step of every advance counts; the steps ahead are not known
    // before the advances are planned, so each checks only its own.
    TWorkBudget budget(maxWork);
    if (!order.empty() && !(chain.EventRate() * times[order.back()] <= maxWork))
        return std::nullopt;
    std::vector<std::pair<double, double>> curve(times.size());
    double now = 0;
    for (std::size_t i : order) {
        const double mean = chain.EventRate() * (times[i] - now);
        // Under the smallest double the chain cannot have moved by any
        // amount a double holds beside probabilities near 1.
        if (mean >= DBL_MIN) {
            const TPoisson events(mean);
            const std::int64_t steps = StepsFor(events, tolerance / 2, LeftOutPoints);
            if (!Advance(chain, events, steps, tolerance / 2 / static_cast<double>(steps), 0, budget))
                return std::nullopt;
        }
        now = times[i];
        const TStateSums sums = chain.Sums();
        curve[i] = {sums.Waiting, sums.Busy / static_cast<double>(chain.ServerCount())};
    }
    return curve;
}

} // namespace mm1sim
