#pragma once

#include <cstddef>
#include <cstdint>

namespace mm1sim {

// Told of each client's visits to the stations of a network run as they
// happen, for tracing the run client by client. Clients are numbered from 0
// in the order they enter (a closed network's in their order at time 0); a
// client is at one station at a time. A run without an observer pays one
// well-predicted branch per event.
class TVisitObserver {
public:
    virtual ~TVisitObserver() = default;
    // Client `client`, of class `clientClass` (0 without classes), came to
    // station `station` at `time`; if `lost`, it found the station full and
    // its visit is over.
    virtual void Arrived(std::int64_t client, std::size_t clientClass, std::size_t station, double time,
                         bool lost) = 0;
    // Its service began there at `time` (under processor sharing, as it
    // arrived), or resumed after an interruption.
    virtual void Started(std::int64_t client, std::size_t station, double time) = 0;
    // A client of a higher class took its server at `time`, under
    // preemptive-resume; it is back in line and starts again later.
    virtual void Interrupted(std::int64_t client, std::size_t station, double time) = 0;
    // Its service there ended at `time`, before any other client takes its
    // server.
    virtual void Ended(std::int64_t client, std::size_t station, double time) = 0;
    // It left the line at `time` without service, its patience spent.
    virtual void Abandoned(std::int64_t client, std::size_t station, double time) = 0;
};

} // namespace mm1sim
