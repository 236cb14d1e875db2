#pragma once

#include <new>

#include "sim/uniform_source.hpp"

namespace mm1sim {

// A uniform source that runs out of memory on its first draw.
class TOutOfMemorySource final : public TUniformSource {
public:
    void Reseed() override {}
    double Draw() override { throw std::bad_alloc(); }
};

} // namespace mm1sim
