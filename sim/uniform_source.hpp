#pragma once

#include <array>
#include <cstdint>

#include "sim/run_stream.hpp"

namespace mm1sim {

// One uniform draw and its natural logarithm (minus infinity for a draw of 0).
struct TLoggedDraw {
    double U;
    double Log;
};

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

// Run `run` of an experiment with seed `seed`: the stream RunEngine gives for
// the pair, whoever draws it and wherever.
//
// Draws are made BatchSize at a time, each with its logarithm, ahead of need:
// the logarithms of a batch do not wait for one another, so they overlap in
// the processor, where a model's, one per event, each wait for the event
// before. Nothing but this source draws from its stream, so drawing ahead
// changes no number that anyone sees.
class TSeededSource final : public TUniformSource {
public:
    static constexpr std::uint32_t BatchSize = 128;

    // The start of run `run`'s stream. O(1).
    TSeededSource(std::uint64_t seed, std::uint64_t run) noexcept
        : SeedValue(seed), Run(run), Engine(RunEngine(seed, run))
    {
    }
    // Back to the start of the same stream. O(1).
    void Reseed() override
    {
        Engine = RunEngine(SeedValue, Run);
        Next = Filled = 0;
    }
    // 53 random bits scaled to [0, 1). O(1) amortised.
    double Draw() override { return DrawLogged().U; }
    // The next draw, the number Draw would give, with its logarithm: what a
    // model wants, without a virtual call. O(1) amortised.
    TLoggedDraw DrawLogged()
    {
        if (Next == Filled)
            Refill();
        return Batch[Next++];
    }

private:
    // Out of line, so that what a model inlines is the check and the load.
    [[gnu::noinline]] void Refill();

    std::uint64_t SeedValue;
    std::uint64_t Run;
    TRunEngine Engine;
    std::uint32_t Next = 0;
    std::uint32_t Filled = 0;
    // Left uninitialised: only Batch[Next .. Filled) is ever read.
    std::array<TLoggedDraw, BatchSize> Batch;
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
