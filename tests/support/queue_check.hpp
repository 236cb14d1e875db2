#pragma once

#include <string>

#include "sim/queue.hpp"

namespace mm1sim {

// Every invariant of `q`, walked in both directions; returns an empty string
// when they all hold, or what is broken.
inline std::string QueueInvariantViolation(const TQueue& q)
{
    if ((q.Count() == 0) != (q.First() == nullptr) || (q.First() == nullptr) != (q.Last() == nullptr))
        return "Count, First and Last disagree on emptiness";
    if (q.First() != nullptr && q.First()->Prev() != nullptr)
        return "First has a Prev";
    if (q.Last() != nullptr && q.Last()->Next() != nullptr)
        return "Last has a Next";
    int seen = 0;
    const TQueueItem* prev = nullptr;
    for (const TQueueItem* it = q.First(); it != nullptr; prev = it, it = it->Next()) {
        if (++seen > q.Count())
            return "more items than Count";
        if (it->Owner() != &q)
            return "item " + std::to_string(seen) + " has another Owner";
        if (it->Prev() != prev)
            return "Prev of item " + std::to_string(seen) + " is not the item ahead";
    }
    if (seen != q.Count())
        return "fewer items than Count";
    if (prev != q.Last())
        return "the walk does not end at Last";
    return {};
}

// True when `item` is free: no owner and no links.
inline bool IsFree(const TQueueItem& item)
{
    return item.Owner() == nullptr && item.Next() == nullptr && item.Prev() == nullptr;
}

} // namespace mm1sim
