#include "theory/erlang_c.hpp"

#include <cmath>

namespace mm1sim {

TErlangInverse ErlangInverse(std::int64_t servers, double a)
{
    double previous = 1;
    double current = 1;
    for (std::int64_t k = 1; k <= servers; ++k) {
        previous = current;
        current = 1 + static_cast<double>(k) / a * previous;
    }
    return {current, previous};
}

// From below: pi(n < C) / pi(C) = (C / a) I(C - 1) =: X, and the line above
// C is geometric, so P(wait) = 1 / (1 + X (1 - rho)). One server gives rho.
double ErlangWaitProbability(std::int64_t servers, double meanInterarrival, double meanService)
{
    const double rho = meanService / (static_cast<double>(servers) * meanInterarrival);
    if (servers == 1)
        return rho;
    const double a = meanService / meanInterarrival;
    const double below = static_cast<double>(servers) / a * ErlangInverse(servers, a).BelowC;
    return 1 / (1 + below * (1 - rho));
}

// Written with the means: no difference of two reciprocals to round.
double ErlangWait(std::int64_t servers, double meanInterarrival, double meanService)
{
    const double rho = meanService / (static_cast<double>(servers) * meanInterarrival);
    return ErlangWaitProbability(servers, meanInterarrival, meanService) * meanService /
           (static_cast<double>(servers) * (1 - rho));
}

// The rate C mu - lambda written as C mu (1 - rho), as ErlangWait does.
std::optional<double> ErlangServedWithin(std::int64_t servers, double meanInterarrival, double meanService,
                                         double tau)
{
    const double c = static_cast<double>(servers);
    const double rho = meanService / (c * meanInterarrival);
    if (!(rho < 1))
        return std::nullopt;
    const double drain = c * (1 - rho) / meanService;
    return 1 - ErlangWaitProbability(servers, meanInterarrival, meanService) * std::exp(-drain * tau);
}

// With one server P(wait) = rho and the scaled wait is Kingman's.
double TwoMomentWait(std::int64_t servers, double meanInterarrival, double meanService, double ca2, double cs2)
{
    const double rho = meanService / (static_cast<double>(servers) * meanInterarrival);
    return (ca2 + cs2) / 2 * ErlangWaitProbability(servers, meanInterarrival, meanService) * meanService /
           (static_cast<double>(servers) * (1 - rho));
}

} // namespace mm1sim
