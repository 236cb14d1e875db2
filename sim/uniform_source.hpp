#pragma once

#include <cstdint>
#include <random>

namespace mm1sim {

// The process-wide source of uniform numbers that every model draws from.
class TUniformSource {
public:
    virtual ~TUniformSource() = default;
    // Start a fresh stream seeded from the clock.
    virtual void Reseed() = 0;
    // One uniform number in [0, 1).
    virtual double Draw() = 0;
};

// 64-bit Mersenne Twister, seeded through std::seed_seq so that clock readings
// a few nanoseconds apart still start statistically independent streams.
class TClockSeededSource final : public TUniformSource {
public:
    TClockSeededSource();
    // Seed from the monotonic high-resolution clock and a per-process count of
    // reseeds, so two reseeds within one clock tick still differ. O(1).
    void Reseed() override;
    // 53 raw bits scaled to [0, 1): the same numbers from every compiler. O(1).
    double Draw() override { return static_cast<double>(Engine() >> 11) * 0x1.0p-53; }
    // Seed from the given words; the same seed gives the same stream.
    void Seed(std::uint64_t a, std::uint64_t b);

private:
    std::mt19937_64 Engine;
    std::uint64_t Reseeds = 0;
};

namespace uniform_source_detail {
extern TUniformSource* Current;
}

// The source in use: the process-wide clock-seeded one unless a
// TScopedUniformSource has put another in its place. O(1).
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
