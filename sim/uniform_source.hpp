#pragma once

#include <cstdint>

#include "sim/run_stream.hpp"

namespace mm1sim {

// A source of uniform numbers that a model draws from.
class TUniformSource {
public:
    virtual ~TUniformSource() = default;
    // Start a fresh stream: from the clock for the process-wide source.
    virtual void Reseed() = 0;
    // One uniform number in [0, 1).
    virtual double Draw() = 0;
};

// Reads a clock for TClockSeededSource: a count of ticks.
using TTickClock = std::uint64_t (*)();

// Ticks of the monotonic high-resolution clock. O(1).
std::uint64_t SteadyClockTicks();

// The run engine seeded from a clock reading at every Reseed: the window's
// source, each run a new stream.
class TClockSeededSource final : public TUniformSource {
public:
    // Seeded once from `clock` on construction. O(1).
    explicit TClockSeededSource(TTickClock clock = SteadyClockTicks);
    // Seed from a clock reading and a per-source count of reseeds, so that two
    // reseeds within one clock tick still differ, and two sources whose counts
    // agree still differ when their readings do. O(1).
    void Reseed() override;
    // 53 random bits scaled to [0, 1). O(1).
    double Draw() override { return UniformDraw(Engine); }
    // Seed from the given words; the same words give the same stream. O(1).
    void Seed(std::uint64_t a, std::uint64_t b) { Engine = RunEngine(a, b); }

private:
    TTickClock Clock;
    TRunEngine Engine;
    std::uint64_t Reseeds = 0;
};

// Run `run` of an experiment with seed `seed` as a uniform source: the stream
// RunEngine gives for the pair, for a TModel that is to draw reproducibly.
// A draw of exactly 0 (once in 2^53) is passed over for the next, as the
// designed model would take its logarithm; every other draw is the stream's.
class TSeededSource final : public TUniformSource {
public:
    // The start of run `run`'s stream. O(1).
    TSeededSource(std::uint64_t seed, std::uint64_t run) noexcept : Engine(RunEngine(seed, run)) {}
    // The start of `engine`'s stream as it stands. O(1).
    explicit TSeededSource(const TRunEngine& engine) noexcept : Engine(engine) {}
    // Back to where the stream started. O(1).
    void Reseed() override { Engine = Start; }
    // The next nonzero uniform of the stream, in (0, 1). O(1).
    double Draw() override
    {
        double u = UniformDraw(Engine);
        while (u == 0)
            u = UniformDraw(Engine);
        return u;
    }

private:
    TRunEngine Engine;
    TRunEngine Start = Engine;
};

namespace uniform_source_detail {
extern TUniformSource* Current;
}

// The window's source: the process-wide clock-seeded one unless a
// TScopedUniformSource has put another in its place. Models built without a
// source of their own draw from it. Not for use from more than one thread. O(1).
inline TUniformSource& UniformSource() { return *uniform_source_detail::Current; }

// Puts `source` in place of the process-wide source for this object's lifetime;
// the caller keeps ownership of `source`. Nests; not for concurrent use.
class TScopedUniformSource {
public:
    explicit TScopedUniformSource(TUniformSource& source);
    // Restoring twice would undo an outer replacement.
    TScopedUniformSource(const TScopedUniformSource&) = delete;
    TScopedUniformSource& operator=(const TScopedUniformSource&) = delete;
    ~TScopedUniformSource();

private:
    TUniformSource* Previous;
};

} // namespace mm1sim
