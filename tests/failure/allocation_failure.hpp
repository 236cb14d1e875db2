#pragma once

#include <cstdint>

namespace mm1sim {

// This test executable replaces the global operator new and delete (every
// form) with counting versions that can be told to fail.

enum class TFailMode {
    OnlyNth, // only the chosen allocation fails
    FromNth, // the chosen allocation and every later one fail
};

// Allocations made through operator new and not yet deleted, process-wide. O(1).
std::int64_t LiveAllocations() noexcept;

// While it lives, allocation `n` (counted from 1 at construction) fails as
// out of memory: std::bad_alloc, or null from the nothrow forms. One at a
// time; single-threaded.
class TAllocationFailure {
public:
    // Start counting allocations and arm the failure. O(1).
    TAllocationFailure(std::int64_t n, TFailMode mode) noexcept;
    // A copy would disarm the failure twice.
    TAllocationFailure(const TAllocationFailure&) = delete;
    TAllocationFailure& operator=(const TAllocationFailure&) = delete;
    // Disarm: allocations succeed again. O(1).
    ~TAllocationFailure();

    // Allocations asked for since construction, failed ones included. O(1).
    std::int64_t Requests() const noexcept;
};

} // namespace mm1sim
