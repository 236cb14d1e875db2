#include "sim/queue.hpp"

#include "sim/errors.hpp"

namespace mm1sim {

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
    if (FPrev != nullptr)
        FPrev->FNext = item;
    else
        q->FFirst = item;
    FPrev = item;
    ++q->FCount;
}

void TQueueItem::Remove()
{
    MM1_ASSERT(FOwner != nullptr);
    TQueue* q = FOwner;
    if (FPrev != nullptr)
        FPrev->FNext = FNext;
    else
        q->FFirst = FNext;
    if (FNext != nullptr)
        FNext->FPrev = FPrev;
    else
        q->FLast = FPrev;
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
    if (FLast != nullptr)
        FLast->FNext = item;
    else
        FFirst = item;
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
