/*
 * Checks a linked queue that owns its items, together with the items' own operations for inserting
 * ahead of themselves and unlinking. Tests fill a queue with one-letter items, keep raw pointers
 * to them, change the queue and compare its drawn form, which also verifies the links. Ownership
 * passes to the queue on Append and InsertBefore and comes back through Pop or Remove; a raw
 * pointer is good only as long as someone still owns its item. Misuse must raise an assertion
 * failure and leave the queues as they were.
 */
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/errors.hpp"
#include "sim/queue.hpp"
#include "support/queue_check.hpp"

using namespace mm1sim;

namespace {

// An item with a name that records its destruction in a shared log.
class TNamed : public TQueueItem {
public:
    // Without a log the destruction goes unrecorded. A log that is given must outlive the item,
    // whose destructor writes to it.
    TNamed(std::string name, std::vector<std::string>* log = nullptr) : Name(std::move(name)), Log(log) {}
    ~TNamed() override
    {
        if (Log != nullptr)
            Log->push_back(Name);
    }
    std::string Name;
    std::vector<std::string>* Log;
};

// The queue drawn front to back, as "[a b c]", after checking its invariants.
std::string Draw(const TQueue& q)
{
    // Checked before the walk, since following broken links might never end or might reach a
    // destroyed item.
    const std::string broken = QueueInvariantViolation(q);
    if (!broken.empty())
        return "broken: " + broken;
    std::string text = "[";
    // The cast is unchecked, so draw only queues whose items are all TNamed.
    for (const TQueueItem* it = q.First(); it != nullptr; it = it->Next())
        text += (it == q.First() ? "" : " ") + static_cast<const TNamed*>(it)->Name;
    return text + "]";
}

// Append items named by the letters of `names`; returns raw links to them.
std::vector<TNamed*> Fill(TQueue& q, const std::string& names, std::vector<std::string>* log = nullptr)
{
    std::vector<TNamed*> items;
    for (char c : names) {
        auto item = std::make_unique<TNamed>(std::string(1, c), log);
        // The raw pointer has to be taken before the move, which hands the item to the queue.
        items.push_back(item.get());
        q.Append(std::move(item));
    }
    return items;
}

// Fixes the file name but accepts any line number, so edits to the queue's source do not break the
// tests.
const std::regex AssertionMessage(R"(Assertion failure \(sim/queue\.cpp, line [0-9]+\))");

// Run `action`, expecting EAssertionFailed with the exact message form.
template <class F>
void ExpectAssertion(F action)
{
    // Any other exception type passes through and fails the calling test.
    try {
        action();
        ADD_FAILURE() << "no EAssertionFailed";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(std::regex_match(e.what(), AssertionMessage)) << e.what();
    }
}

TEST(Queue, NewQueueAndItemAreEmptyAndFree)
{
    TQueue q;
    EXPECT_EQ(Draw(q), "[]");
    EXPECT_EQ(q.Count(), 0);
    TNamed item("a");
    EXPECT_TRUE(IsFree(item));
}

TEST(Queue, AppendToEmptyMakesTheItemFirstAndLast)
{
    TQueue q;
    TNamed* a = Fill(q, "a")[0];
    EXPECT_EQ(q.First(), a);
    EXPECT_EQ(q.Last(), a);
    EXPECT_EQ(q.Count(), 1);
    EXPECT_EQ(a->Owner(), &q);
    EXPECT_EQ(a->Next(), nullptr);
    EXPECT_EQ(a->Prev(), nullptr);
}

TEST(Queue, PopReturnsItemsFirstInFirstOut)
{
    TQueue q;
    Fill(q, "abcd");
    std::string order;
    while (q.Count() > 0) {
        std::unique_ptr<TQueueItem> item = q.Pop();
        // A popped item must come out with no links left, and the queue must be consistent after
        // each pop, not just at the end.
        EXPECT_TRUE(IsFree(*item));
        order += static_cast<TNamed&>(*item).Name;
        EXPECT_EQ(QueueInvariantViolation(q), "");
    }
    EXPECT_EQ(order, "abcd");
    EXPECT_EQ(Draw(q), "[]");
}

// One position for the new item: with before = 1 the x goes ahead of b, giving "[a x b c]".
struct InsertCase {
    const char* name;
    int before; // index of the item that the new one goes ahead of
    const char* drawn;
};

class QueueInsertBefore : public testing::TestWithParam<InsertCase> {};

TEST_P(QueueInsertBefore, LinksTheNewItemBetweenTheOldNeighbours)
{
    TQueue q;
    std::vector<TNamed*> items = Fill(q, "abc");
    ASSERT_EQ(Draw(q), "[a b c]");
    auto x = std::make_unique<TNamed>("x");
    // Kept because x is null once the queue has taken the item.
    TNamed* xp = x.get();
    items[GetParam().before]->InsertBefore(std::move(x));
    EXPECT_EQ(x, nullptr) << "ownership passes to the queue";
    EXPECT_EQ(Draw(q), GetParam().drawn);
    EXPECT_EQ(q.Count(), 4);
    EXPECT_EQ(xp->Owner(), &q);
    EXPECT_EQ(xp->Next(), items[GetParam().before]);
}

INSTANTIATE_TEST_SUITE_P(Positions, QueueInsertBefore,
                         testing::Values(InsertCase{"Front", 0, "[x a b c]"},
                                         InsertCase{"Middle", 1, "[a x b c]"},
                                         InsertCase{"Back", 2, "[a b x c]"}),
                         [](const auto& info) { return info.param.name; });

// One removal: index 1 of "abc" takes out b and leaves "[a c]". The single-item case empties the
// queue, so both its ends must be cleared.
struct RemoveCase {
    const char* name;
    const char* initial;
    int index;
    const char* drawn;
};

class QueueRemove : public testing::TestWithParam<RemoveCase> {};

TEST_P(QueueRemove, UnlinksAndFreesTheItem)
{
    TQueue q;
    std::vector<TNamed*> items = Fill(q, GetParam().initial);
    // Removing never deletes: the item is free and ours to drop.
    items[GetParam().index]->Remove();
    // Remove hands the item back through no return value, so the raw pointer must be adopted here
    // or the item would leak.
    std::unique_ptr<TQueueItem> removed(items[GetParam().index]);
    EXPECT_TRUE(IsFree(*removed));
    EXPECT_EQ(Draw(q), GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(Positions, QueueRemove,
                         testing::Values(RemoveCase{"OnlyItem", "a", 0, "[]"},
                                         RemoveCase{"Front", "abc", 0, "[b c]"},
                                         RemoveCase{"Middle", "abc", 1, "[a c]"},
                                         RemoveCase{"Back", "abc", 2, "[a b]"}),
                         [](const auto& info) { return info.param.name; });

// Removing both ends in turn leaves b as first and last at once.
TEST(Queue, RemoveLastMakesPredecessorLastAndRemoveFirstMakesSuccessorFirst)
{
    TQueue q;
    std::vector<TNamed*> items = Fill(q, "abc");
    items[2]->Remove();
    std::unique_ptr<TQueueItem> c(items[2]);
    EXPECT_EQ(q.Last(), items[1]);
    items[0]->Remove();
    std::unique_ptr<TQueueItem> a(items[0]);
    EXPECT_EQ(q.First(), items[1]);
    EXPECT_EQ(Draw(q), "[b]");
}

TEST(Queue, DestroyingALinkedItemUnlinksItFirst)
{
    // Declared before the queue, so that it still exists when the queue destroys a and c and they
    // write to it.
    std::vector<std::string> log;
    TQueue q;
    std::vector<TNamed*> items = Fill(q, "abc", &log);
    // Take the middle item out of the queue's care and drop it while it is
    // still linked; its destructor must unlink it.
    std::unique_ptr<TQueueItem> b(items[1]);
    // Without the unlinking, a and c would still point at freed memory and the queue would delete
    // b a second time.
    b.reset();
    EXPECT_EQ(log, std::vector<std::string>{"b"});
    EXPECT_EQ(Draw(q), "[a c]");
}

TEST(Queue, DestructorDestroysEveryItemFrontToBack)
{
    std::vector<std::string> log;
    // Shares the log but never joins the queue, so its name must not appear there.
    TNamed outsider("z", &log);
    {
        TQueue q;
        Fill(q, "abc", &log);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

// Tries the queue that already holds the item and then another one; both must refuse it, as a
// second link would corrupt the first.
TEST(Queue, AppendOfALinkedItemIsRejectedAndChangesNothing)
{
    TQueue q1, q2;
    std::vector<TNamed*> in1 = Fill(q1, "ab");
    Fill(q2, "c");
    for (TQueue* target : {&q1, &q2}) {
        // A caller that wrongly believes it owns an item of q1.
        std::unique_ptr<TNamed> alias(in1[0]);
        ExpectAssertion([&] { target->Append(std::move(alias)); });
        EXPECT_EQ(alias.get(), in1[0]) << "the caller keeps what it passed";
        // Lets go without deleting. Otherwise alias would destroy an item that q1 still owns, and
        // the second round would use a dangling pointer.
        alias.release();
        EXPECT_EQ(Draw(q1), "[a b]");
        EXPECT_EQ(Draw(q2), "[c]");
        EXPECT_EQ(in1[0]->Owner(), &q1);
    }
}

TEST(Queue, InsertBeforeOfALinkedItemIsRejectedAndChangesNothing)
{
    TQueue q1, q2;
    std::vector<TNamed*> in1 = Fill(q1, "ab");
    std::vector<TNamed*> in2 = Fill(q2, "c");
    std::unique_ptr<TNamed> alias(in1[1]);
    ExpectAssertion([&] { in2[0]->InsertBefore(std::move(alias)); });
    // As above, b still belongs to q1 and must not be deleted here.
    alias.release();
    EXPECT_EQ(Draw(q1), "[a b]");
    EXPECT_EQ(Draw(q2), "[c]");
}

// Covers a free item asked to unlink itself or to take a neighbour, a pop from an empty queue and
// an append of null. Afterwards the item is still free and the queue still empty.
TEST(Queue, MisuseOfAFreeItemOrAnEmptyQueueIsRejected)
{
    TQueue q;
    TNamed free1("a");
    ExpectAssertion([&] { free1.Remove(); });
    ExpectAssertion([&] { free1.InsertBefore(std::make_unique<TNamed>("x")); });
    ExpectAssertion([&] { auto popped = q.Pop(); });
    ExpectAssertion([&] { q.Append(std::unique_ptr<TNamed>()); });
    EXPECT_TRUE(IsFree(free1));
    EXPECT_EQ(Draw(q), "[]");
}

} // namespace
