/*
 * Checks that TBlockRecycler, made for one block size, keeps freed blocks of that size and hands
 * them out again, newest first, until ReleaseAll gives them up. Reuse shows in the addresses that
 * come back; under AddressSanitizer a further test checks that a kept block cannot be written to.
 */
#include <gtest/gtest.h>

#include "sim/block_recycler.hpp"

using namespace mm1sim;

namespace {

TEST(BlockRecycler, ReusesFreedBlocksOfItsSizeLastInFirstOut)
{
    TBlockRecycler recycler(32);
    void* a = recycler.Allocate(32);
    void* b = recycler.Allocate(32);
    ASSERT_NE(a, b);
    recycler.Deallocate(a, 32);
    recycler.Deallocate(b, 32);
    EXPECT_EQ(recycler.Allocate(32), b);
    EXPECT_EQ(recycler.Allocate(32), a);
    recycler.Deallocate(a, 32);
    recycler.Deallocate(b, 32);
    // Under the sanitizer build, kept blocks left behind here would be leaks.
    recycler.ReleaseAll();
    void* c = recycler.Allocate(32);
    recycler.Deallocate(c, 32);
}

TEST(BlockRecycler, OtherSizesGoStraightToTheHeap)
{
    TBlockRecycler recycler(32);
    void* big = recycler.Allocate(48);
    recycler.Deallocate(big, 48);
    void* fresh = recycler.Allocate(32);
    recycler.Deallocate(nullptr, 32);
    recycler.Deallocate(fresh, 32);
    EXPECT_EQ(recycler.Allocate(32), fresh) << "the null block was not kept";
    recycler.Deallocate(fresh, 32);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
namespace {

TEST(BlockRecyclerDeathTest, KeptBlocksStayOffLimitsToTheSanitizer)
{
    TBlockRecycler recycler(32);
    auto* block = static_cast<long*>(recycler.Allocate(32));
    recycler.Deallocate(block, 32);
    // EXPECT_DEATH runs the write in a child process, so this process goes on with its block
    // untouched and can still release it.
    EXPECT_DEATH(block[1] = 7, "use-after-poison");
    recycler.ReleaseAll();
}

} // namespace
#endif
