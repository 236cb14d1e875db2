#include "sim/block_recycler.hpp"

#include <new>

#include <sanitizer/asan_interface.h>

namespace mm1sim {

// A kept block is freed memory as far as its object is concerned: under
// AddressSanitizer it is poisoned while kept, so a use after delete or a
// second delete of an event or a client is still reported. Without the
// sanitizer these do nothing.

void* TBlockRecycler::Allocate(std::size_t size)
{
    if (size == BlockSize && Free != nullptr) {
        TFreeBlock* block = Free;
        ASAN_UNPOISON_MEMORY_REGION(block, BlockSize);
        Free = block->Next;
        return block;
    }
    return ::operator new(size);
}

void TBlockRecycler::Deallocate(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return;
    if (size != BlockSize || size < sizeof(TFreeBlock)) {
        ::operator delete(block, size);
        return;
    }
    Free = ::new (block) TFreeBlock{Free};
    ASAN_POISON_MEMORY_REGION(block, BlockSize);
}

void TBlockRecycler::ReleaseAll() noexcept
{
    while (Free != nullptr) {
        TFreeBlock* block = Free;
        ASAN_UNPOISON_MEMORY_REGION(block, BlockSize);
        Free = block->Next;
        ::operator delete(block, BlockSize);
    }
}

} // namespace mm1sim
