#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mm1sim {

// The exact sum of finite doubles, so that a total does not depend on the
// order or grouping in which the parts of an experiment are added up.
//
// A two's-complement fixed-point number over LimbCount 64-bit limbs, least
// significant first: bit 0 of limb 0 weighs 2^-1074 (the smallest subnormal),
// and the top lies far enough above 2^1024 (the largest double) that 2^63
// additions of any doubles cannot overflow it.
class TExactSum {
public:
    // 1074 bits below the unit, 1024 above it for the largest double, 63 for
    // the carries of 2^63 additions and one for the sign: 2162 bits.
    static constexpr std::size_t LimbCount = 34;

    // Add `x` exactly. Raises std::invalid_argument for NaN or an infinity and
    // then leaves the sum unchanged. Touches the two limbs x overlaps, plus a
    // carry or borrow that stops at the first limb it does not overflow: O(1)
    // for almost every addition, LimbCount limbs at worst.
    void Add(double x);

    // Add another sum exactly. O(LimbCount).
    TExactSum& operator+=(const TExactSum& other);

    // True when both hold the same sum. O(LimbCount).
    bool operator==(const TExactSum& other) const = default;

    // Whether the sum is exactly zero. O(LimbCount).
    bool IsZero() const;

    // -1, 0 or 1 as the sum is negative, zero or positive. O(LimbCount).
    int Sign() const;

    // The sum correctly rounded to __float128 (to nearest, ties to even). The
    // result is never out of range: the sum lies well inside __float128's
    // exponents, down to 2^-1074. O(LimbCount).
    __float128 Value() const;

    // The limbs, least significant first, for writing the sum out; the view
    // lives as long as this sum and changes with it. O(1).
    std::span<const std::uint64_t> Limbs() const;

    // The sum whose limbs, least significant first, are `limbs`, as Limbs()
    // gave them. Raises std::invalid_argument unless there are LimbCount of
    // them. O(LimbCount).
    static TExactSum FromLimbs(std::span<const std::uint64_t> limbs);

private:
    std::array<std::uint64_t, LimbCount> Limb{};
};

} // namespace mm1sim
