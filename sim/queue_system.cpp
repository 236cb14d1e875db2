#include "sim/queue_system.hpp"

#include <algorithm>
#include <functional>
#include <limits>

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
      FCapacity(CapacityOf(parameters))
{
    // With no grid the next grid time never comes, so the event loop's one
    // comparison covers both cases.
    FGridTime = grid != nullptr ? FWindowEnd / static_cast<double>(GridPoints)
                                : std::numeric_limits<double>::infinity();
}

bool TQueueSystem::Run(const std::atomic<bool>& stop)
{
    const double end = FWindowEnd;
    while (FTime <= end) {
        // Departures go first at equal times: a server freed at the instant a
        // client arrives takes that client without a wait.
        const bool departure = FBusy != 0 && FDepartures[0] <= FNextArrival;
        const double next = departure ? FDepartures[0] : FNextArrival;
        if (FGridTime < next) [[unlikely]]
            RecordGrid(next);
        if (departure)
            HandleDeparture();
        else
            HandleArrival();
        ++FEventCount;
        if ((FEventCount & 1023) == 0 && stop.load(std::memory_order_relaxed))
            return FTime > end;
    }
    return true;
}

inline void TQueueSystem::AccountBusyTime(double to) noexcept
{
    // Busy servers stayed so from FTime to `to`; count the part in the window.
    const double from = std::max(FTime, FWindowStart);
    const double until = std::min(to, FWindowEnd);
    if (until > from && FBusy != 0)
        FMeasures.BusyTime += static_cast<double>(FBusy) * (until - from);
}

void TQueueSystem::RecordGrid(double next) noexcept
{
    while (FGridTime < next) {
        FGrid->Waiting[FGridNext] = Waiting();
        FGrid->Busy[FGridNext] = Busy();
        ++FGridNext;
        FGridTime = FGridNext < GridPoints
                        ? FWindowEnd * static_cast<double>(FGridNext + 1) / static_cast<double>(GridPoints)
                        : std::numeric_limits<double>::infinity();
    }
}

void TQueueSystem::HandleArrival()
{
    AccountBusyTime(FNextArrival);
    FTime = FNextArrival;
    // Both draws come first, whatever happens to the client, so that the k-th
    // client's gap and service never depend on the state of the system.
    FNextArrival = FTime + FGap(FArrivals);
    const double service = FService(FServices);
    const std::size_t inSystem = FBusy + FLineSize;
    if (inSystem >= FCapacity) {
        if (FTime >= FWindowStart && FTime <= FWindowEnd)
            ++FMeasures.Lost;
        return;
    }
    if (FBusy < FServers) {
        if (FObserver != nullptr)
            FObserver->Arrived(FTime, Waiting());
        StartService(FTime, service);
    } else {
        Enqueue(FTime, service);
        if (FObserver != nullptr)
            FObserver->Arrived(FTime, Waiting());
    }
}

void TQueueSystem::HandleDeparture()
{
    const double time = FDepartures[0];
    AccountBusyTime(time);
    FTime = time;
    std::pop_heap(FDepartures.data(), FDepartures.data() + FBusy, std::greater<>());
    --FBusy;
    if (FObserver != nullptr)
        FObserver->Departed(FTime);
    if (FLineSize > 0) {
        const TWaitingClient c = FLine[FLineHead];
        FLineHead = (FLineHead + 1) & (FLine.size() - 1);
        --FLineSize;
        StartService(c.ArrivalTime, c.ServiceTime);
    }
}

inline void TQueueSystem::StartService(double arrivalTime, double serviceTime)
{
    if (FTime >= FWindowStart) {
        TRunMeasures& m = FMeasures;
        ++m.Served;
        const double wait = FTime - arrivalTime;
        m.TotalWait += wait;
        m.WindowWait += arrivalTime >= FWindowStart ? wait : FTime - FWindowStart;
        if (wait > m.MaxWait)
            m.MaxWait = wait;
        const auto waiting = static_cast<std::int64_t>(FLineSize);
        if (waiting > m.MaxQueue)
            m.MaxQueue = waiting;
        if (FObserver != nullptr)
            FObserver->ServiceStarted(FTime, wait, waiting);
    } else if (FObserver != nullptr) {
        FObserver->ServiceStarted(FTime, FTime - arrivalTime, Waiting());
    }
    if (FBusy == FDepartures.size())
        FDepartures.resize(FBusy == 0 ? 1 : 2 * FBusy);
    FDepartures[FBusy++] = FTime + serviceTime;
    std::push_heap(FDepartures.data(), FDepartures.data() + FBusy, std::greater<>());
}

void TQueueSystem::Enqueue(double arrivalTime, double serviceTime)
{
    if (FLineSize == FLine.size()) {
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
