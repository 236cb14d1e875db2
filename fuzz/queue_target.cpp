/*
 * Drives three queues and six item slots from fuzz bytes and compares them with a plain model
 * after each operation. Three bytes pick an operation and its targets; a call that keeps its
 * preconditions updates the model, while one that breaks them must raise an assertion failure and
 * leave links and counts as they were. The harness owns an item while it is free and gives it up
 * once a queue takes it. Item destructors write to a shared log, which the operation behind them
 * has to compare and empty before the closing check runs.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/targets.hpp"
#include "sim/errors.hpp"
#include "sim/queue.hpp"
#include "support/queue_check.hpp"

namespace mm1sim {

namespace {

constexpr int QueueCount = 3;
constexpr int SlotCount = 6;

// An item that knows its slot and logs its destruction.
class TSlotItem final : public TQueueItem {
public:
    TSlotItem(int slot, std::vector<int>& log) : Slot(slot), Log(log) {}
    ~TSlotItem() override { Log.push_back(Slot); }

    const int Slot;

private:
    std::vector<int>& Log;
};

// Links of every queue and every live item, to prove that a rejected call
// changed nothing.
struct TSnapshot {
    // 6 queue ends plus 18 item links make 24 entries, exactly what Snapshot writes; another link
    // there needs more room here.
    std::array<const void*, 2 * QueueCount + 3 * SlotCount> Links{};
    std::array<std::int32_t, QueueCount> Counts{};
    bool operator==(const TSnapshot&) const = default;
};

// Drives the queues from a byte string and keeps a plain model of what each
// queue should hold, slot numbers front to back.
class THarness {
public:
    THarness()
    {
        for (auto& q : Queues)
            q = std::make_unique<TQueue>();
    }
    // Items keep a reference to Destroyed, so a copied or moved harness would leave them logging
    // into the old one; deleting the copy also rules out the move.
    THarness(const THarness&) = delete;
    THarness& operator=(const THarness&) = delete;

    void Step(std::uint8_t op, std::uint8_t a, std::uint8_t b)
    {
        // The first operand is a queue or a slot depending on the operation: bytes 9, 5, 8 give 9
        // % 7 = 2, so slot 8 % 6 = 2 goes before slot 5.
        const int q = a % QueueCount;
        const int s = a % SlotCount;
        const int t = b % SlotCount;
        switch (op % 7) {
        case 0: Create(s); break;
        case 1: Append(q, t); break;
        case 2: InsertBefore(s, t); break;
        case 3: Remove(s); break;
        case 4: Pop(q); break;
        case 5: DestroyItem(s); break;
        default: DestroyQueue(q); break;
        }
        CheckAll();
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw TFuzzFinding("step " + std::to_string(Steps) + ": " + what);
    }

    void Create(int s)
    {
        if (Items[s] != nullptr)
            return;
        Held[s] = std::make_unique<TSlotItem>(s, Destroyed);
        Items[s] = Held[s].get();
        Where[s] = Free;
    }

    // The item of slot `s` as the argument of Append or InsertBefore: the held
    // one, a second owner of a linked one (which the call must refuse), or null.
    std::unique_ptr<TSlotItem> Argument(int s)
    {
        if (Items[s] == nullptr)
            return nullptr;
        if (Where[s] == Free)
            return std::move(Held[s]);
        // Has to be released by TakeBack: letting it go out of scope would delete an item that its
        // queue still links.
        return std::unique_ptr<TSlotItem>(Items[s]);
    }

    // Undo Argument after a refused call.
    void TakeBack(int s, std::unique_ptr<TSlotItem>& item)
    {
        if (item == nullptr)
            return;
        if (Where[s] == Free)
            Held[s] = std::move(item);
        else
            item.release();
    }

    void Append(int q, int s)
    {
        std::unique_ptr<TSlotItem> item = Argument(s);
        if (Items[s] != nullptr && Where[s] == Free) {
            Queues[q]->Append(std::move(item));
            if (item != nullptr)
                Fail("Append kept the item");
            Expected[q].push_back(s);
            Where[s] = q;
            return;
        }
        // Reached with an empty slot, which passes null, or with an item already in a queue, be it
        // this one or another.
        ExpectRefused("Append", [&] { Queues[q]->Append(std::move(item)); });
        TakeBack(s, item);
    }

    void InsertBefore(int x, int s)
    {
        if (Items[x] == nullptr)
            return;
        std::unique_ptr<TSlotItem> item = Argument(s);
        // Naming the same slot twice is refused too: a free item fails the first test and a linked
        // one the last.
        if (Where[x] != Free && Items[s] != nullptr && Where[s] == Free) {
            const int q = Where[x];
            Items[x]->InsertBefore(std::move(item));
            if (item != nullptr)
                Fail("InsertBefore kept the item");
            // With [4, 1], x = 1 and s = 2 the model becomes [4, 2, 1].
            Expected[q].insert(std::find(Expected[q].begin(), Expected[q].end(), x), s);
            Where[s] = q;
            return;
        }
        ExpectRefused("InsertBefore", [&] { Items[x]->InsertBefore(std::move(item)); });
        TakeBack(s, item);
    }

    void Remove(int s)
    {
        if (Items[s] == nullptr)
            return;
        if (Where[s] == Free) {
            ExpectRefused("Remove", [&] { Items[s]->Remove(); });
            return;
        }
        Items[s]->Remove();
        Unlinked(s);
        Held[s].reset(Items[s]);
    }

    void Pop(int q)
    {
        if (Expected[q].empty()) {
            ExpectRefused("Pop", [&] { static_cast<void>(Queues[q]->Pop()); });
            return;
        }
        std::unique_ptr<TQueueItem> item = Queues[q]->Pop();
        const int s = Expected[q].front();
        if (item.get() != Items[s])
            Fail("Pop did not return the front item");
        Unlinked(s);
        Held[s].reset(static_cast<TSlotItem*>(item.release()));
    }

    void DestroyItem(int s)
    {
        if (Items[s] == nullptr)
            return;
        if (Where[s] == Free) {
            Held[s].reset();
        } else {
            Unlinked(s);
            // Deleted without a Remove first; the walk in CheckAll then shows whether the queue
            // let go of it.
            delete Items[s];
        }
        Items[s] = nullptr;
        ExpectDestroyed({s});
    }

    void DestroyQueue(int q)
    {
        // A copy, since the model's list is cleared before the comparison, which expects the items
        // to die front to back.
        const std::vector<int> inside = Expected[q];
        Queues[q].reset();
        for (const int s : inside) {
            Items[s] = nullptr;
            Where[s] = Free;
        }
        Expected[q].clear();
        ExpectDestroyed(inside);
        // Refilled at once, because Snapshot and CheckAll dereference each queue pointer without a
        // test.
        Queues[q] = std::make_unique<TQueue>();
    }

    // Updates the model only. Call it while Where[s] is still a queue number, since Free (-1)
    // would index outside Expected.
    void Unlinked(int s)
    {
        auto& line = Expected[Where[s]];
        line.erase(std::find(line.begin(), line.end(), s));
        Where[s] = Free;
    }

    void ExpectDestroyed(const std::vector<int>& slots)
    {
        if (Destroyed != slots)
            Fail("the wrong items were destroyed, or in the wrong order");
        Destroyed.clear();
    }

    // Runs a call that must fail. The message prefix ties the failure to the queue's own source,
    // so an assertion raised elsewhere is a finding; other exception types pass through uncaught.
    template <class F>
    void ExpectRefused(const char* operation, F call)
    {
        const TSnapshot before = Snapshot();
        try {
            call();
        } catch (const EAssertionFailed& e) {
            if (!std::string(e.what()).starts_with("Assertion failure (sim/queue.cpp, line "))
                Fail(std::string(operation) + " raised \"" + e.what() + "\"");
            if (Snapshot() != before)
                Fail(std::string(operation) + " was refused but changed a queue or an item");
            return;
        }
        Fail(std::string(operation) + " broke its precondition without an assertion failure");
    }

    TSnapshot Snapshot() const
    {
        TSnapshot shot;
        std::size_t i = 0;
        for (int q = 0; q < QueueCount; ++q) {
            shot.Links[i++] = Queues[q]->First();
            shot.Links[i++] = Queues[q]->Last();
            shot.Counts[q] = Queues[q]->Count();
        }
        for (const TSlotItem* item : Items) {
            shot.Links[i++] = item != nullptr ? item->Owner() : nullptr;
            shot.Links[i++] = item != nullptr ? item->Next() : nullptr;
            shot.Links[i++] = item != nullptr ? item->Prev() : nullptr;
        }
        return shot;
    }

    void CheckAll()
    {
        ++Steps;
        if (!Destroyed.empty())
            Fail("an item was destroyed unasked");
        for (int q = 0; q < QueueCount; ++q) {
            // Comes before the walk, which follows Next until null and would never end on a loop
            // of links.
            const std::string broken = QueueInvariantViolation(*Queues[q]);
            if (!broken.empty())
                Fail("queue " + std::to_string(q) + ": " + broken);
            std::vector<int> held;
            for (const TQueueItem* it = Queues[q]->First(); it != nullptr; it = it->Next())
                held.push_back(static_cast<const TSlotItem*>(it)->Slot);
            if (held != Expected[q])
                Fail("queue " + std::to_string(q) + " holds the wrong items");
        }
        for (int s = 0; s < SlotCount; ++s) {
            if (Items[s] == nullptr)
                continue;
            const bool free = Where[s] == Free;
            // A free item must be the one in Held, and a linked one must be absent from it, or it
            // would have two owners.
            if (free != IsFree(*Items[s]) || (free && Held[s].get() != Items[s]) || (!free && Held[s] != nullptr))
                Fail("item " + std::to_string(s) + " is not where it should be");
        }
    }

    static constexpr int Free = -1;

    // Declared first, so that it outlives every item destroyed with the harness.
    std::vector<int> Destroyed;
    std::array<std::unique_ptr<TQueue>, QueueCount> Queues;
    std::array<std::vector<int>, QueueCount> Expected;
    std::array<TSlotItem*, SlotCount> Items{};
    std::array<std::unique_ptr<TSlotItem>, SlotCount> Held;
    // Has meaning only while Items[s] is set: slots start at 0 without being in queue 0, so test
    // Items first.
    std::array<int, SlotCount> Where{};
    int Steps = 0;
};

} // namespace

void FuzzQueue(std::span<const std::uint8_t> data)
{
    // On the heap so that the handler below can abandon it; a local object would be destroyed
    // during unwinding.
    auto harness = std::make_unique<THarness>();
    try {
        // One or two bytes left at the end are ignored: 8 bytes make two steps.
        for (std::size_t i = 0; i + 2 < data.size(); i += 3)
            harness->Step(data[i], data[i + 1], data[i + 2]);
    } catch (const TFuzzFinding&) {
        // After a finding the queues may be linked in ways that destroying
        // them would crash on; leave them, so that the finding is reported.
        static_cast<void>(harness.release());
        throw;
    }
}

} // namespace mm1sim
