#pragma once

#include <new>

#include <oneapi/tbb/global_control.h>

namespace mm1sim {

// Owns the program's use of oneTBB's worker threads: its end waits for them to
// finish, so that none is still running, holding memory, when the program
// exits. Make one before the parallel work it covers, and only for parallel
// work: attaching to oneTBB starts its allocator, which costs more than a
// hundred serial runs.
class TWorkerThreads {
public:
    TWorkerThreads() = default;
    TWorkerThreads(const TWorkerThreads&) = delete;
    TWorkerThreads& operator=(const TWorkerThreads&) = delete;
    // Join the workers; does nothing more if oneTBB is still in use
    // elsewhere, which at the end of main it is not.
    ~TWorkerThreads() { static_cast<void>(tbb::finalize(Handle, std::nothrow)); }

private:
    tbb::task_scheduler_handle Handle{tbb::attach{}};
};

} // namespace mm1sim
