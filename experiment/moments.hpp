#pragma once

#include <array>
#include <cstdint>

#include "sim/exact_sum.hpp"

namespace mm1sim {

// Count and exact power sums Σx, Σx², Σx³, Σx⁴ of one measured quantity.
//
// Each power is split, with fused multiply-adds, into a few doubles whose sum
// is the power itself, and those are summed exactly. The doubles depend on x
// alone, so the sums never depend on the order or grouping of the additions.
// They equal the true power sums whenever no partial product underflows:
// always when x = 0 or |x| >= 2^-216 (more precisely, when x's lowest set
// bit weighs at least 2^-268, so that x⁴'s weighs at least 2^-1072).
class TMoments {
public:
    // Add one value. Raises std::invalid_argument, leaving the sums unchanged,
    // when Takes(x) is false. O(1).
    void Add(double x);

    // Whether Add takes x: x and x⁴ finite doubles (|x| up to about 2^256).
    // O(1).
    static bool Takes(double x) noexcept;

    // Merge in the values added to `other`. O(TExactSum::LimbCount).
    TMoments& operator+=(const TMoments& other);

    // True when both hold the same count and power sums. O(TExactSum::LimbCount).
    bool operator==(const TMoments& other) const = default;

    // The number of values added. O(1).
    std::int64_t Count() const;

    // Σx^k, a reference into this object. Raises std::invalid_argument unless
    // 1 <= k <= 4. O(1).
    const TExactSum& PowerSum(int k) const;

    // The moments with `count` values and power sums Σx..Σx⁴, as Count() and
    // PowerSum() gave them. Raises std::invalid_argument if count < 0. O(1).
    static TMoments FromParts(std::int64_t count, std::array<TExactSum, 4> powerSums);

private:
    std::int64_t N = 0;
    std::array<TExactSum, 4> Sums;
};

} // namespace mm1sim
