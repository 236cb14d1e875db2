#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "experiment/experiment.hpp"
#include "theory/theory.hpp"

namespace mm1sim {

// The measured quantities in output order: the designed model's five, then
// those the model family adds.
enum class TQuantity {
    Served,
    AverageWait,
    MaxWait,
    AverageQueueLength,
    MaxQueue,
    Utilisation,
    Lost,
    PeakQueue,
    TimeInSystem,
    Abandoned,
    AbandonedShare,
    AbandonedWait,
    ServedWithin
};
inline constexpr std::size_t QuantityCount = 13;
// The designed model's quantities are the first five.
inline constexpr std::size_t DesignedQuantityCount = 5;
// The first seven have their columns where they always stood in rows of
// figures; the columns of those added later go at the ends of the rows, so
// that a reader of the older columns finds them in their places.
inline constexpr std::size_t PlacedQuantityCount = 7;
// The first eight are those the formats settled around. Every column of a
// quantity added since (the time in system on) comes after all of the
// settled columns of its format, in this table's order, so that each new
// quantity only ever lengthens a row.
inline constexpr std::size_t SettledQuantityCount = 8;
// The first nine are those every model of the family shows in its lines,
// table and pictures; the abandonments show where a station has patience,
// the share served within TAU where it has a service level (ShowsQuantity).
inline constexpr std::size_t FamilyQuantityCount = 9;

// Everything that names or shows one quantity, in one place: every format,
// file and picture goes through this table.
struct TQuantityInfo {
    TQuantity Id;
    // Its name in JSON, TSV, CSV, lines and part files.
    std::string_view Key;
    // Its row in the readable table.
    std::string_view Title;
    // Its panel's title and value axis in the pictures, and its row in a
    // picture's small table.
    std::string_view ChartTitle;
    std::string_view Axis;
    std::string_view ShortTitle;
    // A whole number in every run (a count).
    bool Whole;
    // Its value in one run's results.
    double (*Value)(const TRunResult&);
    // Its figure in each block of theory; null where theory has none (the
    // maxima).
    std::optional<double> TTheoryFigures::*Theory;
};

// The table, in output order. O(1).
std::span<const TQuantityInfo, QuantityCount> Quantities();

// The entry of `q`. O(1).
const TQuantityInfo& Info(TQuantity q);

// Whether the lines and the readable table of a model whose stations have
// patience (`patience`) or a service level (`serviceLevel`) show `q`
// (among the family's quantities). O(1).
bool ShowsQuantity(TQuantity q, bool patience, bool serviceLevel);

// The result of quantity `q` in `r`, as a double. O(1).
inline double QuantityValue(const TRunResult& r, TQuantity q) { return Info(q).Value(r); }

} // namespace mm1sim
