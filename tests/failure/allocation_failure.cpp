/*
 * Replaces the global allocation operators so that tests can count live blocks and make a chosen
 * request fail. Every form of new goes through Allocate, which first asks ShouldFail, and every
 * form of delete goes through Release. The TAllocationFailure object holds no state of its own: it
 * sets the process-wide atomics below, so a second one alive at the same time would restart the
 * first one's count.
 */
#include "failure/allocation_failure.hpp"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// These definitions take the place of the C++ library's, and of a sanitizer's
// interceptors, for the whole executable. They use malloc and free, which
// AddressSanitizer still watches for leaks and misuse.

namespace {

// Constant initialization matters here: operator new can run during the start-up of other source
// files, before any dynamic initializer of this one.
constinit std::atomic<std::int64_t> Live{0};
constinit std::atomic<std::int64_t> RequestCount{0};
constinit std::atomic<std::int64_t> FailAt{0};
constinit std::atomic<bool> Armed{false};
constinit std::atomic<mm1sim::TFailMode> Mode{mm1sim::TFailMode::OnlyNth};

// Requests made while disarmed are not counted. With FailAt at 3, OnlyNth refuses request 3 and
// grants request 4, while FromNth refuses both.
bool ShouldFail() noexcept
{
    if (!Armed.load(std::memory_order_relaxed))
        return false;
    const std::int64_t n = RequestCount.fetch_add(1, std::memory_order_relaxed) + 1;
    const std::int64_t at = FailAt.load(std::memory_order_relaxed);
    return Mode.load(std::memory_order_relaxed) == mm1sim::TFailMode::OnlyNth ? n == at : n >= at;
}

// Null when out of memory, real or injected.
void* Allocate(std::size_t size, std::size_t alignment) noexcept
{
    if (ShouldFail())
        return nullptr;
    // malloc(0) may return null, which the callers would take for out of memory; operator new owes
    // a non-null pointer even for zero bytes.
    if (size == 0)
        size = 1;
    // malloc already satisfies alignments up to max_align_t. Larger ones are powers of two and
    // multiples of the pointer size, as posix_memalign demands.
    void* block = nullptr;
    if (alignment <= alignof(std::max_align_t))
        block = std::malloc(size);
    else if (posix_memalign(&block, alignment, size) != 0)
        block = nullptr;
    // Only granted blocks count, so a refused request leaves the live count unchanged.
    if (block != nullptr)
        Live.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment)
{
    if (void* block = Allocate(size, alignment))
        return block;
    throw std::bad_alloc();
}

// Deleting null is legal and was never counted, so it must not lower the count. free takes blocks
// from both malloc and posix_memalign, so one path serves all forms.
void Release(void* block) noexcept
{
    if (block == nullptr)
        return;
    Live.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

// Zero is below every real alignment, so it selects malloc.
constexpr std::size_t Plain = 0;

} // namespace

namespace mm1sim {

std::int64_t LiveAllocations() noexcept { return Live.load(std::memory_order_relaxed); }

TAllocationFailure::TAllocationFailure(std::int64_t n, TFailMode mode) noexcept
{
    // Arming comes last, so that no request is judged by the previous failure's count, target or
    // mode.
    RequestCount.store(0, std::memory_order_relaxed);
    FailAt.store(n, std::memory_order_relaxed);
    Mode.store(mode, std::memory_order_relaxed);
    Armed.store(true, std::memory_order_relaxed);
}

TAllocationFailure::~TAllocationFailure() { Armed.store(false, std::memory_order_relaxed); }

std::int64_t TAllocationFailure::Requests() const noexcept { return ::RequestCount.load(std::memory_order_relaxed); }

} // namespace mm1sim

void* operator new(std::size_t size) { return AllocateOrThrow(size, Plain); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, Plain); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, Plain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, Plain); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<std::size_t>(a));
}

// The size and alignment arguments can be ignored because free needs only the pointer.
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
