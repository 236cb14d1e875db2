#include "bench/lindley.hpp"

#include <array>
#include <cmath>

#include "sim/model.hpp"

namespace mm1sim {

TRunResult LindleyRun(TUniformSource& source, std::int64_t& clients)
{
    source.Reseed();
    // Start times of the clients still waiting, oldest first; they are
    // increasing, so the ones that have started by an arrival are at the front.
    std::array<double, 4096> waiting;
    std::size_t head = 0, tail = 0;

    TRunResult r;
    double total = 0;
    double arrival = 0;
    double wait = 0;
    double service = 0;
    clients = 0;
    for (bool first = true; arrival <= Horizon; first = false) {
        const double gap = -MeanInterarrival * std::log(source.Draw());
        if (!first)
            wait = std::max(0.0, wait + service - gap);
        service = -MeanService * std::log(source.Draw());
        while (head != tail && waiting[head % waiting.size()] <= arrival)
            ++head;
        const auto queued = static_cast<std::int32_t>(tail - head);
        if (queued > r.MaxQueue)
            r.MaxQueue = queued;
        if (wait > 0)
            waiting[tail++ % waiting.size()] = arrival + wait;
        ++r.Served;
        total += wait;
        if (wait > r.MaxWait)
            r.MaxWait = wait;
        ++clients;
        arrival += gap;
    }
    r.AverageWait = total / r.Served;
    r.AverageQueueLength = total / Horizon;
    return r;
}

} // namespace mm1sim
