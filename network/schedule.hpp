#pragma once

#include <cstddef>
#include <vector>

namespace mm1sim {

// A value piecewise constant over model time: Values[k] from the end of piece
// k - 1 (0 for the first) until Ends[k]. With a Period (the last end) the
// pieces repeat from time Period on; without one the last piece holds on
// past its end. An empty schedule is none.
struct TSchedule {
    std::vector<double> Ends;   // positive, finite, increasing
    std::vector<double> Values; // one per end
    double Period = 0;          // 0: no repeat; else Ends.back()

    bool Empty() const noexcept { return Ends.empty(); }
    // The piece in force at time `t` (0 or more) and where it ends in model
    // time: the next change after `t`, or +infinity where none comes.
    // O(log pieces).
    struct TPlace {
        std::size_t Piece;
        double Cycle; // repeats before this one's, 0 without a period
        double End;
    };
    TPlace At(double t) const noexcept;
    // The piece after `place`'s, at its end: O(1).
    TPlace Next(const TPlace& place) const noexcept;
    // The value in force at time `t`. O(log pieces).
    double ValueAt(double t) const noexcept { return Values[At(t).Piece]; }
    // The largest value. O(pieces).
    double Largest() const noexcept;
    // The smallest value in force at some time of [from, until), from <
    // until. O(log pieces + pieces crossed).
    double SmallestIn(double from, double until) const noexcept;
    bool operator==(const TSchedule&) const = default;
};

// Where a stretch of `work` units of operational time, begun at `from`, ends
// in model time, when one unit of model time is 1 / mean operational units
// and the mean is `means` piece by piece: each piece is crossed at its own
// mean, so a gap drawn with mean 1 becomes a gap of the schedule's mean where
// it lies within a piece, and a gap that spans a change takes the part
// before the change at the old mean and the rest at the new one. `place`
// is the piece of `from`, and becomes that of the end. O(pieces crossed).
double TimeChanged(const TSchedule& means, TSchedule::TPlace& place, double from, double work) noexcept;

} // namespace mm1sim
