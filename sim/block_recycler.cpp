#include "sim/block_recycler.hpp"

#include <new>

void* TBlockRecycler::Allocate(std::size_t size)
{
    if (size == BlockSize && Free != nullptr) {
        TFreeBlock* block = Free;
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
}

void TBlockRecycler::ReleaseAll() noexcept
{
    while (Free != nullptr) {
        TFreeBlock* block = Free;
        Free = block->Next;
        ::operator delete(block, BlockSize);
    }
}
