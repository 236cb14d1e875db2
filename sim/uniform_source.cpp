#include "sim/uniform_source.hpp"

#include <chrono>

namespace mm1sim {

namespace {

TClockSeededSource ProcessSource;

} // namespace

// Constant-initialised, so no other file's start-up code can see it unset; the
// source it points at is constructed with this file's objects.
TUniformSource* uniform_source_detail::Current = &ProcessSource;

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

TScopedUniformSource::TScopedUniformSource(TUniformSource& source)
    : Previous(uniform_source_detail::Current)
{
    uniform_source_detail::Current = &source;
}

TScopedUniformSource::~TScopedUniformSource() { uniform_source_detail::Current = Previous; }

} // namespace mm1sim
