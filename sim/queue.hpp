#pragma once

#include <concepts>
#include <cstdint>
#include <memory>

#include "sim/tobject.hpp"

namespace mm1sim {

class TQueue;

// The model's own item classes, for a typed access that must not pay for a
// dynamic_cast on every event.
enum class TItemClass : std::uint8_t { Other, Event, Client };

// Base of everything that can stand in a TQueue. The links live in the item,
// so an item is in at most one queue, knows which, and unlinks itself in
// constant time without a search.
class TQueueItem : public TObject {
public:
    // Create a free item: no owner, no neighbours.
    TQueueItem() = default;
    // A copy would claim the same neighbours and owner as the original.
    TQueueItem(const TQueueItem&) = delete;
    TQueueItem& operator=(const TQueueItem&) = delete;
    // Unlink from the owning queue first, if any. O(1).
    ~TQueueItem() override;

    // The queue this item is linked into; null while free. Through a const
    // item the queue and the neighbours are read-only too.
    TQueue* Owner() noexcept { return FOwner; }
    const TQueue* Owner() const noexcept { return FOwner; }
    // The item behind this one (towards Last); null at the back or while free.
    TQueueItem* Next() noexcept { return FNext; }
    const TQueueItem* Next() const noexcept { return FNext; }
    // The item ahead of this one (towards First); null at the front or while free.
    TQueueItem* Prev() noexcept { return FPrev; }
    const TQueueItem* Prev() const noexcept { return FPrev; }

    // Link the free `item` into this item's queue directly ahead of this one;
    // the queue takes ownership. Raises EAssertionFailed, with `item` left to
    // the caller and nothing changed, if `item` is null or already in a queue or
    // this item is free. O(1).
    template <std::derived_from<TQueueItem> T>
    void InsertBefore(std::unique_ptr<T>&& item)
    {
        LinkBefore(item.get());
        item.release();
    }

    // Unlink this item from its queue; never deletes. Whoever holds the item
    // owns it afterwards, as for any free item. Raises EAssertionFailed,
    // changing nothing, if the item is free. O(1).
    void Remove();

    // Event or Client when this item is a TEvent or a TClient (or of a class
    // derived from one), else Other. Only those two classes can set it, so a
    // typed access may trust it. O(1).
    TItemClass Class() const noexcept { return FClass; }

private:
    friend class TQueue;
    friend class TEvent;
    friend class TClient;

    explicit TQueueItem(TItemClass itemClass) noexcept : FClass(itemClass) {}

    void LinkBefore(TQueueItem* item);
    // The link that points forward to whatever follows `item`: its FNext, or
    // the queue's FFirst where `item` is null (the front). O(1).
    static TQueueItem** NextLink(TQueueItem* item, TQueue* queue) noexcept;
    // The link that points back to whatever precedes `item`: its FPrev, or the
    // queue's FLast where `item` is null (the back). O(1).
    static TQueueItem** PrevLink(TQueueItem* item, TQueue* queue) noexcept;

    TQueue* FOwner = nullptr;
    TQueueItem* FNext = nullptr;
    TQueueItem* FPrev = nullptr;
    TItemClass FClass = TItemClass::Other;
};

// First-in-first-out list of TQueueItem that owns the items linked into it.
class TQueue : public TObject {
public:
    // Create an empty queue.
    TQueue() = default;
    // The items hold a pointer back to their queue; a copy would share them.
    TQueue(const TQueue&) = delete;
    TQueue& operator=(const TQueue&) = delete;
    // Destroy every item still linked, front to back. O(Count).
    ~TQueue() override;

    // Front of the queue: what Pop returns; null while empty. Through a const
    // queue its items are read-only too.
    TQueueItem* First() noexcept { return FFirst; }
    const TQueueItem* First() const noexcept { return FFirst; }
    // Back of the queue, where Append adds; null while empty.
    TQueueItem* Last() noexcept { return FLast; }
    const TQueueItem* Last() const noexcept { return FLast; }
    // Number of items linked into the queue.
    std::int32_t Count() const noexcept { return FCount; }

    // Link the free `item` in at the back; the queue takes ownership. Raises
    // EAssertionFailed, with `item` left to the caller and nothing changed, if
    // `item` is null or already in a queue. O(1).
    template <std::derived_from<TQueueItem> T>
    void Append(std::unique_ptr<T>&& item)
    {
        Link(item.get());
        item.release();
    }

    // Unlink the front item and hand it to the caller. Raises EAssertionFailed,
    // changing nothing, if the queue is empty. O(1).
    [[nodiscard]] std::unique_ptr<TQueueItem> Pop();

private:
    friend class TQueueItem;

    void Link(TQueueItem* item);

    TQueueItem* FFirst = nullptr;
    TQueueItem* FLast = nullptr;
    std::int32_t FCount = 0;
};

} // namespace mm1sim
