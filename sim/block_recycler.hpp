#pragma once

#include <cstddef>

namespace mm1sim {

// Keeps freed blocks of one size for reuse, so a class whose objects come and
// go by the thousand (events, clients) skips the general heap in its steady
// state. Used from a class's own operator new and delete; single-threaded, like
// the model.
class TBlockRecycler {
public:
    explicit constexpr TBlockRecycler(std::size_t blockSize) noexcept : BlockSize(blockSize) {}
    // Kept blocks are heap memory; a copy would free them twice.
    TBlockRecycler(const TBlockRecycler&) = delete;
    TBlockRecycler& operator=(const TBlockRecycler&) = delete;
    ~TBlockRecycler() { ReleaseAll(); }

    // A block of `size` bytes: a kept one when the size is the recycled one,
    // otherwise from ::operator new, which may raise std::bad_alloc. O(1).
    void* Allocate(std::size_t size);
    // Take back a block from Allocate with the same `size`; kept for reuse when
    // it has the recycled size, else returned to the heap. O(1).
    void Deallocate(void* block, std::size_t size) noexcept;
    // Return every kept block to the heap. O(kept blocks).
    void ReleaseAll() noexcept;

private:
    struct TFreeBlock {
        TFreeBlock* Next;
    };

    std::size_t BlockSize;
    TFreeBlock* Free = nullptr;
};

} // namespace mm1sim
