#pragma once

#include <algorithm>
#include <cstddef>

namespace mm1sim {

// A 4-ary min-heap of times in heap[0, size): the children of slot i are
// 4i + 1 to 4i + 4. The times a queue keeps so, departures or servers' free
// times, are random, so the sift down picks the least child by comparisons
// whose outcomes feed selects rather than branches.

// Put `value` in the heap's slot `hole`, free, moving it up past the later
// times above it. O(log hole).
inline void HeapClimb(double* heap, std::size_t hole, double value) noexcept
{
    while (hole > 0) {
        const std::size_t parent = (hole - 1) / 4;
        if (!(value < heap[parent]))
            break;
        heap[hole] = heap[parent];
        hole = parent;
    }
    heap[hole] = value;
}

// Put `value` in place of the top of the heap in heap[0, size). O(log size).
inline void HeapReplaceTop(double* heap, std::size_t size, double value) noexcept
{
    // Floyd's bottom-up order: the hole at the top sinks to the least of its
    // children down to a slot with fewer than four; then `value`, mostly a
    // late time, climbs back the little it must.
    std::size_t hole = 0;
    for (std::size_t first = 1; first + 3 < size; first = 4 * hole + 1) {
        const std::size_t a = first + (heap[first + 1] < heap[first] ? 1 : 0);
        const std::size_t b = first + 2 + (heap[first + 3] < heap[first + 2] ? 1 : 0);
        const std::size_t least = heap[b] < heap[a] ? b : a;
        heap[hole] = heap[least];
        hole = least;
    }
    if (const std::size_t first = 4 * hole + 1; first < size) {
        std::size_t least = first;
        for (std::size_t child = first + 1; child < std::min(first + 4, size); ++child)
            least = heap[child] < heap[least] ? child : least;
        heap[hole] = heap[least];
        hole = least;
    }
    HeapClimb(heap, hole, value);
}

// Put `value` in the heap's slot `hole`, free, where the slots past it hold
// +infinity: each slot on the way up takes the greater of its parent's time
// and the lesser of its own and `value`, which leaves the earlier times
// above `value` and the later below it, with no branch on a comparison of
// times. O(log hole).
inline void HeapClimbFull(double* heap, std::size_t hole, double value) noexcept
{
    // Below the slot on the way: the lesser of its time and `value`, its
    // time being +infinity at the hole.
    double below = value;
    while (hole > 0) {
        const std::size_t parent = (hole - 1) / 4;
        const double above = heap[parent];
        heap[hole] = std::max(above, below);
        below = std::min(above, value);
        hole = parent;
    }
    heap[0] = below;
}

// Put `value` in place of the top of a full heap: heap[0, (4^(depth + 1) -
// 1) / 3), every slot of the last level `depth` filled (+infinity where
// nothing is kept). One pass down, as many steps every time: each slot on
// the way takes the lesser of the time carried down and its least child,
// and the greater goes on down, so that past the slot where `value` belongs
// every slot takes back its own time. The new top is known after the first
// step, which is what the next replacement waits for, and no branch waits
// on a comparison of times. O(depth).
inline void HeapReplaceTopFull(double* heap, std::size_t depth, double value) noexcept
{
    std::size_t hole = 0;
    for (std::size_t level = 0; level < depth; ++level) {
        const std::size_t first = 4 * hole + 1;
        const std::size_t a = first + (heap[first + 1] < heap[first] ? 1 : 0);
        const std::size_t b = first + 2 + (heap[first + 3] < heap[first + 2] ? 1 : 0);
        // By a mask: the compiler keeps `heap[b] < heap[a] ? b : a` as a
        // branch here, to reuse the time it loaded.
        const std::size_t pick = 0 - static_cast<std::size_t>(heap[b] < heap[a] ? 1 : 0);
        const std::size_t least = a ^ ((a ^ b) & pick);
        const double child = heap[least];
        heap[hole] = std::min(value, child);
        value = std::max(value, child);
        hole = least;
    }
    heap[hole] = value;
}

} // namespace mm1sim
