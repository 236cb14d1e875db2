#include "bench/naive_lindley.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "sim/run_stream.hpp"

namespace mm1sim {

namespace {

class TXoshiro256StarStar {
public:
    TXoshiro256StarStar(std::uint64_t seed, std::uint64_t run) noexcept
    {
        std::uint64_t s = seed;
        std::uint64_t h = SplitMix64(s) ^ run;
        for (std::uint64_t& word : State)
            word = SplitMix64(h);
    }

    std::uint64_t operator()() noexcept
    {
        const std::uint64_t result = std::rotl(State[1] * 5, 7) * 9;
        const std::uint64_t t = State[1] << 17;
        State[2] ^= State[0];
        State[3] ^= State[1];
        State[1] ^= State[2];
        State[0] ^= State[3];
        State[2] ^= t;
        State[3] = std::rotl(State[3], 45);
        return result;
    }

    // -mean * ln U, U in (0, 1) from the top 53 bits.
    double Exponential(double mean) noexcept
    {
        double u = 0;
        while (u == 0)
            u = static_cast<double>((*this)() >> 11) * 0x1.0p-53;
        return -mean * std::log(u);
    }

private:
    std::uint64_t State[4];
};

} // namespace

TRunResult TNaiveLindley::Run(const TModelParameters& p, std::uint64_t seed, std::uint64_t run,
                              std::uint64_t& events)
{
    TXoshiro256StarStar random(seed, run);
    const double horizon = p.Horizon;
    TRunResult r;
    double totalWait = 0;
    Pending.clear();
    std::size_t head = 0;
    // The line when client c's service starts is the arrivals before that
    // start, less the clients 0 .. c: known once an arrival comes at or after it.
    const auto started = [&](std::uint64_t arrivals, const TPending& c) {
        r.MaxQueue = std::max(r.MaxQueue, static_cast<std::int64_t>(arrivals - 1 - c.Client));
    };

    double arrival = 0, wait = 0, service = 0;
    // The departure of the last client served by the horizon, and the first
    // client to start after it with its wait.
    double lastDeparture = 0;
    std::uint64_t late = 0;
    double lateWait = 0;
    bool anyLate = false;
    std::uint64_t n = 0;
    events = 0;
    for (;; ++n) {
        if (n > 0) {
            const double gap = random.Exponential(p.MeanInterarrival);
            wait = std::max(0.0, wait + service - gap);
            arrival += gap;
            if (arrival > horizon)
                break;
        }
        service = random.Exponential(p.MeanService);
        ++events;
        while (head != Pending.size() && Pending[head].Start <= arrival)
            started(n, Pending[head++]);
        if (head == Pending.size()) {
            Pending.clear();
            head = 0;
        }
        const double start = arrival + wait;
        if (start <= horizon) {
            ++r.Served;
            totalWait += wait;
            r.MaxWait = std::max(r.MaxWait, wait);
            if (wait > 0)
                Pending.push_back({n, start});
            lastDeparture = start + service;
            if (lastDeparture <= horizon)
                ++events;
        } else if (!anyLate) {
            anyLate = true;
            late = n;
            lateWait = wait;
        }
    }
    // Client n is the first to arrive past the horizon, after every start
    // still pending.
    for (; head != Pending.size(); ++head)
        started(n, Pending[head]);
    // The model handles the first event past the horizon in full. A departure
    // past it, before client n arrives, starts the first late client, if one
    // is waiting; an arrival to an idle server starts its own service.
    ++events;
    const auto serve = [&](double w, std::int64_t waiting) {
        ++r.Served;
        totalWait += w;
        r.MaxWait = std::max(r.MaxWait, w);
        r.MaxQueue = std::max(r.MaxQueue, waiting);
    };
    if (lastDeparture > horizon) {
        if (lastDeparture <= arrival && anyLate)
            serve(lateWait, static_cast<std::int64_t>(n - 1 - late));
    } else {
        serve(0, 0);
    }
    r.AverageWait = r.Served > 0 ? totalWait / static_cast<double>(r.Served) : 0.0;
    r.AverageQueueLength = totalWait / horizon;
    return r;
}

TNaiveLindley::TFigures TNaiveLindley::Experiment(const TModelParameters& parameters, std::uint64_t seed,
                                                  std::uint64_t runs)
{
    TFigures f;
    std::array<double, 5> m2{};
    for (std::uint64_t i = 0; i < runs; ++i) {
        std::uint64_t events = 0;
        const TRunResult r = Run(parameters, seed, i, events);
        const std::array<double, 5> x{static_cast<double>(r.Served), r.AverageWait, r.MaxWait,
                                      r.AverageQueueLength, static_cast<double>(r.MaxQueue)};
        const double count = static_cast<double>(i + 1);
        for (std::size_t q = 0; q < x.size(); ++q) {
            const double delta = x[q] - f.Mean[q];
            f.Mean[q] += delta / count;
            m2[q] += delta * (x[q] - f.Mean[q]);
        }
        f.Events += events;
    }
    for (std::size_t q = 0; q < m2.size(); ++q)
        f.Variance[q] = m2[q] / static_cast<double>(runs);
    return f;
}

} // namespace mm1sim
