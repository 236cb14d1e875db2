#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/law_sampler.hpp"
#include "sim/model_observer.hpp"
#include "sim/model_parameters.hpp"
#include "sim/run_stream.hpp"

namespace mm1sim {

// What one run measured over its window [WarmUp, WarmUp + Horizon].
struct TRunMeasures {
    // Clients who began service in the window (the service starts of the one
    // event handled past its end included, as that event is handled in full).
    std::int64_t Served = 0;
    // Their waits in line, summed: each from its arrival to its service start.
    double TotalWait = 0;
    // The part of those waits that lies inside the window; with no warm-up, the
    // same sum as TotalWait.
    double WindowWait = 0;
    double MaxWait = 0;
    // The most clients left waiting when one of those services began.
    std::int64_t MaxQueue = 0;
    // Server time spent busy inside the window, summed over the servers.
    double BusyTime = 0;
    // Arrivals inside the window that found the system full.
    std::int64_t Lost = 0;
    // The most clients waiting in line at any instant of the window: at
    // least MaxQueue + 1 where MaxQueue is above 0, as the client who leaves
    // the line at a service start waited until then.
    std::int64_t PeakQueue = 0;
    // Clients whose service ends inside the window, whenever it began, and
    // their times in system (wait + service), summed: counted as the service
    // begins, when its end is known.
    std::int64_t Departed = 0;
    double TotalTimeInSystem = 0;
    // Measured on the network's engine alone (0 on the single station's):
    // arrivals inside the window that were not lost; clients who abandoned
    // the line inside the window and their waits until then, summed; and,
    // under a service level, the clients counted in Served or Abandoned and
    // those of them whose service began after a wait of at most TAU.
    std::int64_t Joined = 0;
    std::int64_t Abandoned = 0;
    double TotalAbandonedWait = 0;
    std::int64_t Reached = 0;
    std::int64_t ServedWithin = 0;
    // Server time on duty inside the window, summed over the servers, where
    // they follow a schedule (0 otherwise, the servers times the window
    // being that time): a server kept busy past its duty counts until it
    // frees.
    double StaffTime = 0;

    bool operator==(const TRunMeasures&) const = default;
};

// How far past an arrival, relative to its time, a departure still meets it
// where both laws are atomic: an arrival at k·A and a departure at start + S
// that are equal in exact arithmetic differ by the rounding of a product and
// of an addition or two, a few units in the last place, and 2^-50 of the time
// is four of them at least.
inline constexpr double AtomicTieSlack = 0x1p-50;

// How many times a run's state is looked at, evenly over the whole run.
inline constexpr std::size_t GridPoints = 200;

// A run's state at the grid times t_j = (j + 1) * (WarmUp + Horizon) /
// GridPoints, j = 0 .. GridPoints - 1, warm-up included: what the transient
// picture and the suggested warm-up average across runs.
struct TStateGrid {
    // Clients waiting in line at t_j.
    std::array<std::int64_t, GridPoints> Waiting{};
    // Servers busy at t_j.
    std::array<std::int64_t, GridPoints> Busy{};
};

// One simulation run of the model family: Servers identical servers sharing a
// first-come-first-served line of at most Capacity clients in the system, gaps
// between arrivals and service times drawn from their laws, over model time 0
// to WarmUp + Horizon.
//
// The gaps come from one stream and the service times from another, and a
// client's service time is drawn when it arrives: the k-th client has the same
// gap and service requirement whatever the servers, the capacity or the other
// law, which is what makes comparisons on common random numbers fair. The
// first client arrives at time 0. At equal times a departure is handled before
// an arrival.
//
// Equal is meant in exact arithmetic. Deterministic gaps put client k at k·A,
// not at a running sum that drifts from it; and where both laws take a few
// values only (deterministic or empirical), a departure within the rounding of
// a few additions of the next arrival counts as meeting it, and is handled at
// the arrival's time. With any continuous law such near-meetings have
// probability 0 and times compare as they are.
//
// The pending events are the next arrival and one departure per busy server,
// kept in a 4-ary heap, so an event costs O(log busy servers), and the line
// is a ring of (arrival time, service time) pairs that grows by doubling.
//
// Which event comes next is a coin toss to the processor, so the loop keeps
// its other choices free of branches: the heap's top is +infinity while every
// server is idle, busy time is added clipped rather than tested, and the grid
// takes the state at every event, moving on only once its time has passed.
class TQueueSystem {
public:
    // A run of `parameters` drawing gaps from `arrivals` and service times from
    // `services`, telling `observer` (if given) of each change and filling
    // `grid` (if given) as the clock passes its times. The engines, the
    // observer and the grid stay the caller's and must outlive the run. O(1).
    TQueueSystem(const TModelParameters& parameters, TRunEngine& arrivals, TRunEngine& services,
                 TModelObserver* observer = nullptr, TStateGrid* grid = nullptr);

    // Handle events until the clock has passed WarmUp + Horizon; the first
    // event beyond is handled in full. Looks at `stop` every 1024 events and
    // returns false, the run unfinished, once it reads true; else true.
    // Raises std::bad_alloc when the line outgrows memory. O(events).
    bool Run(const std::atomic<bool>& stop);

    // Model clock: the time of the event handled last.
    double Time() const noexcept { return FTime; }
    // Events handled so far.
    std::int64_t EventCount() const noexcept { return FEventCount; }
    // Clients waiting in line now.
    std::int64_t Waiting() const noexcept { return static_cast<std::int64_t>(FLineSize); }
    // Servers busy now.
    std::int64_t Busy() const noexcept { return static_cast<std::int64_t>(FBusy); }
    const TRunMeasures& Measures() const noexcept { return FMeasures; }

private:
    struct TWaitingClient {
        double ArrivalTime;
        double ServiceTime;
    };

    template <bool Observed, bool Gridded>
    bool RunEvents(const std::atomic<bool>& stop);
    // Handle the next event; false once `stop` reads true at a look. The
    // warm-up's events and the window's are handled by copies of their own
    // (InWindow), so that each loop inlines its handlers.
    template <bool Observed, bool Gridded, bool InWindow>
    bool Step(const std::atomic<bool>& stop);
    template <bool Observed, bool InWindow>
    void HandleArrival();
    template <bool Observed, bool InWindow>
    void HandleDeparture();
    template <bool Observed>
    void StartService(double arrivalTime, double serviceTime);
    // The measures of a service start now for a client that arrived at
    // `arrivalTime`, and the observer's news of it.
    template <bool Observed>
    void MeasureServiceStart(double arrivalTime, double serviceTime);
    // Put `value` in place of the heap's top, among its first `size` slots.
    // O(log size).
    void Reheap(std::size_t size, double value) noexcept;
    // Put `value` in the heap's slot `hole`, free, moving it up past the
    // later times above it. O(log hole).
    void Climb(std::size_t hole, double value) noexcept;
    void Enqueue(double arrivalTime, double serviceTime);
    // Busy time up to `to`, clipped to the window.
    void AccountBusyTime(double to) noexcept;
    // Record the state at every grid time before `next`, the time of the
    // coming event: it holds from the last event until then.
    void RecordGrid(double next) noexcept;
    // Hand the grid's slots to the caller's grid, if one was given.
    void CopyGrid() const noexcept;

    TModelParameters FParameters;
    TRunEngine& FArrivals;
    TRunEngine& FServices;
    TModelObserver* FObserver;
    TStateGrid* FGrid;
    // The grid's times and the states recorded at them, each with one slot
    // more than the grid: the time there is +infinity, and the states stored
    // there are never read. Left untouched without a grid.
    std::array<double, GridPoints + 1> FGridTimes{};
    std::array<std::int64_t, GridPoints + 1> FGridWaiting{};
    std::array<std::int64_t, GridPoints + 1> FGridBusy{};
    std::size_t FGridNext = 0;
    TLawSampler FGap;
    TLawSampler FService;
    double FWindowStart;
    double FWindowEnd;
    // Servers and capacity as sizes, for the hot comparisons.
    std::size_t FServers;
    std::size_t FCapacity;

    // Deterministic gaps: arrivals at multiples of the gap.
    bool FArithmeticArrivals;
    // How far past the next arrival, relative to its time, a departure still
    // meets it: a few roundings where both laws are atomic, else 0.
    double FTieSlack;

    double FTime = 0;
    double FNextArrival = 0;
    // FNextArrival widened by FTieSlack; the same double where it is 0.
    double FNextArrivalTie = 0;
    // Clients arrived so far, the coming one excluded.
    std::int64_t FArrivalCount = 0;
    // Departure times of the busy servers, a 4-ary min-heap (the children
    // of slot i are 4i + 1 to 4i + 4) in the first FBusy slots, and
    // +infinity in slot FBusy; the slots grow by doubling and are reused, so
    // that a busy server costs no allocation once the run has seen as many.
    std::vector<double> FDepartures;
    std::size_t FBusy = 0;
    // The line: FLine[(FLineHead + k) & (FLine.size() - 1)] is the k-th
    // waiting client; the size is 0 or a power of two.
    std::vector<TWaitingClient> FLine;
    std::size_t FLineHead = 0;
    std::size_t FLineSize = 0;
    std::int64_t FEventCount = 0;
    TRunMeasures FMeasures;
};

} // namespace mm1sim
