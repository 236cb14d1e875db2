#include "theory/staffed_day.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "sim/errors.hpp"
#include "theory/poisson_weights.hpp"

namespace mm1sim {

namespace {

void Require(bool condition, const std::string& message)
{
    if (!condition)
        throw EAssertionFailed("staffed day: " + message);
}

void Check(const TStaffedDay& day, double tolerance, double maxWork)
{
    Require(day.ServiceRate > 0 && std::isfinite(day.ServiceRate), "the service rate must be positive and finite");
    Require(day.AbandonRate >= 0 && std::isfinite(day.AbandonRate),
            "the abandonment rate must be 0 or more and finite");
    Require(!day.Intervals.empty(), "there must be at least one stretch");
    double from = 0;
    for (const TStaffingInterval& i : day.Intervals) {
        Require(i.Until > from && std::isfinite(i.Until), "each stretch must end after it starts, at a finite time");
        Require(i.ArrivalRate >= 0 && std::isfinite(i.ArrivalRate), "an arrival rate must be 0 or more and finite");
        Require(i.Servers >= 1, "a stretch must have at least one server");
        Require(!day.Capacity || i.Servers <= *day.Capacity, "a stretch has more servers than the capacity");
        from = i.Until;
    }
    double total = 0;
    for (double x : day.Start) {
        Require(x >= 0 && std::isfinite(x), "the start distribution must not be negative");
        total += x;
    }
    Require(day.Start.empty() || std::abs(total - 1) <= 1e-9, "the start distribution must sum to 1");
    Require(!day.Capacity || day.Start.size() <= static_cast<std::size_t>(*day.Capacity) + 1,
            "the start distribution goes past the capacity");
    Require(tolerance > 0 && tolerance <= 1e-3, "the tolerance must lie in (0, 1e-3]");
    Require(maxWork > 0 && std::isfinite(maxWork), "the work limit must be positive and finite");
}

// Expectations of one distribution of (N, S) that the figures need.
struct TSums {
    double Waiting = 0;  // E[(N - S)^+]
    double Busy = 0;     // E[min(N, S)]
    double Staff = 0;    // E[S]
    double Starts = 0;   // rate of service starts
    double Accepted = 0; // P(N < top)
    double Full = 0;     // P(N = top)
};

// The chain of (N, S): S = C + d for the target staff C, d = 0 .. layers -
// 1. Layer 0 holds N = 0 .. top; a layer d > 0 only N = S .. top, since a
// server beyond the target is there only while busy.
class TStaffedChain {
public:
    TStaffedChain(double mu, double theta, std::int64_t top) : Mu(mu), Theta(theta), Top(top) {}

    // The day's start: `start` at staff `servers`.
    void Begin(const std::vector<double>& start, std::int64_t servers)
    {
        Target = servers;
        Layers.assign(1, std::vector<double>(static_cast<std::size_t>(Top) + 1, 0.0));
        if (start.empty())
            Layers[0][0] = 1;
        else
            // Zeros past the top may trail.
            std::copy_n(start.begin(), std::min(start.size(), Layers[0].size()), Layers[0].begin());
    }

    // Staff becomes `servers` and arrivals `lambda`: (n, s) goes to (n,
    // max(C', min(s, n))). Returns the expected number of services this
    // starts. O(states).
    double Change(std::int64_t servers, double lambda)
    {
        Lambda = lambda;
        std::int64_t highest = servers;
        for (std::size_t d = 0; d < Layers.size(); ++d)
            for (std::size_t i = 0; i < Layers[d].size(); ++i)
                if (Layers[d][i] > 0)
                    highest = std::max(highest, std::min(Present(d), Level(d, i)));
        std::vector<std::vector<double>> next(static_cast<std::size_t>(highest - servers) + 1);
        for (std::size_t d = 0; d < next.size(); ++d)
            next[d].assign(static_cast<std::size_t>(Top - (d == 0 ? 0 : servers + static_cast<std::int64_t>(d))) + 1,
                           0.0);
        double starts = 0;
        for (std::size_t d = 0; d < Layers.size(); ++d)
            for (std::size_t i = 0; i < Layers[d].size(); ++i) {
                const std::int64_t n = Level(d, i);
                const std::int64_t s = Present(d);
                const std::int64_t after = std::max(servers, std::min(s, n));
                const std::size_t e = static_cast<std::size_t>(after - servers);
                next[e][static_cast<std::size_t>(n - (e == 0 ? 0 : after))] += Layers[d][i];
                starts += Layers[d][i] * static_cast<double>(std::max<std::int64_t>(
                                             std::min(n, after) - std::min(n, s), 0));
            }
        Target = servers;
        Layers = std::move(next);
        Rate = Lambda + static_cast<double>(Present(Layers.size() - 1)) * Mu +
               static_cast<double>(Top - Target) * Theta;
        return starts;
    }

    double EventRate() const noexcept { return Rate; }
    std::int64_t States() const noexcept
    {
        std::int64_t states = 0;
        for (const auto& layer : Layers)
            states += static_cast<std::int64_t>(layer.size());
        return states;
    }

    // One jump of the chain uniformized at EventRate(). O(States()).
    void Step()
    {
        Next.resize(Layers.size());
        for (std::size_t d = 0; d < Layers.size(); ++d)
            Next[d].assign(Layers[d].size(), 0.0);
        for (std::size_t d = 0; d < Layers.size(); ++d) {
            const std::int64_t s = Present(d);
            for (std::size_t i = 0; i < Layers[d].size(); ++i) {
                const double x = Layers[d][i];
                if (x == 0)
                    continue;
                const std::int64_t n = Level(d, i);
                const std::int64_t busy = std::min(n, s);
                const double arrive = n < Top ? Lambda : 0;
                const double finish = static_cast<double>(busy) * Mu;
                const double leave = static_cast<double>(n - busy) * Theta;
                if (n < Top)
                    Next[d][i + 1] += x * arrive / Rate;
                if (busy > 0) {
                    // Past the target the server who frees leaves with its client.
                    if (d == 0)
                        Next[0][i - 1] += x * finish / Rate;
                    else
                        Next[d - 1][static_cast<std::size_t>(n - 1 - (d == 1 ? 0 : s - 1))] += x * finish / Rate;
                }
                if (n > busy)
                    Next[d][i - 1] += x * leave / Rate;
                // Zero up to rounding at the fastest state.
                Next[d][i] += x * std::max(1 - (arrive + finish + leave) / Rate, 0.0);
            }
        }
        std::swap(Layers, Next);
    }

    TSums Sums() const
    {
        TSums sums;
        for (std::size_t d = 0; d < Layers.size(); ++d) {
            const std::int64_t s = Present(d);
            for (std::size_t i = 0; i < Layers[d].size(); ++i) {
                const double x = Layers[d][i];
                const std::int64_t n = Level(d, i);
                const std::int64_t busy = std::min(n, s);
                sums.Waiting += x * static_cast<double>(n - busy);
                sums.Busy += x * static_cast<double>(busy);
                sums.Staff += x * static_cast<double>(s);
                (n < Top ? sums.Accepted : sums.Full) += x;
                if (d == 0 && n < s && n < Top)
                    sums.Starts += x * Lambda;
                if (d == 0 && n > s)
                    sums.Starts += x * static_cast<double>(s) * Mu;
            }
        }
        return sums;
    }

    // P(N = n), n = 0 .. top.
    std::vector<double> Marginal() const
    {
        std::vector<double> p(static_cast<std::size_t>(Top) + 1, 0.0);
        for (std::size_t d = 0; d < Layers.size(); ++d)
            for (std::size_t i = 0; i < Layers[d].size(); ++i)
                p[static_cast<std::size_t>(Level(d, i))] += Layers[d][i];
        return p;
    }

    std::vector<std::vector<double>>& Distribution() noexcept { return Layers; }

private:
    std::int64_t Present(std::size_t d) const noexcept { return Target + static_cast<std::int64_t>(d); }
    std::int64_t Level(std::size_t d, std::size_t i) const noexcept
    {
        return static_cast<std::int64_t>(i) + (d == 0 ? 0 : Present(d));
    }

    double Mu;
    double Theta;
    std::int64_t Top;
    std::int64_t Target = 1;
    double Lambda = 0;
    double Rate = 0;
    std::vector<std::vector<double>> Layers;
    std::vector<std::vector<double>> Next;
};

std::string TooMuchWork(double maxWork)
{
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.3g", maxWork);
    return std::string("would take more than ") + text.data() + " state-steps";
}

// The highest number in system the chain keeps, and the probability that
// the unlimited station passes it during the day.
std::pair<std::int64_t, double> TopLevel(const TStaffedDay& day, double tolerance)
{
    if (day.Capacity)
        return {*day.Capacity, 0.0};
    std::int64_t first = 0;
    for (std::size_t n = 0; n < day.Start.size(); ++n)
        if (day.Start[n] > 0)
            first = static_cast<std::int64_t>(n);
    double arrivals = 0;
    double from = 0;
    std::int64_t servers = 1;
    for (const TStaffingInterval& i : day.Intervals) {
        arrivals += i.ArrivalRate * (i.Until - from);
        from = i.Until;
        servers = std::max(servers, i.Servers);
    }
    // The top must reach every staff so that the layers exist.
    if (arrivals < DBL_MIN)
        return {std::max(first, servers), 0.0};
    const TPoisson events(arrivals);
    const std::int64_t steps = StepsFor(events, tolerance / 2, LeftOutPoints);
    return {std::max(first + steps - 1, servers), LeftOutPoints(events, static_cast<double>(steps))};
}

} // namespace

// Uniformize each stretch at rate L: with pi_k the distribution after k
// jumps and X ~ Poisson(L T), the distribution at the end is sum_k P(X = k)
// pi_k and the integral over the stretch of p(t) dt is (1/L) sum_k P(X > k)
// pi_k; every figure is a rate times such an integral.
std::variant<TStaffedDayResult, std::string> StaffedDay(const TStaffedDay& day, double tolerance, double maxWork)
{
    Check(day, tolerance, maxWork);
    const auto [top, beyond] = TopLevel(day, tolerance);
    if (!(static_cast<double>(top) <= maxWork))
        return TooMuchWork(maxWork);
    // Each stretch cuts its point sum and its integral sum at a share each,
    // so that the stretches together leave out at most tolerance / 2.
    const double share = tolerance / 4 / static_cast<double>(day.Intervals.size());
    TStaffedChain chain(day.ServiceRate, day.AbandonRate, top);
    chain.Begin(day.Start, day.Intervals.front().Servers);
    TStaffedDayResult result{.Stretches = {}, .TruncatedMass = beyond, .Levels = top + 1, .Steps = 0};
    double work = 0;
    double from = 0;
    std::vector<double> points;
    std::vector<double> weights;
    for (const TStaffingInterval& interval : day.Intervals) {
        const double starts = chain.Change(interval.Servers, interval.ArrivalRate);
        const double rate = chain.EventRate();
        const double length = interval.Until - from;
        const double mean = rate * length;
        if (!std::isfinite(mean))
            return std::string("the expected number of events in a stretch overflows");
        TSums integral;
        std::vector<std::vector<double>> end;
        double left = 0;
        if (mean < DBL_MIN) {
            // Too short for any jump in double precision: the state holds.
            const TSums now = chain.Sums();
            integral = now;
            for (double* x : {&integral.Waiting, &integral.Busy, &integral.Staff, &integral.Starts,
                              &integral.Accepted, &integral.Full})
                *x *= length;
            end = chain.Distribution();
        } else {
            const TPoisson events(mean);
            const std::int64_t steps = std::max(StepsFor(events, share, LeftOutPoints),
                                                StepsFor(events, share * mean, LeftOutWeight));
            work += static_cast<double>(steps) * static_cast<double>(chain.States());
            if (!(work <= maxWork))
                return TooMuchWork(maxWork);
            end.resize(chain.Distribution().size());
            for (std::size_t d = 0; d < end.size(); ++d)
                end[d].assign(chain.Distribution()[d].size(), 0.0);
            for (std::int64_t k = 0; k < steps; ++k) {
                if (k % PoissonBlock == 0) {
                    const auto size = static_cast<std::size_t>(std::min(PoissonBlock, steps - k));
                    points.resize(size);
                    weights.resize(size);
                    FillPoints(events, k, points);
                    FillWeights(events, k, weights);
                }
                const double point = points[static_cast<std::size_t>(k % PoissonBlock)];
                const double weight = weights[static_cast<std::size_t>(k % PoissonBlock)] / rate;
                const auto& pi = chain.Distribution();
                for (std::size_t d = 0; d < end.size(); ++d)
                    for (std::size_t i = 0; i < end[d].size(); ++i)
                        end[d][i] += point * pi[d][i];
                const TSums now = chain.Sums();
                integral.Waiting += weight * now.Waiting;
                integral.Busy += weight * now.Busy;
                integral.Staff += weight * now.Staff;
                integral.Starts += weight * now.Starts;
                integral.Accepted += weight * now.Accepted;
                integral.Full += weight * now.Full;
                chain.Step();
            }
            result.Steps += steps;
            left = LeftOutPoints(events, static_cast<double>(steps)) +
                   LeftOutWeight(events, static_cast<double>(steps)) / mean;
        }
        chain.Distribution() = std::move(end);
        const TSums last = chain.Sums();
        TStretchFigures figures{
            .From = from,
            .Until = interval.Until,
            .WaitingTime = integral.Waiting,
            .BusyTime = integral.Busy,
            .StaffTime = integral.Staff,
            .MeanWaiting = integral.Waiting / length,
            .Utilisation = integral.Busy / integral.Staff,
            .Accepted = interval.ArrivalRate * integral.Accepted,
            .ServiceStarts = starts + integral.Starts,
            .Completions = day.ServiceRate * integral.Busy,
            .Abandoned = day.AbandonRate * integral.Waiting,
            .Lost = day.Capacity ? interval.ArrivalRate * integral.Full : 0,
            .WaitingAtEnd = last.Waiting,
            .BusyAtEnd = last.Busy,
            .Distribution = chain.Marginal(),
        };
        result.TruncatedMass += left;
        for (double x : {figures.WaitingTime, figures.StaffTime, figures.ServiceStarts, figures.Lost, left})
            if (!std::isfinite(x))
                return std::string("not representable in double precision");
        result.Stretches.push_back(std::move(figures));
        from = interval.Until;
    }
    return result;
}

std::variant<TStaffedDayResult, std::string> ImpatientTransient(const TImpatientStation& station, double horizon,
                                                                std::vector<double> start, double tolerance,
                                                                double maxWork)
{
    TStaffedDay day{
        .ServiceRate = station.ServiceRate,
        .AbandonRate = station.AbandonRate,
        .Capacity = station.Capacity,
        .Intervals = {{.Until = horizon, .ArrivalRate = station.ArrivalRate, .Servers = station.Servers}},
        .Start = std::move(start),
    };
    return StaffedDay(day, tolerance, maxWork);
}

} // namespace mm1sim
