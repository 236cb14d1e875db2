#include "theory/traffic_equations.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <Eigen/Dense>

#include "sim/errors.hpp"

namespace mm1sim {

namespace {

// I - P^T for the network's routing.
Eigen::MatrixXd FlowBalance(const TNetworkModel& network)
{
    const std::size_t n = network.Stations.size();
    MM1_ASSERT(network.Routing.size() == n);
    Eigen::MatrixXd balance = Eigen::MatrixXd::Identity(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    for (std::size_t i = 0; i < n; ++i) {
        MM1_ASSERT(network.Routing[i].size() == n);
        for (std::size_t j = 0; j < n; ++j)
            balance(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(i)) -= network.Routing[i][j];
    }
    return balance;
}

// The unique solution of `system` x = `rhs`, or nothing. Full pivoting tells
// a singular system apart; rounding may leave a rate a hair below zero, which
// no flow can be.
std::optional<std::vector<double>> Solve(const Eigen::MatrixXd& system, const Eigen::VectorXd& rhs)
{
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(system);
    if (!lu.isInvertible())
        return std::nullopt;
    const Eigen::VectorXd x = lu.solve(rhs);
    std::vector<double> result(static_cast<std::size_t>(x.size()));
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x(i)))
            return std::nullopt;
        result[static_cast<std::size_t>(i)] = std::max(x(i), 0.0);
    }
    return result;
}

} // namespace

std::optional<std::vector<double>> ArrivalRates(const TNetworkModel& network)
{
    Eigen::VectorXd external = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(network.Stations.size()));
    for (const TSource& source : network.Sources) {
        MM1_ASSERT(source.Station < network.Stations.size());
        external(static_cast<Eigen::Index>(source.Station)) += 1 / source.MeanInterarrival;
    }
    return Solve(FlowBalance(network), external);
}

// The balance of the start station is implied by the others' (every row of
// a closed routing sums to 1), so its row fixes the scale instead.
std::optional<std::vector<double>> VisitRatios(const TNetworkModel& network)
{
    MM1_ASSERT(network.Start < network.Stations.size());
    const auto start = static_cast<Eigen::Index>(network.Start);
    Eigen::MatrixXd system = FlowBalance(network);
    system.row(start).setZero();
    system(start, start) = 1;
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(system.rows());
    rhs(start) = 1;
    return Solve(system, rhs);
}

} // namespace mm1sim
