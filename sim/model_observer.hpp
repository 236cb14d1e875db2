#pragma once

#include <cstdint>

namespace mm1sim {

// Told of each change of a model's state as it happens, for tracing a run. A
// model without an observer pays one well-predicted branch per change.
class TModelObserver {
public:
    virtual ~TModelObserver() = default;
    // A client arrived at `time`; `waiting` clients are in line afterwards
    // (one more than before if the server was busy).
    virtual void Arrived(double time, std::int64_t waiting) = 0;
    // A service began at `time` for a client that waited `wait`; `waiting`
    // clients are left in line.
    virtual void ServiceStarted(double time, double wait, std::int64_t waiting) = 0;
    // A service ended at `time`, before the next one (if any) began.
    virtual void Departed(double time) = 0;
};

} // namespace mm1sim
