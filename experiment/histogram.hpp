#pragma once

#include <cstdint>
#include <vector>

namespace mm1sim {

// What the values of a quantity can be: any real, or whole numbers only
// (clients served, longest queue).
enum class TValueKind { Real, Whole };

// Counts of values in consecutive bins: bin i is [Edges[i], Edges[i + 1]),
// the last one closed at both ends so that it holds the largest value.
struct THistogram {
    // Strictly increasing; one more than there are bins.
    std::vector<double> Edges;
    std::vector<std::uint64_t> Counts;
};

// Fewest and most bins of the rule below.
inline constexpr int MinBins = 5;
inline constexpr int MaxBins = 60;

// The histogram of `values`, which it takes to reorder freely. Bins are
// equally wide and chosen as follows.
//
// Real values: the Freedman–Diaconis width h = 2 · IQR / ∛n gives
// ⌈(max − min) / h⌉ bins; where h is 0 (fewer than 4 values, or an
// interquartile range of 0) Sturges' ⌈log₂ n⌉ + 1 bins are taken instead.
// The count is held within MinBins to MaxBins and the edges run from min to
// max. Values too close together to split (all equal, say) get MinBins bins
// over the midpoint ± 5 % of max(|midpoint|, 1).
//
// Whole values: while max − min + 1 ≤ MaxBins, one bin per value, [v − ½,
// v + ½), with empty bins added on both sides up to MinBins, none below −½
// if no value is negative. Beyond that, the count of the rule for real values
// rounded so that every bin holds the same whole number of values, edges at
// min − ½ + i · width.
//
// Raises EAssertionFailed if `values` is empty or holds a value that is not
// finite, or for Whole a value that is not a whole number below 2^52 in
// magnitude. O(n) on average.
THistogram MakeHistogram(std::vector<double> values, TValueKind kind);

} // namespace mm1sim
