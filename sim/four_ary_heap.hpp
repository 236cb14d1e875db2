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

} // namespace mm1sim
