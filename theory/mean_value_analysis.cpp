#include "theory/mean_value_analysis.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "network/network_model.hpp"
#include "sim/errors.hpp"

namespace mm1sim {

namespace {

// The marginal distribution of the number at a station of C > 1 servers,
// held as p(j | n) for j < C and P(>= C | n), only as far as n can reach.
// With alpha(j) = min(j, C) the rate multiplier, the load-dependent
// recursion p(j | n) = X(n) D / alpha(j) p(j - 1 | n - 1) gives every j >= 1;
// those at C and above share alpha = C, so their sum is carried as one
// number. p(0 | n) is what is left of 1: the subtraction loses precision as
// the station nears saturation, the known weakness of this recursion.
class TMultiServer {
public:
    TMultiServer(std::int64_t servers, std::int64_t population)
        : Servers(static_cast<double>(servers)),
          Below(static_cast<std::size_t>(std::min(servers, population + 1)), 0.0)
    {
        Below[0] = 1;
    }

    // R(n) = (D / C) [1 + Q(n - 1) + sum over j <= C - 2 of (C - 1 - j) p(j | n - 1)],
    // the sum over all j of j D / alpha(j) p(j - 1 | n - 1) regrouped so that
    // only the states below C appear.
    double Residence(double demand, double previousNumber) const
    {
        double idle = 0;
        for (std::size_t j = 0; j < Below.size(); ++j)
            idle += (Servers - 1 - static_cast<double>(j)) * Below[j];
        return demand / Servers * (1 + previousNumber + idle);
    }

    // Move from n - 1 to n clients at throughput X(n).
    void Advance(double demand, double throughput)
    {
        const std::size_t top = Below.size() - 1;
        const bool reachesC = static_cast<double>(Below.size()) == Servers;
        if (reachesC)
            AtLeastC = throughput * demand / Servers * (Below[top] + AtLeastC);
        double busy = AtLeastC;
        for (std::size_t j = top; j >= 1; --j) {
            Below[j] = throughput * demand / static_cast<double>(j) * Below[j - 1];
            busy += Below[j];
        }
        Below[0] = std::max(1 - busy, 0.0);
    }

private:
    double Servers;
    std::vector<double> Below; // p(j | n), j = 0 .. min(C, population + 1) - 1
    double AtLeastC = 0;       // P(>= C | n)
};

} // namespace

std::optional<TMvaResult> MeanValueAnalysis(std::span<const TMvaStation> stations, std::int64_t population,
                                            double maxWork)
{
    MM1_ASSERT(population >= 1);
    const std::size_t count = stations.size();
    double stepCost = 0;
    for (const TMvaStation& s : stations)
        stepCost += s.Servers > 1 ? static_cast<double>(std::min(s.Servers, population + 1)) : 1;
    if (static_cast<double>(population) * stepCost > maxWork)
        return std::nullopt;
    std::vector<std::optional<TMultiServer>> multi(count);
    for (std::size_t i = 0; i < count; ++i)
        if (stations[i].Servers > 1)
            multi[i].emplace(stations[i].Servers, population);

    TMvaResult result{.Throughput = 0, .MeanNumber = std::vector<double>(count, 0.0),
                      .Residence = std::vector<double>(count, 0.0)};
    for (std::int64_t n = 1; n <= population; ++n) {
        double cycle = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const TMvaStation& s = stations[i];
            if (s.Servers == InfiniteServers)
                result.Residence[i] = s.Demand;
            else if (multi[i])
                result.Residence[i] = multi[i]->Residence(s.Demand, result.MeanNumber[i]);
            else
                result.Residence[i] = s.Demand * (1 + result.MeanNumber[i]);
            cycle += result.Residence[i];
        }
        result.Throughput = static_cast<double>(n) / cycle;
        for (std::size_t i = 0; i < count; ++i) {
            result.MeanNumber[i] = result.Throughput * result.Residence[i];
            if (multi[i])
                multi[i]->Advance(stations[i].Demand, result.Throughput);
        }
    }
    return result;
}

} // namespace mm1sim
