#include "experiment/percentile_bins.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace mm1sim {

namespace {

// The significand bits a bin's key clears.
constexpr int ClearedBits = 52 - TPercentileBins::BinSignificandBits;
constexpr std::uint64_t ClearedMask = (std::uint64_t{1} << ClearedBits) - 1;

} // namespace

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
    ++Counts[KeyOf(x)];
    ++Total;
}

TPercentileBins& TPercentileBins::operator+=(const TPercentileBins& other)
{
    for (const auto& [key, count] : other.Counts)
        Counts[key] += count;
    Total += other.Total;
    return *this;
}

std::map<double, std::uint64_t> TPercentileBins::Sorted() const { return {Counts.begin(), Counts.end()}; }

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
        result.Counts.emplace(key, count);
        result.Total += count;
    }
    return result;
}

} // namespace mm1sim
