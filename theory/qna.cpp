#include "theory/qna.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <Eigen/Dense>

#include "sim/errors.hpp"
#include "sim/law_sampler.hpp"

namespace mm1sim {

// W. Whitt, "The Queueing Network Analyzer", Bell System Technical Journal
// 62(9), 1983, 2779-2815. Each flow into station j carries a
// fraction p of j's arrivals and has squared coefficient of variation c^2:
// - departures from i (the m-server formula):
//     c_d,i^2 = rho_i^2 x_i + (1 - rho_i^2) c_a,i^2,
//     x_i = 1 + (max(c_s,i^2, 0.2) - 1) / sqrt(m_i);
// - splitting with probability q_ij: q_ij c_d,i^2 + 1 - q_ij;
// - merging, by the hybrid of the asymptotic and stationary-interval methods:
//     c_a,j^2 = w_j sum_flows p c^2 + 1 - w_j,
//     w_j = 1 / (1 + 4 (1 - rho_j)^2 (nu_j - 1)),  nu_j = 1 / sum_flows p^2.
// Each source is a flow of its own. A delay station has no load per server:
// with rho = 0 its departures keep its arrivals' variability, the m-server
// formula's limit as m grows at a fixed offered load. The equations are
// linear in the c_a^2 and solved together.
std::optional<std::vector<double>> ArrivalVariability(const TNetworkModel& network, std::span<const double> rates)
{
    const std::size_t n = network.Stations.size();
    MM1_ASSERT(rates.size() == n && network.Routing.size() == n);
    std::vector<double> load(n, 0.0);
    std::vector<double> departureBase(n, 0.0); // rho_i^2 x_i
    for (std::size_t i = 0; i < n; ++i) {
        const TStation& s = network.Stations[i];
        if (s.Delay())
            continue;
        const double cs2 = SquaredCv(s.Service);
        if (!std::isfinite(cs2))
            return std::nullopt;
        const double servers = static_cast<double>(s.Servers);
        load[i] = rates[i] * s.MeanService / servers;
        departureBase[i] = load[i] * load[i] * (1 + (std::max(cs2, 0.2) - 1) / std::sqrt(servers));
    }

    const auto size = static_cast<Eigen::Index>(n);
    Eigen::MatrixXd system = Eigen::MatrixXd::Identity(size, size);
    Eigen::VectorXd rhs = Eigen::VectorXd::Ones(size);
    for (std::size_t j = 0; j < n; ++j) {
        if (rates[j] == 0)
            continue; // no arrivals: any variability will do
        double mixed = 0;  // sum over flows of p c^2, the part fixed in advance
        double squares = 0; // sum over flows of p^2
        for (const TSource& source : network.Sources) {
            if (source.Station != j)
                continue;
            const double ca2 = SquaredCv(source.Interarrival);
            if (!std::isfinite(ca2))
                return std::nullopt;
            const double p = 1 / source.MeanInterarrival / rates[j];
            mixed += p * ca2;
            squares += p * p;
        }
        std::vector<double> share(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            const double q = network.Routing[i][j];
            share[i] = rates[i] * q / rates[j];
            mixed += share[i] * (1 - q + q * departureBase[i]);
            squares += share[i] * share[i];
        }
        const double idle = 1 - load[j];
        const double w = 1 / (1 + 4 * idle * idle * (1 / squares - 1));
        rhs(static_cast<Eigen::Index>(j)) = w * mixed + 1 - w;
        for (std::size_t i = 0; i < n; ++i)
            system(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(i)) -=
                w * share[i] * network.Routing[i][j] * (1 - load[i] * load[i]);
    }
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(system);
    if (!lu.isInvertible())
        return std::nullopt;
    const Eigen::VectorXd solution = lu.solve(rhs);
    std::vector<double> result(n);
    for (std::size_t j = 0; j < n; ++j) {
        result[j] = solution(static_cast<Eigen::Index>(j));
        if (!std::isfinite(result[j]))
            return std::nullopt;
    }
    return result;
}

} // namespace mm1sim
