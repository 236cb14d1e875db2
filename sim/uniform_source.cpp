#include "sim/uniform_source.hpp"

#include <chrono>

namespace mm1sim {

namespace {

TClockSeededSource ProcessSource;

} // namespace

// Constant-initialised, so no other file's start-up code can see it unset; the
// source it points at is constructed with this file's objects.
TUniformSource* uniform_source_detail::Current = &ProcessSource;

std::uint64_t SteadyClockTicks()
{
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

TClockSeededSource::TClockSeededSource(TTickClock clock) : Clock(clock) { Reseed(); }

void TClockSeededSource::Reseed() { Seed(Clock(), ++Reseeds); }

TScopedUniformSource::TScopedUniformSource(TUniformSource& source)
    : Previous(uniform_source_detail::Current)
{
    uniform_source_detail::Current = &source;
}

TScopedUniformSource::~TScopedUniformSource() { uniform_source_detail::Current = Previous; }

} // namespace mm1sim
