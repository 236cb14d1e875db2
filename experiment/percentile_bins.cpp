#include "experiment/percentile_bins.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace mm1sim {

namespace {

// The significand bits a bin's key clears.
constexpr int ClearedBits = 52 - TPercentileBins::BinSignificandBits;
constexpr std::uint64_t ClearedMask = (std::uint64_t{1} << ClearedBits) - 1;

// Where a key's probe starts in a table of 2^bits slots: the top bits of
// its product with 2^64 over the golden ratio, which mixes the key's high
// bits, the only ones a bin's key has. O(1).
std::size_t Home(std::uint64_t key, int bits)
{
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

} // namespace

std::uint64_t& TPercentileBins::CountOf(std::uint64_t key)
{
    if (2 * (Used + 1) > Slots.size()) {
        // Double, and put every bin back in its place in the larger table.
        std::vector<TSlot> old(std::max<std::size_t>(16, 2 * Slots.size()));
        old.swap(Slots);
        Used = 0;
        for (const TSlot& slot : old)
            if (slot.Count != 0)
                CountOf(slot.Key) = slot.Count;
    }
    const int bits = std::countr_zero(Slots.size());
    const std::size_t mask = Slots.size() - 1;
    for (std::size_t i = Home(key, bits);; i = (i + 1) & mask) {
        TSlot& slot = Slots[i];
        if (slot.Count == 0) {
            slot.Key = key;
            ++Used;
            return slot.Count;
        }
        if (slot.Key == key)
            return slot.Count;
    }
}

std::uint64_t TPercentileBins::Find(std::uint64_t key) const
{
    if (Slots.empty())
        return 0;
    const int bits = std::countr_zero(Slots.size());
    const std::size_t mask = Slots.size() - 1;
    for (std::size_t i = Home(key, bits);; i = (i + 1) & mask) {
        const TSlot& slot = Slots[i];
        if (slot.Count == 0 || slot.Key == key)
            return slot.Count;
    }
}

double TPercentileBins::KeyOf(double x)
{
    const double key = std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & ~ClearedMask);
    // -0, and the smallest subnormals whose bits are all cleared, share 0's bin.
    return key == 0 ? 0.0 : key;
}

void TPercentileBins::Add(double x)
{
    if (!std::isfinite(x))
        throw std::invalid_argument("a run's value is not finite: " + std::to_string(x));
    ++CountOf(std::bit_cast<std::uint64_t>(KeyOf(x)));
    ++Total;
}

TPercentileBins& TPercentileBins::operator+=(const TPercentileBins& other)
{
    for (const TSlot& slot : other.Slots)
        if (slot.Count != 0)
            CountOf(slot.Key) += slot.Count;
    Total += other.Total;
    return *this;
}

bool TPercentileBins::operator==(const TPercentileBins& other) const
{
    if (Total != other.Total || Used != other.Used)
        return false;
    for (const TSlot& slot : Slots)
        if (slot.Count != 0 && other.Find(slot.Key) != slot.Count)
            return false;
    return true;
}

std::map<double, std::uint64_t> TPercentileBins::Sorted() const
{
    std::map<double, std::uint64_t> sorted;
    for (const TSlot& slot : Slots)
        if (slot.Count != 0)
            sorted.emplace(std::bit_cast<double>(slot.Key), slot.Count);
    return sorted;
}

double TPercentileBins::Percentile(double p, bool whole) const
{
    if (Total == 0 || !(p > 0 && p <= 100))
        throw std::invalid_argument("a percentile needs values and a level in (0, 100]");
    // The rank of the value sought, ⌈p · n / 100⌉, in whole numbers where p
    // is one, so that a level on a run boundary takes that run.
    __extension__ typedef unsigned __int128 TWide;
    std::uint64_t rank = 0;
    if (p == std::floor(p)) {
        const TWide scaled = static_cast<TWide>(p) * Total;
        rank = static_cast<std::uint64_t>((scaled + 99) / 100);
    } else {
        rank = static_cast<std::uint64_t>(std::ceil(static_cast<long double>(p) * Total / 100));
    }
    std::uint64_t seen = 0;
    for (const auto& [key, count] : Sorted()) {
        seen += count;
        if (seen < rank)
            continue;
        if (whole || key == 0)
            return key;
        // The middle of the bin: half its width further from zero.
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(key) + (std::uint64_t{1} << (ClearedBits - 1)));
    }
    throw std::logic_error("percentile bins count fewer values than their total");
}

TPercentileBins TPercentileBins::FromSorted(const std::map<double, std::uint64_t>& bins)
{
    TPercentileBins result;
    for (const auto& [key, count] : bins) {
        if (!std::isfinite(key) || (std::signbit(key) && key == 0) || KeyOf(key) != key || count == 0)
            throw std::invalid_argument("a percentile bin is not a bin edge with a positive count");
        if (result.Total + count < result.Total)
            throw std::invalid_argument("percentile bins count more values than a run count holds");
        result.CountOf(std::bit_cast<std::uint64_t>(key)) = count;
        result.Total += count;
    }
    return result;
}

} // namespace mm1sim
