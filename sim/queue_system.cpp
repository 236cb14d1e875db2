#include "sim/queue_system.hpp"

#include <algorithm>
#include <limits>

#include "sim/four_ary_heap.hpp"

namespace mm1sim {

namespace {

std::size_t CapacityOf(const TModelParameters& p)
{
    return p.Capacity ? static_cast<std::size_t>(*p.Capacity) : std::numeric_limits<std::size_t>::max();
}

} // namespace

TQueueSystem::TQueueSystem(const TModelParameters& parameters, TRunEngine& arrivals, TRunEngine& services,
                           TModelObserver* observer, TStateGrid* grid)
    : FParameters(parameters), FArrivals(arrivals), FServices(services), FObserver(observer), FGrid(grid),
      FGap(parameters.Interarrival, parameters.MeanInterarrival),
      FService(parameters.Service, parameters.MeanService), FWindowStart(parameters.WarmUp),
      FWindowEnd(parameters.WarmUp + parameters.Horizon), FServers(static_cast<std::size_t>(parameters.Servers)),
      FCapacity(CapacityOf(parameters)), FArithmeticArrivals(FGap.Deterministic()),
      FTieSlack(FGap.Atomic() && FService.Atomic() ? AtomicTieSlack : 0),
      FDepartures(1, std::numeric_limits<double>::infinity())
{
    if (grid == nullptr)
        return;
    for (std::size_t j = 0; j < GridPoints; ++j)
        FGridTimes[j] = FWindowEnd * static_cast<double>(j + 1) / static_cast<double>(GridPoints);
    FGridTimes[GridPoints] = std::numeric_limits<double>::infinity();
}

bool TQueueSystem::Run(const std::atomic<bool>& stop)
{
    bool finished = false;
    if (FObserver != nullptr)
        finished = FGrid != nullptr ? RunEvents<true, true>(stop) : RunEvents<true, false>(stop);
    else
        finished = FGrid != nullptr ? RunEvents<false, true>(stop) : RunEvents<false, false>(stop);
    if (finished)
        CopyGrid();
    return finished;
}

template <bool Observed, bool Gridded>
bool TQueueSystem::RunEvents(const std::atomic<bool>& stop)
{
    const double end = FWindowEnd;
    // The warm-up apart, so that the window's loop need not ask where it is:
    // the line at the window's start is the one the last earlier event left.
    const double start = FWindowStart;
    while (std::min(FDepartures[0], FNextArrival) < start && FTime <= end)
        if (!Step<Observed, Gridded, false>(stop))
            return FTime > end;
    FMeasures.PeakQueue = static_cast<std::int64_t>(FLineSize);
    while (FTime <= end)
        if (!Step<Observed, Gridded, true>(stop))
            return FTime > end;
    return true;
}

template <bool Observed, bool Gridded, bool InWindow>
inline bool TQueueSystem::Step(const std::atomic<bool>& stop)
{
    // Departures go first at equal times: a server freed at the instant a
    // client arrives takes that client without a wait.
    const double departureTime = FDepartures[0];
    const bool departure = departureTime <= FNextArrivalTie;
    if constexpr (Gridded)
        RecordGrid(departure ? std::min(departureTime, FNextArrival) : FNextArrival);
    if (departure)
        HandleDeparture<Observed, InWindow>();
    else
        HandleArrival<Observed, InWindow>();
    ++FEventCount;
    return (FEventCount & 1023) != 0 || !stop.load(std::memory_order_relaxed);
}

inline void TQueueSystem::AccountBusyTime(double to) noexcept
{
    // Busy servers stayed so from FTime to `to`; count the part in the window.
    // Adding +0 where none of it is in the window, or no server was busy,
    // leaves the sum as it was, bit for bit.
    const double from = std::max(FTime, FWindowStart);
    const double until = std::min(to, FWindowEnd);
    FMeasures.BusyTime += static_cast<double>(FBusy) * std::max(until - from, 0.0);
}

inline void TQueueSystem::RecordGrid(double next) noexcept
{
    // Every event stores the state into the pending slot; a later event
    // overwrites it until the slot's time lies before the coming event.
    FGridWaiting[FGridNext] = Waiting();
    FGridBusy[FGridNext] = Busy();
    FGridNext += FGridTimes[FGridNext] < next ? 1 : 0;
    // A long quiet spell can pass several grid times at once.
    while (FGridTimes[FGridNext] < next) [[unlikely]] {
        FGridWaiting[FGridNext] = Waiting();
        FGridBusy[FGridNext] = Busy();
        ++FGridNext;
    }
}

void TQueueSystem::CopyGrid() const noexcept
{
    if (FGrid == nullptr)
        return;
    std::copy_n(FGridWaiting.begin(), GridPoints, FGrid->Waiting.begin());
    std::copy_n(FGridBusy.begin(), GridPoints, FGrid->Busy.begin());
}

template <bool Observed, bool InWindow>
inline void TQueueSystem::HandleArrival()
{
    AccountBusyTime(FNextArrival);
    FTime = FNextArrival;
    // Both draws come first, whatever happens to the client, so that the k-th
    // client's gap and service never depend on the state of the system.
    const double gap = FGap(FArrivals);
    ++FArrivalCount;
    FNextArrival = FArithmeticArrivals ? static_cast<double>(FArrivalCount) * gap : FTime + gap;
    FNextArrivalTie = FNextArrival + FNextArrival * FTieSlack;
    const double service = FService(FServices);
    const std::size_t inSystem = FBusy + FLineSize;
    if (inSystem >= FCapacity) [[unlikely]] {
        if (FTime >= FWindowStart && FTime <= FWindowEnd)
            ++FMeasures.Lost;
        return;
    }
    if (FBusy < FServers) {
        if constexpr (Observed)
            FObserver->Arrived(FTime, Waiting());
        StartService<Observed>(FTime, service);
    } else {
        Enqueue(FTime, service);
        // An arrival past the window, the one event handled beyond it, makes
        // no line inside it; the line at the window's start is taken apart.
        if (InWindow && FTime <= FWindowEnd)
            FMeasures.PeakQueue = std::max(static_cast<std::int64_t>(FLineSize), FMeasures.PeakQueue);
        if constexpr (Observed)
            FObserver->Arrived(FTime, Waiting());
    }
}

template <bool Observed, bool InWindow>
inline void TQueueSystem::HandleDeparture()
{
    // A departure that meets the next arrival happens at its time; else the
    // departure is the earlier of the two and keeps its own.
    const double time = std::min(FDepartures[0], FNextArrival);
    AccountBusyTime(time);
    FTime = time;
    if constexpr (Observed)
        FObserver->Departed(FTime);
    if (FLineSize == 0) {
        --FBusy;
        Reheap(FBusy, FDepartures[FBusy]);
        FDepartures[FBusy] = std::numeric_limits<double>::infinity();
        return;
    }
    // The freed server takes the head of the line: its departure takes the
    // place of the one just handled, in one pass down the heap.
    const TWaitingClient c = FLine[FLineHead];
    FLineHead = (FLineHead + 1) & (FLine.size() - 1);
    --FLineSize;
    MeasureServiceStart<Observed>(c.ArrivalTime, c.ServiceTime);
    Reheap(FBusy, FTime + c.ServiceTime);
}

template <bool Observed>
inline void TQueueSystem::MeasureServiceStart(double arrivalTime, double serviceTime)
{
    const double wait = FTime - arrivalTime;
    if (const double end = FTime + serviceTime; end >= FWindowStart && end <= FWindowEnd) {
        ++FMeasures.Departed;
        FMeasures.TotalTimeInSystem += wait + serviceTime;
    }
    if (FTime >= FWindowStart) [[likely]] {
        TRunMeasures& m = FMeasures;
        ++m.Served;
        m.TotalWait += wait;
        m.WindowWait += arrivalTime >= FWindowStart ? wait : FTime - FWindowStart;
        m.MaxWait = std::max(wait, m.MaxWait);
        m.MaxQueue = std::max(static_cast<std::int64_t>(FLineSize), m.MaxQueue);
    }
    if constexpr (Observed)
        FObserver->ServiceStarted(FTime, wait, Waiting());
}

template <bool Observed>
inline void TQueueSystem::StartService(double arrivalTime, double serviceTime)
{
    MeasureServiceStart<Observed>(arrivalTime, serviceTime);
    // A new departure lies after most of those pending, so it seldom climbs.
    Climb(FBusy, FTime + serviceTime);
    ++FBusy;
    if (FBusy == FDepartures.size()) [[unlikely]]
        FDepartures.resize(2 * FBusy);
    FDepartures[FBusy] = std::numeric_limits<double>::infinity();
}

inline void TQueueSystem::Reheap(std::size_t size, double value) noexcept
{
    HeapReplaceTop(FDepartures.data(), size, value);
}

inline void TQueueSystem::Climb(std::size_t hole, double value) noexcept
{
    HeapClimb(FDepartures.data(), hole, value);
}

void TQueueSystem::Enqueue(double arrivalTime, double serviceTime)
{
    if (FLineSize == FLine.size()) [[unlikely]] {
        // Double the ring, unwrapping it so that the line starts at 0.
        std::vector<TWaitingClient> grown(FLine.empty() ? 16 : FLine.size() * 2);
        for (std::size_t k = 0; k < FLineSize; ++k)
            grown[k] = FLine[(FLineHead + k) & (FLine.size() - 1)];
        FLine.swap(grown);
        FLineHead = 0;
    }
    FLine[(FLineHead + FLineSize) & (FLine.size() - 1)] = {arrivalTime, serviceTime};
    ++FLineSize;
}

} // namespace mm1sim
