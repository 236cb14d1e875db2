#include "network/schedule.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mm1sim {

TSchedule::TPlace TSchedule::At(double t) const noexcept
{
    constexpr double never = std::numeric_limits<double>::infinity();
    if (Period > 0) {
        const double cycle = std::floor(t / Period);
        const double into = t - cycle * Period;
        const auto piece = static_cast<std::size_t>(std::upper_bound(Ends.begin(), Ends.end(), into) - Ends.begin());
        // Rounding may put `into` at the period itself: the next cycle's start.
        if (piece == Ends.size())
            return {0, cycle + 1, (cycle + 1) * Period + Ends.front()};
        return {piece, cycle, cycle * Period + Ends[piece]};
    }
    const auto piece = static_cast<std::size_t>(std::upper_bound(Ends.begin(), Ends.end(), t) - Ends.begin());
    if (piece + 1 >= Ends.size())
        return {Ends.size() - 1, 0, never};
    return {piece, 0, Ends[piece]};
}

TSchedule::TPlace TSchedule::Next(const TPlace& place) const noexcept
{
    // By index, not by looking up the end, which rounding could leave in
    // the piece it ends; each end is the cycle's start plus the first
    // cycle's end, not a sum of lengths that would drift over a long run.
    constexpr double never = std::numeric_limits<double>::infinity();
    const std::size_t next = place.Piece + 1;
    if (Period > 0) {
        if (next == Ends.size())
            return {0, place.Cycle + 1, (place.Cycle + 1) * Period + Ends.front()};
        return {next, place.Cycle, place.Cycle * Period + Ends[next]};
    }
    if (next + 1 >= Ends.size())
        return {Ends.size() - 1, 0, never};
    return {next, 0, Ends[next]};
}

double TSchedule::Largest() const noexcept { return *std::max_element(Values.begin(), Values.end()); }

double TSchedule::SmallestIn(double from, double until) const noexcept
{
    TPlace place = At(from);
    double smallest = Values[place.Piece];
    // A repeating schedule has shown every piece after one period.
    for (std::size_t seen = 1; place.End < until && seen < Ends.size(); ++seen) {
        place = Next(place);
        smallest = std::min(smallest, Values[place.Piece]);
    }
    return smallest;
}

double TimeChanged(const TSchedule& means, TSchedule::TPlace& place, double from, double work) noexcept
{
    double t = from;
    for (;;) {
        const double mean = means.Values[place.Piece];
        const double end = t + work * mean;
        if (end <= place.End)
            return end;
        work = std::max(work - (place.End - t) / mean, 0.0);
        t = place.End;
        place = means.Next(place);
    }
}

} // namespace mm1sim
