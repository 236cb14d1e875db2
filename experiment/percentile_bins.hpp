#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace mm1sim {

// Counts of one quantity's run values in fixed logarithmic bins, from which
// its percentiles across runs are read. A value's bin is the value with all
// but the top BinSignificandBits bits of its significand cleared: bins of
// relative width at most 2^-10, the same wherever a run is computed, so
// counts of any ranges of runs add to the same counts in any order. Whole
// numbers below 2^11 (and 0) have a bin of their own and come back exactly.
class TPercentileBins {
public:
    static constexpr int BinSignificandBits = 10;

    // Count `x` in its bin. Raises std::invalid_argument, the counts
    // unchanged, unless x is finite. O(1) on average.
    void Add(double x);

    // Add the counts of `other`. O(bins of other).
    TPercentileBins& operator+=(const TPercentileBins& other);

    // True when both hold the same counts in the same bins. O(bins).
    bool operator==(const TPercentileBins& other) const;

    // The number of values counted. O(1).
    std::uint64_t Count() const { return Total; }

    // The p-th percentile of the values counted: the smallest value with at
    // least p % of the values at or below it (numpy's "inverted_cdf"), given
    // as the middle of its bin for real values and as the bin's lower edge
    // (the value itself below 2^11) when `whole`. Raises
    // std::invalid_argument when nothing is counted or p is not in (0, 100].
    // O(bins · log bins).
    double Percentile(double p, bool whole) const;

    // The bins in increasing order of value, each as the key KeyOf gives and
    // its count. O(bins · log bins).
    std::map<double, std::uint64_t> Sorted() const;

    // The bin of `x`: its lower edge towards zero, +0 for zero. O(1).
    static double KeyOf(double x);

    // The counts `bins` stand for. Raises std::invalid_argument, unless every
    // key is a finite bin edge as KeyOf gives it (never -0) and every count
    // positive. O(bins).
    static TPercentileBins FromSorted(const std::map<double, std::uint64_t>& bins);

private:
    // A bin, by its key's bits; a count of 0 marks a free slot.
    struct TSlot {
        std::uint64_t Key = 0;
        std::uint64_t Count = 0;
    };

    // The count of the bin with key bits `key`, made with count 0 if new.
    // O(1) on average.
    std::uint64_t& CountOf(std::uint64_t key);
    // The count of the bin with key bits `key`, 0 if there is none. O(1) on
    // average.
    std::uint64_t Find(std::uint64_t key) const;

    // The bins in open addressing with linear probing, a power of two of
    // slots at most half full: a run's look-up touches one line of memory,
    // where a node-based map chased two pointers, each a cache miss once
    // the bins of a few thousand runs no longer fit.
    std::vector<TSlot> Slots;
    std::size_t Used = 0;
    std::uint64_t Total = 0;
};

// The percentiles every report shows of each quantity, in order.
inline constexpr double ReportedPercentiles[] = {5, 50, 95};

} // namespace mm1sim
