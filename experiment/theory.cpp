#include "experiment/theory.hpp"

#include <cmath>
#include <stdexcept>

namespace mm1sim {

namespace {

void CheckParameters(const TModelParameters& p)
{
    for (double value : {p.MeanInterarrival, p.MeanService, p.Horizon})
        if (!(value > 0) || !std::isfinite(value))
            throw std::invalid_argument("model parameters must be positive and finite");
}

} // namespace

std::optional<TSteadyStateTheory> SteadyState(const TModelParameters& p)
{
    CheckParameters(p);
    const double rho = p.Load();
    if (rho >= 1)
        return std::nullopt;
    // W_q = rho / (mu - lambda) written with the means: no difference of two
    // reciprocals to round.
    return TSteadyStateTheory{p.Horizon / p.MeanInterarrival, rho * p.MeanService / (1 - rho),
                              rho * rho / (1 - rho)};
}

} // namespace mm1sim
