#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace mm1sim {

// When an event comes and where it stands among those at the same time, in
// one unsigned number: the bits of its time (a positive double's bits order
// as the double does) above a tie-breaking order, so that one integer
// comparison orders two events.
__extension__ typedef unsigned __int128 TEventKey;

// The key of no event: later than every event's.
inline constexpr TEventKey NoEvent = ~TEventKey{0};

// The key of an event at `time` (positive or zero, finite) with tie-breaking
// order `order`. O(1).
inline TEventKey EventKey(double time, std::uint64_t order) noexcept
{
    return (static_cast<TEventKey>(std::bit_cast<std::uint64_t>(time)) << 64) | order;
}

// The time of the event with key `key`. O(1).
inline double EventTime(TEventKey key) noexcept
{
    return std::bit_cast<double>(static_cast<std::uint64_t>(key >> 64));
}

// Which of a fixed set of places holds the earliest event, each place holding
// at most one event that counts (its earliest). A network's places are its
// stations and sources, a handful: a change is a store, and a look runs down
// the places' times keeping the earliest so far in registers, where a heap
// or a tree would move or store along a path at each change, each step
// waiting on the one before.
class TEventSlots {
public:
    // Slots for `places` places (at least 1), each without an event.
    // O(places).
    explicit TEventSlots(std::size_t places) : FTimes(places, NoTime), FKeys(places, NoEvent) {}

    // Make `key` (NoEvent for none) the event of place `place`. O(1).
    void Set(std::size_t place, TEventKey key) noexcept
    {
        FKeys[place] = key;
        FTimes[place] = key == NoEvent ? NoTime : EventTime(key);
    }

    // The place of the earliest event (any place when there is none).
    // O(places).
    std::size_t Earliest() const noexcept
    {
        // The look takes the least time first, a chain of minimums that
        // waits one instruction a place, where choosing the place on the
        // way would wait on a comparison and a select at each; then the
        // first place at that time, and how many places meet there, without
        // a chain between places. Equal times have equal bits (times are
        // never negative), and integers compare without the unordered case
        // of doubles. Only where two places meet (with laws of few values,
        // in practice) do the keys decide.
        const std::size_t places = FTimes.size();
        double time = FTimes[0];
        for (std::size_t p = 1; p < places; ++p)
            time = FTimes[p] < time ? FTimes[p] : time;
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(time);
        std::size_t best = 0;
        std::size_t meeting = 0;
        for (std::size_t p = places; p-- > 0;) {
            const bool at = std::bit_cast<std::uint64_t>(FTimes[p]) == bits;
            best = at ? p : best;
            meeting += at ? 1 : 0;
        }
        if (meeting > 1) [[unlikely]] {
            for (std::size_t p = 0; p < FKeys.size(); ++p)
                best = FKeys[p] < FKeys[best] ? p : best;
        }
        return best;
    }

    // How many places there are. O(1).
    std::size_t Places() const noexcept { return FKeys.size(); }

    // The event of place `place`, NoEvent when there is none. O(1).
    TEventKey Key(std::size_t place) const noexcept { return FKeys[place]; }

private:
    static constexpr double NoTime = std::numeric_limits<double>::infinity();

    // Each place's event, and its time alone, which decides but for a tie.
    std::vector<double> FTimes;
    std::vector<TEventKey> FKeys;
};

} // namespace mm1sim
