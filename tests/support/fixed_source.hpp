#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "sim/uniform_source.hpp"

namespace mm1sim {

// A uniform source that plays a fixed list of draws, from the start again after
// the last one, and counts its reseeds (one per model created). With
// RestartOnReseed every model plays the list from its start, so all runs agree.
class TFixedSource final : public TUniformSource {
public:
    explicit TFixedSource(std::vector<double> draws) : Draws(std::move(draws)) {}

    void Reseed() override
    {
        ++Reseeds;
        if (RestartOnReseed)
            Next = 0;
    }
    double Draw() override
    {
        const double u = Draws[Next];
        Next = (Next + 1) % Draws.size();
        ++DrawCount;
        return u;
    }

    std::vector<double> Draws;
    std::size_t Next = 0;
    bool RestartOnReseed = false;
    int Reseeds = 0;
    int DrawCount = 0;
};

} // namespace mm1sim
