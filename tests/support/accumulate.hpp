#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace mm1sim {

// A double with a random sign and significand and a biased exponent field
// drawn from [minField, maxField] (0 gives subnormals, 2046 the largest
// binade). Built from raw words of the engine, which are the same everywhere.
inline double RandomDouble(std::mt19937_64& engine, unsigned minField, unsigned maxField)
{
    const std::uint64_t signAndFraction = engine();
    const std::uint64_t field = minField + engine() % (maxField - minField + 1);
    return std::bit_cast<double>((signAndFraction & 0x800f'ffff'ffff'ffffu) | field << 52);
}

// `values` (not empty) accumulated into a TAccumulator (anything with Add(double) and +=)
// in several orders and groupings, each with its name: index order, reversed,
// shuffled, in uneven shuffled parts merged left to right, right to left and
// pairwise, and one accumulator per value merged in shuffled order.
template <class TAccumulator>
std::vector<std::pair<std::string, TAccumulator>>
AccumulateInManyWays(const std::vector<double>& values, std::mt19937_64& engine)
{
    std::vector<std::pair<std::string, TAccumulator>> ways;
    const auto addAll = [](auto first, auto last) {
        TAccumulator acc;
        for (; first != last; ++first)
            acc.Add(*first);
        return acc;
    };
    ways.emplace_back("IndexOrder", addAll(values.begin(), values.end()));
    ways.emplace_back("Reversed", addAll(values.rbegin(), values.rend()));
    std::vector<double> shuffled = values;
    std::shuffle(shuffled.begin(), shuffled.end(), engine);
    ways.emplace_back("Shuffled", addAll(shuffled.begin(), shuffled.end()));

    std::shuffle(shuffled.begin(), shuffled.end(), engine);
    std::vector<TAccumulator> parts;
    for (std::size_t begin = 0; begin < shuffled.size();) {
        const std::size_t length = 1 + engine() % (shuffled.size() / 4 + 1);
        const std::size_t end = std::min(shuffled.size(), begin + length);
        parts.push_back(addAll(shuffled.begin() + static_cast<std::ptrdiff_t>(begin),
                               shuffled.begin() + static_cast<std::ptrdiff_t>(end)));
        begin = end;
    }
    TAccumulator leftToRight;
    for (const TAccumulator& part : parts)
        leftToRight += part;
    ways.emplace_back("PartsLeftToRight", leftToRight);
    TAccumulator rightToLeft;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
        rightToLeft += *part;
    ways.emplace_back("PartsRightToLeft", rightToLeft);
    std::vector<TAccumulator> level = parts;
    while (level.size() > 1) {
        std::vector<TAccumulator> next;
        for (std::size_t i = 0; i < level.size(); i += 2) {
            next.push_back(level[i]);
            if (i + 1 < level.size())
                next.back() += level[i + 1];
        }
        level = std::move(next);
    }
    ways.emplace_back("PartsPairwise", level.front());

    std::shuffle(shuffled.begin(), shuffled.end(), engine);
    TAccumulator singles;
    for (double x : shuffled)
        singles += addAll(&x, &x + 1);
    ways.emplace_back("OnePerValueMerged", singles);
    return ways;
}

} // namespace mm1sim
