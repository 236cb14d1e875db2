#include "sim/queue.hpp"

#include "sim/errors.hpp"

namespace mm1sim {

// Whether a neighbour is there or the queue's end stands in for it depends on
// the random times in a model's calendar: a choice of address, which compiles
// to a conditional move, costs less there than a branch the processor
// mispredicts.

TQueueItem** TQueueItem::NextLink(TQueueItem* item, TQueue* queue) noexcept
{
    return item != nullptr ? &item->FNext : &queue->FFirst;
}

TQueueItem** TQueueItem::PrevLink(TQueueItem* item, TQueue* queue) noexcept
{
    return item != nullptr ? &item->FPrev : &queue->FLast;
}

TQueueItem::~TQueueItem()
{
    if (FOwner != nullptr)
        Remove();
}

void TQueueItem::LinkBefore(TQueueItem* item)
{
    MM1_ASSERT(item != nullptr && item->FOwner == nullptr);
    MM1_ASSERT(FOwner != nullptr);
    TQueue* q = FOwner;
    item->FOwner = q;
    item->FPrev = FPrev;
    item->FNext = this;
    *NextLink(FPrev, q) = item;
    FPrev = item;
    ++q->FCount;
}

void TQueueItem::Remove()
{
    MM1_ASSERT(FOwner != nullptr);
    TQueue* q = FOwner;
    *NextLink(FPrev, q) = FNext;
    *PrevLink(FNext, q) = FPrev;
    --q->FCount;
    FPrev = nullptr;
    FNext = nullptr;
    FOwner = nullptr;
}

TQueue::~TQueue()
{
    while (FCount > 0) {
        std::unique_ptr<TQueueItem> front = Pop();
    }
}

void TQueue::Link(TQueueItem* item)
{
    MM1_ASSERT(item != nullptr && item->FOwner == nullptr);
    item->FOwner = this;
    item->FPrev = FLast;
    item->FNext = nullptr;
    *TQueueItem::NextLink(FLast, this) = item;
    FLast = item;
    ++FCount;
}

std::unique_ptr<TQueueItem> TQueue::Pop()
{
    MM1_ASSERT(FFirst != nullptr);
    TQueueItem* front = FFirst;
    front->Remove();
    return std::unique_ptr<TQueueItem>(front);
}

} // namespace mm1sim
