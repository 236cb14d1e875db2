/*
 * Accumulates doubles as one wide two's-complement integer and rounds only when the total is read.
 * Add places a double's significand at the bit its exponent selects and carries or borrows
 * upwards; operator+= adds whole sums limb by limb. Value works on a copy: it takes the magnitude,
 * finds the leading bit, rounds once and packs the binary128 fields by hand. Limbs and FromLimbs
 * pass the raw state out and back without rounding, so a restored sum continues exactly.
 */
#include "sim/exact_sum.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace mm1sim {

namespace {

__extension__ typedef unsigned __int128 TUInt128;

using TLimbs = std::array<std::uint64_t, TExactSum::LimbCount>;

// Weight of bit 0 of limb 0 is 2^-Scale.
constexpr int Scale = 1074;

// binary128: 112 stored significand bits below an implicit leading one, and
// an exponent field biased by 16383.
constexpr int QuadFractionBits = 112;
constexpr int QuadBias = 16383;

// Inverts and adds one: the one moves on only past limbs that were zero, since only ~0 + 1 wraps
// to 0. Zero therefore stays zero.
void Negate(TLimbs& limbs)
{
    std::uint64_t carry = 1;
    for (std::uint64_t& limb : limbs) {
        limb = ~limb + carry;
        carry = carry != 0 && limb == 0;
    }
}

// Bits [first, first + 128) of `limbs`, zero beyond the top.
TUInt128 BitsFrom(const TLimbs& limbs, int first)
{
    const auto at = [&](std::size_t i) -> TUInt128 { return i < limbs.size() ? limbs[i] : 0; };
    const std::size_t limb = static_cast<std::size_t>(first) / 64;
    const int shift = first % 64;
    TUInt128 bits = (at(limb + 1) << 64 | at(limb)) >> shift;
    // An unaligned window reaches into a third limb; when shift is 0 it does not, and shifting by
    // 128 would be undefined.
    if (shift != 0)
        bits |= at(limb + 2) << (128 - shift);
    return bits;
}

// Tells an exact tie from a remainder above one half; the bit at `position` itself is not counted.
bool AnyBitBelow(const TLimbs& limbs, int position)
{
    const std::size_t limb = static_cast<std::size_t>(position) / 64;
    const std::uint64_t mask = (std::uint64_t{1} << (position % 64)) - 1;
    return (limbs[limb] & mask) != 0 ||
           std::any_of(limbs.begin(), limbs.begin() + static_cast<std::ptrdiff_t>(limb),
                       [](std::uint64_t l) { return l != 0; });
}

} // namespace

void TExactSum::Add(double x)
{
    if (!std::isfinite(x))
        throw std::invalid_argument("an exact sum takes finite values only, not " +
                                    std::to_string(x));
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto biasedExponent = static_cast<unsigned>(bits >> 52) & 0x7ffu;
    std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    if (biasedExponent != 0)
        significand |= std::uint64_t{1} << 52;
    if (significand == 0)
        return;
    // A normal double is significand · 2^(biasedExponent - 1075), a subnormal
    // significand · 2^-1074; so the significand's lowest bit lands here.
    const unsigned position = biasedExponent == 0 ? 0 : biasedExponent - 1;
    // For 1.0 the biased exponent is 1023, so position is 1022, limb 15 and shift 62; its leading
    // bit 52 lands in limb 16 at bit 50, which is bit 1074 overall. The largest position, 2045, is
    // in limb 31, so limb + 1 always exists.
    const std::size_t limb = position / 64;
    const unsigned shift = position % 64;
    const std::uint64_t low = significand << shift;
    // At most 52 bits spill over, so adding a carry of one to them cannot wrap.
    const std::uint64_t high = shift == 0 ? 0 : significand >> (64 - shift);
    if (bits >> 63 == 0) {
        std::uint64_t old = Limb[limb];
        Limb[limb] = old + low;
        // An unsigned sum smaller than its old operand has wrapped, which is the carry out of the
        // low limb.
        const std::uint64_t spill = high + (Limb[limb] < old);
        old = Limb[limb + 1];
        Limb[limb + 1] = old + spill;
        bool carry = Limb[limb + 1] < old;
        for (std::size_t i = limb + 2; carry && i < LimbCount; ++i)
            carry = ++Limb[i] == 0;
    } else {
        std::uint64_t old = Limb[limb];
        Limb[limb] = old - low;
        const std::uint64_t spill = high + (old < low);
        old = Limb[limb + 1];
        Limb[limb + 1] = old - spill;
        bool borrow = old < spill;
        // The decrement yields the old value, so the borrow travels on only through limbs that
        // were 0.
        for (std::size_t i = limb + 2; borrow && i < LimbCount; ++i)
            borrow = Limb[i]-- == 0;
    }
}

TExactSum& TExactSum::operator+=(const TExactSum& other)
{
    bool carry = false;
    for (std::size_t i = 0; i < LimbCount; ++i) {
        const std::uint64_t old = Limb[i];
        const std::uint64_t sum = old + other.Limb[i];
        Limb[i] = sum + carry;
        // Either addition may wrap, but never both for the same limb. A carry out of the top limb
        // is dropped, as two's complement needs when negative sums are added.
        carry = sum < old || Limb[i] < sum;
    }
    return *this;
}

bool TExactSum::IsZero() const
{
    return std::all_of(Limb.begin(), Limb.end(), [](std::uint64_t l) { return l == 0; });
}

int TExactSum::Sign() const
{
    if (Limb.back() >> 63 != 0)
        return -1;
    return IsZero() ? 0 : 1;
}

__float128 TExactSum::Value() const
{
    const bool negative = Sign() < 0;
    TLimbs magnitude = Limb;
    // Rounding the magnitude treats both signs alike; the sign bit is put back at the end.
    if (negative)
        Negate(magnitude);
    const auto top = std::find_if(magnitude.rbegin(), magnitude.rend(),
                                  [](std::uint64_t l) { return l != 0; });
    if (top == magnitude.rend())
        return 0;
    const int topLimb = static_cast<int>(magnitude.rend() - top) - 1;
    const int leading = 64 * topLimb + 63 - std::countl_zero(*top);
    // Keep the leading bit and the 112 below it; what lies under them decides
    // the rounding.
    const int lowest = std::max(leading - QuadFractionBits, 0);
    TUInt128 significand = BitsFrom(magnitude, lowest);
    int exponent = leading - Scale;
    if (lowest > 0) {
        const bool half = (BitsFrom(magnitude, lowest - 1) & 1) != 0;
        // Exactly half rounds up only from an odd significand, to reach an even one; any lower bit
        // set makes it more than half.
        if (half && ((significand & 1) != 0 || AnyBitBelow(magnitude, lowest - 1)))
            ++significand;
        // Rounding up an all-ones significand carries into a new leading bit.
        if (significand >> (QuadFractionBits + 1) != 0) {
            significand >>= 1;
            ++exponent;
        }
    } else {
        // With the leading bit at 112 or lower every bit fits, so the value is exact and only
        // needs aligning.
        significand <<= QuadFractionBits - leading;
    }
    // Masks off the leading one, which binary128 implies. A sum of 1 has leading 1074, so exponent
    // 0, a stored exponent of 16383 and fraction 0.
    const TUInt128 fraction = significand & ((TUInt128{1} << QuadFractionBits) - 1);
    const TUInt128 bits = TUInt128{negative} << 127 |
                          TUInt128(static_cast<unsigned>(exponent + QuadBias)) << QuadFractionBits |
                          fraction;
    return std::bit_cast<__float128>(bits);
}

std::span<const std::uint64_t> TExactSum::Limbs() const
{
    return Limb;
}

TExactSum TExactSum::FromLimbs(std::span<const std::uint64_t> limbs)
{
    // Only the count is checked, as every bit pattern of that length is a valid sum.
    if (limbs.size() != LimbCount)
        throw std::invalid_argument("an exact sum has " + std::to_string(LimbCount) +
                                    " limbs, not " + std::to_string(limbs.size()));
    TExactSum sum;
    std::copy(limbs.begin(), limbs.end(), sum.Limb.begin());
    return sum;
}

} // namespace mm1sim
