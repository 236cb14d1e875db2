#include "sim/uniform_source.hpp"

#include <chrono>

namespace {

TUniformSource*& Current()
{
    static TClockSeededSource processSource;
    static TUniformSource* current = &processSource;
    return current;
}

} // namespace

TClockSeededSource::TClockSeededSource() { Reseed(); }

void TClockSeededSource::Reseed()
{
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    Seed(ticks, ++Reseeds);
}

void TClockSeededSource::Seed(std::uint64_t a, std::uint64_t b)
{
    std::seed_seq seq{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(a >> 32),
                      static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32)};
    Engine.seed(seq);
}

TUniformSource& UniformSource() { return *Current(); }

TScopedUniformSource::TScopedUniformSource(TUniformSource& source) : Previous(Current())
{
    Current() = &source;
}

TScopedUniformSource::~TScopedUniformSource() { Current() = Previous; }
