#pragma once

#include <cstdint>
#include <optional>

#include "sim/law.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

// A law of `kind` with its parameter (K, or a CV), no values of a file. O(1).
inline TLaw Law(TLawKind kind, double parameter = 0) { return TLaw{kind, parameter, nullptr, ""}; }

// A model of the family with exponential laws unless changed after. O(1).
inline TModelParameters FamilyModel(double meanInterarrival, double meanService, double horizon,
                                    std::int64_t servers = 1, std::optional<std::int64_t> capacity = std::nullopt,
                                    double warmUp = 0)
{
    TModelParameters p;
    p.MeanInterarrival = meanInterarrival;
    p.MeanService = meanService;
    p.Horizon = horizon;
    p.Servers = servers;
    p.Capacity = capacity;
    p.WarmUp = warmUp;
    return p;
}

} // namespace mm1sim
