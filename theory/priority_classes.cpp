#include "theory/priority_classes.hpp"

#include "theory/erlang_c.hpp"

namespace mm1sim {

namespace {

// The loads s_k of classes 1..k, k = 0 .. classes.
std::vector<double> CumulativeLoads(std::span<const TPriorityClass> classes)
{
    std::vector<double> loads{0.0};
    for (const TPriorityClass& c : classes)
        loads.push_back(loads.back() + c.Rate * c.MeanService);
    return loads;
}

} // namespace

std::vector<std::optional<double>> NonPreemptiveWaits(std::span<const TPriorityClass> classes)
{
    // A client of any class may find any class in service.
    double residual = 0;
    for (const TPriorityClass& c : classes)
        residual += c.Rate * c.SecondMoment / 2;
    const std::vector<double> s = CumulativeLoads(classes);
    // Past full load the server never idles and the residual work it shows
    // an arrival is no longer W0: no class then has a steady state here.
    std::vector<std::optional<double>> waits(classes.size());
    if (s.back() >= 1)
        return waits;
    for (std::size_t k = 1; k <= classes.size(); ++k)
        waits[k - 1] = residual / ((1 - s[k - 1]) * (1 - s[k]));
    return waits;
}

std::vector<std::optional<double>> PreemptiveResumeTimes(std::span<const TPriorityClass> classes)
{
    // Less urgent classes are invisible to class k: only classes 1..k's
    // residual work delays it.
    const std::vector<double> s = CumulativeLoads(classes);
    std::vector<std::optional<double>> times;
    double residual = 0;
    for (std::size_t k = 1; k <= classes.size(); ++k) {
        const TPriorityClass& c = classes[k - 1];
        residual += c.Rate * c.SecondMoment / 2;
        times.push_back(s[k] < 1 ? std::optional(c.MeanService / (1 - s[k - 1]) +
                                                 residual / ((1 - s[k - 1]) * (1 - s[k])))
                                 : std::nullopt);
    }
    return times;
}

std::vector<std::optional<double>> MultiServerNonPreemptiveWaits(std::int64_t servers, double meanService,
                                                                 std::span<const double> rates)
{
    const double c = static_cast<double>(servers);
    double total = 0;
    for (const double rate : rates)
        total += rate;
    std::vector<std::optional<double>> waits(rates.size());
    // The classes together make the Erlang C chain, which past full load
    // has no steady state for any of them.
    if (total * meanService / c >= 1)
        return waits;
    const double base = total > 0 ? ErlangWaitProbability(servers, 1 / total, meanService) * meanService / c : 0;
    double before = 0;
    for (std::size_t k = 0; k < rates.size(); ++k) {
        const double through = before + rates[k] * meanService / c;
        waits[k] = base / ((1 - before) * (1 - through));
        before = through;
    }
    return waits;
}

} // namespace mm1sim
