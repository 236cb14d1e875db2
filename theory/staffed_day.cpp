#include "theory/staffed_day.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>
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
    double Accepted = 0; // P(N < K), the cut top counting as no limit
    double Full = 0;     // P(N = K)
};

// The chain of (N, S): S = C + d for the target staff C, d = 0 .. layers -
// 1. Layer 0 holds N = 0 .. top; a layer d > 0 only N = S .. top, since a
// server beyond the target is there only while busy. At the top arrivals
// are turned away: lost at the capacity, else a cut whose mass the caller
// bounds.
class TStaffedChain {
public:
    TStaffedChain(double mu, double theta, std::optional<std::int64_t> capacity)
        : Mu(mu), Theta(theta), Capacity(capacity)
    {
    }

    // The day's start: `start` at staff `servers`.
    void Begin(const std::vector<double>& start, std::int64_t servers)
    {
        Target = servers;
        Top = std::max<std::int64_t>(static_cast<std::int64_t>(start.size()) - 1, 0);
        Layers.assign(1, start.empty() ? std::vector<double>{1.0} : start);
    }

    // Move the top to where at most `share` of the mass lies above the
    // highest level kept plus the arrivals of mean `arrivals` exceeded with
    // probability `share`, at least to the staff, at most to the capacity.
    // Returns the mass that no longer fits. O(States()).
    double Retop(double share, double arrivals)
    {
        const std::vector<double> p = Marginal();
        std::int64_t reach = Top;
        double above = 0;
        while (reach > 0 && above + p[static_cast<std::size_t>(reach)] <= share)
            above += p[static_cast<std::size_t>(reach--)];
        std::int64_t room = 0;
        if (arrivals >= DBL_MIN)
            room = StepsFor(TPoisson(arrivals), share, LeftOutPoints) - 1;
        std::int64_t top = std::max(reach + room, Present(Layers.size() - 1));
        if (Capacity)
            top = std::min(top, *Capacity);
        double dropped = 0;
        for (std::size_t d = 0; d < Layers.size(); ++d) {
            const auto size = static_cast<std::size_t>(top - (d == 0 ? 0 : Present(d))) + 1;
            for (std::size_t i = size; i < Layers[d].size(); ++i)
                dropped += Layers[d][i];
            Layers[d].resize(size, 0.0);
        }
        Top = top;
        Rerate();
        return dropped;
    }

    // Whether arrivals turned away at the top are lost, not cut.
    bool AtCapacity() const noexcept { return Capacity && Top == *Capacity; }
    std::int64_t TopLevel() const noexcept { return Top; }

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
                // A state without mass moves nothing, and may lie beyond
                // the layers kept for those with mass.
                if (!(Layers[d][i] > 0))
                    continue;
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
        Rerate();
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
                (n < Top || !AtCapacity() ? sums.Accepted : sums.Full) += x;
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
    // The uniformization rate: at least every state's total rate.
    void Rerate()
    {
        Rate = Lambda + static_cast<double>(Present(Layers.size() - 1)) * Mu +
               static_cast<double>(Top - Target) * Theta;
    }

    std::int64_t Present(std::size_t d) const noexcept { return Target + static_cast<std::int64_t>(d); }
    std::int64_t Level(std::size_t d, std::size_t i) const noexcept
    {
        return static_cast<std::int64_t>(i) + (d == 0 ? 0 : Present(d));
    }

    double Mu;
    double Theta;
    std::optional<std::int64_t> Capacity;
    std::int64_t Top = 0;
    std::int64_t Target = 1;
    double Lambda = 0;
    double Rate = 0;
    std::vector<std::vector<double>> Layers;
    std::vector<std::vector<double>> Next;
};

// Expected arrivals per piece of a stretch: the cut top lies this far, and
// a few of its standard deviations, above where the mass reaches.
constexpr double PieceArrivals = 64;

std::string TooMuchWork(double maxWork)
{
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.3g", maxWork);
    return std::string("would take more than ") + text.data() + " state-steps";
}

// Uniformize each piece at rate L: with pi_k the distribution after k
// jumps and X ~ Poisson(L T), the distribution at the end is sum_k P(X = k)
// pi_k and the integral over the piece of p(t) dt is (1/L) sum_k P(X > k)
// pi_k; every figure is a rate times such an integral. Adds the integral
// to `integral` and returns the mass left out, or nothing once the work
// passes the budget.
std::optional<double> Uniformize(TStaffedChain& chain, double length, double share, TSums& integral,
                                 std::int64_t& stepsTaken, double& work, double maxWork)
{
    const double rate = chain.EventRate();
    const double mean = rate * length;
    if (mean < DBL_MIN) {
        // Too short for any jump in double precision: the state holds.
        const TSums now = chain.Sums();
        integral.Waiting += length * now.Waiting;
        integral.Busy += length * now.Busy;
        integral.Staff += length * now.Staff;
        integral.Starts += length * now.Starts;
        integral.Accepted += length * now.Accepted;
        integral.Full += length * now.Full;
        return 0.0;
    }
    const TPoisson events(mean);
    const std::int64_t steps =
        std::max(StepsFor(events, share, LeftOutPoints), StepsFor(events, share * mean, LeftOutWeight));
    work += static_cast<double>(steps) * static_cast<double>(chain.States());
    if (!(work <= maxWork))
        return std::nullopt;
    std::vector<std::vector<double>> end(chain.Distribution().size());
    for (std::size_t d = 0; d < end.size(); ++d)
        end[d].assign(chain.Distribution()[d].size(), 0.0);
    std::vector<double> points;
    std::vector<double> weights;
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
    chain.Distribution() = std::move(end);
    stepsTaken += steps;
    return LeftOutPoints(events, static_cast<double>(steps)) +
           LeftOutWeight(events, static_cast<double>(steps)) / mean;
}

// Pieces of a stretch: about PieceArrivals expected arrivals each, at least
// one.
double PiecesOf(const TStaffingInterval& interval, double from)
{
    return std::max(1.0, std::ceil(interval.ArrivalRate * (interval.Until - from) / PieceArrivals));
}

} // namespace

// Each piece has four cuts of share tolerance / (4 pieces): mass above the
// level it starts from, its arrivals past the room above that level (the
// only paths on which the cut top blocks), and its two Poisson sums.
std::variant<TStaffedDayResult, std::string> StaffedDay(const TStaffedDay& day, double tolerance, double maxWork)
{
    Check(day, tolerance, maxWork);
    double pieces = 0;
    double from = 0;
    for (const TStaffingInterval& interval : day.Intervals) {
        pieces += PiecesOf(interval, from);
        from = interval.Until;
    }
    if (!(pieces <= maxWork))
        return TooMuchWork(maxWork);
    const double share = tolerance / 4 / pieces;
    TStaffedChain chain(day.ServiceRate, day.AbandonRate, day.Capacity);
    chain.Begin(day.Start, day.Intervals.front().Servers);
    TStaffedDayResult result{.Stretches = {}, .TruncatedMass = 0, .Levels = 0, .Steps = 0};
    double work = 0;
    from = 0;
    for (const TStaffingInterval& interval : day.Intervals) {
        const double starts = chain.Change(interval.Servers, interval.ArrivalRate);
        const double length = interval.Until - from;
        const double count = PiecesOf(interval, from);
        const double piece = length / count;
        TSums integral;
        for (double i = 0; i < count; ++i) {
            result.TruncatedMass += chain.Retop(share, interval.ArrivalRate * piece);
            if (!chain.AtCapacity() && interval.ArrivalRate * piece >= DBL_MIN)
                result.TruncatedMass += share;
            result.Levels = std::max(result.Levels, chain.TopLevel() + 1);
            if (!std::isfinite(chain.EventRate() * piece))
                return std::string("the expected number of events in a stretch overflows");
            const auto left = Uniformize(chain, piece, share, integral, result.Steps, work, maxWork);
            if (!left)
                return TooMuchWork(maxWork);
            result.TruncatedMass += *left;
        }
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
            .Lost = interval.ArrivalRate * integral.Full,
            .WaitingAtEnd = last.Waiting,
            .BusyAtEnd = last.Busy,
            .Distribution = chain.Marginal(),
        };
        for (double x : {figures.WaitingTime, figures.StaffTime, figures.ServiceStarts, figures.Lost,
                         result.TruncatedMass})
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
