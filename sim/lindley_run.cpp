#include "sim/lindley_run.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

#include "sim/four_ary_heap.hpp"
#include "sim/law_sampler.hpp"

namespace mm1sim {

namespace {

// Clients drawn at a time: enough that the look for more is rare, few enough
// that their times stay in the first-level cache.
constexpr std::size_t Block = 256;

constexpr double Never = std::numeric_limits<double>::infinity();
// A comparison's outcome as a factor, by an index the compiler cannot turn
// back into a branch.
constexpr double Unit[2] = {0.0, 1.0};

// `yes` where `pick` is 1, `no` where it is 0, by masks: the compiler keeps
// a choice between doubles by a condition as a branch where it can.
inline double Select(std::uint64_t pick, double yes, double no) noexcept
{
    const std::uint64_t mask = 0 - pick;
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(yes) & mask) |
                                 (std::bit_cast<std::uint64_t>(no) & ~mask));
}

// Add to `m` the measures of a service start at `start` of a client who
// arrived at `arrival`, as TQueueSystem takes them over the window
// [windowStart, windowEnd].
inline void MeasureStart(TRunMeasures& m, double windowStart, double windowEnd, double arrival, double start,
                         double service) noexcept
{
    const double wait = start - arrival;
    if (const double end = start + service; end >= windowStart && end <= windowEnd) {
        ++m.Departed;
        m.TotalTimeInSystem += wait + service;
    }
    if (start >= windowStart) [[likely]] {
        ++m.Served;
        m.TotalWait += wait;
        m.WindowWait += arrival >= windowStart ? wait : start - windowStart;
        m.MaxWait = std::max(wait, m.MaxWait);
    }
}

// The grid as TQueueSystem keeps it: its times, with +infinity after the
// last, and the state before each event stored into the pending slot, which
// moves on once its time lies before the event's.
class TGridSlots {
public:
    // The times of a run whose window ends at `end`. O(GridPoints).
    void Start(double end) noexcept
    {
        for (std::size_t j = 0; j < GridPoints; ++j)
            FTimes[j] = end * static_cast<double>(j + 1) / static_cast<double>(GridPoints);
        FTimes[GridPoints] = Never;
    }

    // The state before an event at `time`. O(1) but for the grid times a
    // quiet spell passes.
    void Record(double time, std::int64_t waiting, std::int64_t busy) noexcept
    {
        FWaiting[FNext] = waiting;
        FBusy[FNext] = busy;
        FNext += FTimes[FNext] < time ? 1 : 0;
        // A long quiet spell can pass several grid times at once.
        while (FTimes[FNext] < time) [[unlikely]] {
            FWaiting[FNext] = waiting;
            FBusy[FNext] = busy;
            ++FNext;
        }
    }

    void CopyTo(TStateGrid& grid) const noexcept
    {
        std::copy_n(FWaiting.begin(), GridPoints, grid.Waiting.begin());
        std::copy_n(FBusy.begin(), GridPoints, grid.Busy.begin());
    }

private:
    std::array<double, GridPoints + 1> FTimes{};
    std::array<std::int64_t, GridPoints + 1> FWaiting{};
    std::array<std::int64_t, GridPoints + 1> FBusy{};
    std::size_t FNext = 0;
};

// The clients in arrival order, drawn as TQueueSystem's arrivals draw them
// (the first at time 0), up to the first to arrive past the window's end: no
// run handles an arrival after that one. Each client's service starts at
// max(arrival, the previous departure), Lindley's recursion in absolute
// times, as first come first served at one server gives it; the measures of
// every service start that the engine handles by the window's end are taken
// here, in the engine's order, which is the clients'.
class TClients {
public:
    TClients(const TModelParameters& p, TRunEngine& arrivals, TRunEngine& services)
        : FArrivalEngine(arrivals), FServiceEngine(services), FGap(p.Interarrival, p.MeanInterarrival),
          FService(p.Service, p.MeanService), FStart(p.WarmUp), FEnd(p.WarmUp + p.Horizon),
          FArithmetic(FGap.Deterministic())
    {
        Arrival.reserve(2 * Block + 1);
        Service.reserve(2 * Block + 1);
        Departure.reserve(2 * Block + 1);
        HeadDeparture.reserve(2 * Block + 1);
    }

    // Whether the client past the end has been drawn; the one after it is a
    // stand-in arriving and leaving at +infinity.
    bool Complete() const noexcept { return FPastEnd; }

    // Make every buffer `size` clients long. O(size).
    void Resize(std::size_t size)
    {
        Arrival.resize(size);
        Service.resize(size);
        Departure.resize(size);
        HeadDeparture.resize(size);
    }

    // Drop the first `gone` clients, shifting the others' places down. O(size).
    void Drop(std::size_t gone)
    {
        const auto cut = static_cast<std::ptrdiff_t>(gone);
        Arrival.erase(Arrival.begin(), Arrival.begin() + cut);
        Service.erase(Service.begin(), Service.begin() + cut);
        Departure.erase(Departure.begin(), Departure.begin() + cut);
        HeadDeparture.erase(HeadDeparture.begin(), HeadDeparture.begin() + cut);
    }

    // Draw up to Block more clients. O(Block).
    void Draw()
    {
        // In locals, which the stores to the buffers cannot alias.
        const std::size_t first = Arrival.size();
        Resize(first + Block + 1);
        double* const arrivals = Arrival.data();
        double* const services = Service.data();
        double* const departures = Departure.data();
        double* const heads = HeadDeparture.data();
        TRunMeasures m = FMeasures;
        double next = FNext;
        double last = FLastDeparture;
        std::int64_t count = FCount;
        bool pastEnd = FPastEnd;
        std::size_t k = first;
        for (; k < first + Block && !pastEnd; ++k) {
            const double arrival = next;
            pastEnd = arrival > FEnd;
            // The engine's order at an arrival: the gap, then the service,
            // each from its own stream.
            const double gap = FGap(FArrivalEngine);
            ++count;
            next = FArithmetic ? static_cast<double>(count) * gap : arrival + gap;
            const double service = FService(FServiceEngine);
            const double start = std::max(arrival, last);
            // Whether the client arrived while the one before was still in
            // service (at equal times the departure goes first).
            const std::uint64_t waits = last > arrival ? 1 : 0;
            last = start + service;
            arrivals[k] = arrival;
            services[k] = service;
            departures[k] = last;
            heads[k] = Select(waits, last, Never);
            if (start <= FEnd) [[likely]]
                MeasureStart(m, arrival, start, service);
        }
        if (pastEnd) {
            arrivals[k] = services[k] = departures[k] = heads[k] = Never;
            ++k;
        }
        Resize(k);
        FMeasures = m;
        FNext = next;
        FLastDeparture = last;
        FCount = count;
        FPastEnd = pastEnd;
    }

    // Add to `m` the measures of a service start at `start` of a client who
    // arrived at `arrival`.
    void MeasureStart(TRunMeasures& m, double arrival, double start, double service) const
    {
        mm1sim::MeasureStart(m, FStart, FEnd, arrival, start, service);
    }

    // The measures of the service starts taken so far.
    TRunMeasures& Measures() noexcept { return FMeasures; }

    std::vector<double> Arrival;
    std::vector<double> Service;
    std::vector<double> Departure;
    // The server's next departure once the one before has left: this
    // client's where it was waiting then, else +infinity, the server idle.
    std::vector<double> HeadDeparture;

private:
    TRunEngine& FArrivalEngine;
    TRunEngine& FServiceEngine;
    TLawSampler FGap;
    TLawSampler FService;
    double FStart;
    double FEnd;
    bool FArithmetic;
    TRunMeasures FMeasures;
    double FNext = 0;
    std::int64_t FCount = 0;
    double FLastDeparture = 0;
    bool FPastEnd = false;
};

// The clients of a station with C servers, drawn as TClients draws them, and
// their service starts by the Kiefer–Wolfowitz recursion on the servers'
// free times, the one-server recursion's extension: first come first
// served, each client takes the server that frees first, at max(arrival,
// its free time), and its departure becomes that server's free time. The
// free times are a 4-ary min-heap whose top is replaced at each client, so
// the tops it gives up come in time order, and they are the departures in
// time order: all later ones are pushed after, and none is earlier. The
// measures of every service start that the engine handles by the window's
// end are taken here, in client order, which first come first served makes
// the order of service starts.
class TPooledClients {
public:
    TPooledClients(const TModelParameters& p, TRunEngine& arrivals, TRunEngine& services)
        : FArrivalEngine(arrivals), FServiceEngine(services), FGap(p.Interarrival, p.MeanInterarrival),
          FService(p.Service, p.MeanService), FStart(p.WarmUp), FEnd(p.WarmUp + p.Horizon),
          FServers(static_cast<std::size_t>(p.Servers)), FArithmetic(FGap.Deterministic())
    {
        Arrival.reserve(2 * Block + 1);
        Service.reserve(2 * Block + 1);
        Departure.reserve(2 * Block + 1);
    }

    // Whether the client past the end has been drawn, followed by a
    // stand-in arriving at +infinity, and every departure with it, followed
    // by +infinity.
    bool Complete() const noexcept { return FPastEnd; }

    // Whether some client's service vanished against its arrival time: it
    // arrived at a free server and its departure equals its arrival. The
    // engine handles that departure after the arrival, but the departures'
    // time order puts it first: the merge cannot tell them apart.
    bool Vanishing() const noexcept { return FVanishing; }

    // Drop the first `gone` clients and departures, shifting the others'
    // places down. O(size).
    void Drop(std::size_t gone)
    {
        const auto cut = static_cast<std::ptrdiff_t>(gone);
        Arrival.erase(Arrival.begin(), Arrival.begin() + cut);
        Service.erase(Service.begin(), Service.begin() + cut);
        Departure.erase(Departure.begin(), Departure.begin() + cut);
    }

    // Draw up to Block more clients. O(Block log C), and O(C log C) once
    // complete.
    void Draw()
    {
        const std::size_t first = Arrival.size();
        const std::size_t firstDeparture = Departure.size();
        Arrival.resize(first + Block + 1);
        Service.resize(first + Block + 1);
        Departure.resize(firstDeparture + Block);
        // In locals, which the stores to the buffers cannot alias.
        double* const arrivals = Arrival.data();
        double* const services = Service.data();
        double* const departures = Departure.data();
        double* heap = FFree.data();
        std::size_t filled = FFilled;
        std::size_t depth = FDepth;
        const std::size_t servers = FServers;
        TRunMeasures m = FMeasures;
        double next = FNext;
        std::int64_t count = FCount;
        bool pastEnd = FPastEnd;
        bool vanishing = FVanishing;
        std::size_t k = first;
        std::size_t left = firstDeparture;
        for (; k < first + Block && !pastEnd; ++k) {
            const double arrival = next;
            pastEnd = arrival > FEnd;
            // The engine's order at an arrival: the gap, then the service,
            // each from its own stream.
            const double gap = FGap(FArrivalEngine);
            ++count;
            next = FArithmetic ? static_cast<double>(count) * gap : arrival + gap;
            const double service = FService(FServiceEngine);
            double start = arrival;
            if (filled < servers) [[unlikely]] {
                // A server that has had no client yet takes this one as it
                // arrives; the heap grows by a level where it is full.
                if (filled == FFree.size()) {
                    depth = filled == 0 ? 0 : depth + 1;
                    FFree.resize(4 * filled + 1, Never);
                    heap = FFree.data();
                }
                HeapClimbFull(heap, filled, arrival + service);
                ++filled;
            } else {
                const double freed = heap[0];
                start = std::max(arrival, freed);
                HeapReplaceTopFull(heap, depth, start + service);
                departures[left++] = freed;
            }
            vanishing |= start + service == arrival;
            arrivals[k] = arrival;
            services[k] = service;
            if (start <= FEnd) [[likely]]
                mm1sim::MeasureStart(m, FStart, FEnd, arrival, start, service);
        }
        Departure.resize(left);
        if (pastEnd) {
            arrivals[k] = services[k] = Never;
            ++k;
            // The departures still pending, in time order, after those the
            // clients' arrivals gave up.
            std::sort(FFree.begin(), FFree.begin() + static_cast<std::ptrdiff_t>(filled));
            Departure.insert(Departure.end(), FFree.begin(), FFree.begin() + static_cast<std::ptrdiff_t>(filled));
            Departure.push_back(Never);
        }
        Arrival.resize(k);
        Service.resize(k);
        FMeasures = m;
        FNext = next;
        FCount = count;
        FPastEnd = pastEnd;
        FVanishing = vanishing;
        FFilled = filled;
        FDepth = depth;
    }

    // The measures of the service starts taken so far.
    TRunMeasures& Measures() noexcept { return FMeasures; }

    // Add to `m` the measures of a service start at `start` of a client who
    // arrived at `arrival`.
    void MeasureStart(TRunMeasures& m, double arrival, double start, double service) const
    {
        mm1sim::MeasureStart(m, FStart, FEnd, arrival, start, service);
    }

    std::vector<double> Arrival;
    std::vector<double> Service;
    // The departures in time order, as many as the servers' free times have
    // given up.
    std::vector<double> Departure;

private:
    TRunEngine& FArrivalEngine;
    TRunEngine& FServiceEngine;
    TLawSampler FGap;
    TLawSampler FService;
    double FStart;
    double FEnd;
    std::size_t FServers;
    bool FArithmetic;
    // The free times of the FFilled servers that have had a client, a full
    // 4-ary min-heap of FDepth levels below its top, +infinity in the slots
    // past them; the other servers are free from the start.
    std::vector<double> FFree;
    std::size_t FFilled = 0;
    std::size_t FDepth = 0;
    TRunMeasures FMeasures;
    double FNext = 0;
    std::int64_t FCount = 0;
    bool FPastEnd = false;
    bool FVanishing = false;
};

} // namespace

bool LindleyReproduces(const TModelParameters& p) noexcept
{
    // Where both laws are atomic, a departure that meets an arrival within
    // the tie slack is moved to the arrival's time, and the next service
    // start with it; the recursion has no such meetings.
    const auto atomic = [](const TLaw& law) {
        return law.Kind == TLawKind::Deterministic || law.Kind == TLawKind::Empirical;
    };
    return !p.Capacity && !p.NeedsNetworkEngine() && !(atomic(p.Interarrival) && atomic(p.Service));
}

namespace {

// RunLindley, filling `grid` where Gridded.
template <bool Gridded>
bool RunRecursion(const TModelParameters& p, TRunEngine& arrivals, TRunEngine& services,
                  const std::atomic<bool>& stop, TRunMeasures& measures, std::int64_t& events, TStateGrid* grid)
{
    const double start = p.WarmUp;
    const double end = p.WarmUp + p.Horizon;
    TClients clients(p, arrivals, services);
    clients.Draw();

    TGridSlots slots;
    if constexpr (Gridded)
        slots.Start(end);

    // The events in the engine's order, a merge of the arrivals and the
    // departures (a departure first at equal times), for what depends on
    // it: the busy time, added event by event, and the line. Clients before
    // `served` have left; the one at `served`, if before `arrived`, is in
    // service until `departure` (+infinity while the server is idle), and
    // those after it wait. The choice between the two kinds of event feeds
    // selects, and the times either choice needs next are loaded ahead, so
    // that no branch waits on a comparison of random times.
    std::size_t arrived = 0;
    std::size_t served = 0;
    double arrival = clients.Arrival[0];
    double departure = Never;
    double now = 0;
    double busyTime = 0;
    std::int64_t maxQueue = 0;
    std::int64_t peakQueue = 0;
    // The line the warm-up leaves, where the engine's window starts.
    std::int64_t lineAtStart = 0;
    // Whether the last event was a departure.
    std::uint64_t lastLeaves = 0;
    // Whether every event from the next on lies in the window or past it.
    bool inWindow = false;
    std::int64_t count = 0;
    for (bool stopped = false; !stopped;) {
        // The events up to the last client drawn, in a loop without calls,
        // so that its times stay in registers: each event needs the next
        // client's arrival.
        const std::size_t drawn = clients.Complete() ? std::numeric_limits<std::size_t>::max()
                                                     : clients.Arrival.size() - 1;
        const double* const arrivals = clients.Arrival.data();
        const double* const departures = clients.Departure.data();
        const double* const heads = clients.HeadDeparture.data();
        // One event; Window where every event from here on lies at or after
        // the window's start, which spares the warm-up's clipping and tests.
        const auto handle = [&](auto window) {
            // What either kind of event leaves next, loaded before the
            // comparison that chooses: after an arrival, the next arrival
            // and the departure of the one in service, or of the one just
            // arrived at an idle server (the later of two pending
            // departures is never the earlier); after a departure, the next
            // head's.
            const double nextArrival = arrivals[arrived + 1];
            const double afterArrival = std::min(departure, departures[arrived]);
            const double afterDeparture = heads[served + 1];
            const std::uint64_t leaves = departure <= arrival ? 1 : 0;
            // The departure where it comes first, else the arrival.
            const double time = std::min(departure, arrival);
            // The line after the event: a departure hands the server to the
            // head of the line, if any; an arrival joins the line unless the
            // server was idle, when it is 0 either way.
            const auto waiting = static_cast<std::int64_t>(arrived - served);
            const auto departs = static_cast<std::int64_t>(leaves);
            const std::int64_t line = waiting - departs * std::min<std::int64_t>(waiting, 2);
            const double busy = Unit[served < arrived ? 1 : 0];
            if constexpr (Gridded) {
                slots.Record(time, std::max<std::int64_t>(waiting - 1, 0),
                             static_cast<std::int64_t>(served < arrived ? 1 : 0));
            }
            if constexpr (decltype(window)::value) {
                // now lies in the window, so the busy time's piece is
                // clipped at its end only, and is never below 0.
                busyTime += busy * (std::min(time, end) - now);
                maxQueue = std::max(line * departs, maxQueue);
                peakQueue = std::max(line * ((1 - departs) & (time <= end ? 1 : 0)), peakQueue);
            } else {
                // +0 where the server was idle leaves the sum as it was.
                busyTime += busy * std::max(std::min(time, end) - std::max(now, start), 0.0);
                const std::int64_t started = time >= start ? 1 : 0;
                const std::int64_t joinsInside = (1 - departs) & started & (time <= end ? 1 : 0);
                maxQueue = std::max(line * (departs & started), maxQueue);
                peakQueue = std::max(line * joinsInside, peakQueue);
                lineAtStart += (1 - started) * (line - lineAtStart);
            }
            now = time;
            lastLeaves = leaves;
            arrival = Select(leaves, arrival, nextArrival);
            departure = Select(leaves, afterDeparture, afterArrival);
            arrived += 1 - leaves;
            served += leaves;
        };
        while (arrived < drawn) {
            if (inWindow) [[likely]] {
                handle(std::true_type{});
            } else {
                handle(std::false_type{});
                inWindow = now >= start;
            }
            ++count;
            if (now > end) [[unlikely]]
                break;
            if ((count & 1023) == 0 && stop.load(std::memory_order_relaxed)) [[unlikely]] {
                stopped = true;
                break;
            }
        }
        if (now > end)
            break;
        if (!stopped) {
            // Cut the gone clients once they are half the buffer or more,
            // so that each is moved O(1) times on average.
            if (served >= Block && 2 * served >= clients.Arrival.size()) {
                clients.Drop(served);
                arrived -= served;
                served = 0;
            }
            clients.Draw();
        }
    }
    if (now <= end)
        return false;
    // The event past the end, handled in full: its service start, if any,
    // counts with the others.
    const std::size_t lastServed = served - lastLeaves;
    const std::size_t lastArrived = arrived - (1 - lastLeaves);
    if (lastLeaves != 0 ? lastServed + 1 < lastArrived : lastServed == lastArrived) {
        const std::size_t k = lastLeaves != 0 ? lastServed + 1 : lastArrived;
        clients.MeasureStart(clients.Measures(), clients.Arrival[k], now, clients.Service[k]);
    }
    TRunMeasures& m = clients.Measures();
    m.BusyTime = busyTime;
    m.MaxQueue = maxQueue;
    m.PeakQueue = std::max(lineAtStart, peakQueue);
    measures = m;
    events = count;
    if constexpr (Gridded)
        slots.CopyTo(*grid);
    return true;
}

// How a run by the C servers' recursion ended.
enum class TPooledEnd {
    Finished,
    Stopped,
    // A service vanished against its arrival time; the run is the engine's.
    Vanished,
};

// RunLindley for C servers, filling `grid` where Gridded; the outputs are
// left untouched unless Finished.
template <bool Gridded>
TPooledEnd RunPooled(const TModelParameters& p, TRunEngine& arrivals, TRunEngine& services,
                     const std::atomic<bool>& stop, TRunMeasures& measures, std::int64_t& events, TStateGrid* grid)
{
    const double start = p.WarmUp;
    const double end = p.WarmUp + p.Horizon;
    const auto servers = static_cast<std::int64_t>(p.Servers);
    TPooledClients clients(p, arrivals, services);
    // The first departure is known once C clients or the last are drawn.
    // The merge takes no client past a service that vanished.
    do {
        clients.Draw();
        if (clients.Vanishing())
            return TPooledEnd::Vanished;
    } while (clients.Departure.empty() && !clients.Complete());

    TGridSlots slots;
    if constexpr (Gridded)
        slots.Start(end);

    // The events in the engine's order, a merge of the arrivals and the
    // departures in time order (a departure first at equal times), for what
    // depends on it, as in the one-server run. `arrived` clients have
    // arrived and `departed` left: the others in the system are in service,
    // up to C of them, and wait beyond. The next departure in time order is
    // the engine's next while a client is in service; while none is, it is
    // a later client's, and no earlier than the next arrival.
    std::size_t arrived = 0;
    std::size_t departed = 0;
    double arrival = clients.Arrival[0];
    double departure = clients.Departure[0];
    double now = 0;
    double busyTime = 0;
    std::int64_t maxQueue = 0;
    std::int64_t peakQueue = 0;
    std::int64_t lineAtStart = 0;
    std::uint64_t lastLeaves = 0;
    bool inWindow = false;
    std::int64_t count = 0;
    for (bool stopped = false; !stopped;) {
        // Each event needs the next client's arrival and the next departure.
        const bool complete = clients.Complete();
        const std::size_t arrivalsDrawn =
            complete ? std::numeric_limits<std::size_t>::max() : clients.Arrival.size() - 1;
        const std::size_t departuresDrawn =
            complete ? std::numeric_limits<std::size_t>::max() : clients.Departure.size() - 1;
        const double* const arrivalTimes = clients.Arrival.data();
        const double* const departureTimes = clients.Departure.data();
        const auto handle = [&](auto window) {
            // Both times either kind of event leaves next, loaded before the
            // comparison that chooses.
            const double nextArrival = arrivalTimes[arrived + 1];
            const double nextDeparture = departureTimes[departed + 1];
            const std::uint64_t leaves = departure <= arrival ? 1 : 0;
            const double time = std::min(departure, arrival);
            const auto inSystem = static_cast<std::int64_t>(arrived - departed);
            const std::int64_t busy = std::min(inSystem, servers);
            const auto departs = static_cast<std::int64_t>(leaves);
            // The line after the event: a departure hands its server to the
            // head of the line, if any; an arrival joins the line where
            // every server was busy.
            const std::int64_t line = std::max<std::int64_t>(inSystem + 1 - 2 * departs - servers, 0);
            if constexpr (Gridded)
                slots.Record(time, inSystem - busy, busy);
            if constexpr (decltype(window)::value) {
                busyTime += static_cast<double>(busy) * (std::min(time, end) - now);
                maxQueue = std::max(line * departs, maxQueue);
                peakQueue = std::max(line * ((1 - departs) & (time <= end ? 1 : 0)), peakQueue);
            } else {
                busyTime += static_cast<double>(busy) * std::max(std::min(time, end) - std::max(now, start), 0.0);
                const std::int64_t started = time >= start ? 1 : 0;
                const std::int64_t joinsInside = (1 - departs) & started & (time <= end ? 1 : 0);
                maxQueue = std::max(line * (departs & started), maxQueue);
                peakQueue = std::max(line * joinsInside, peakQueue);
                lineAtStart += (1 - started) * (line - lineAtStart);
            }
            now = time;
            lastLeaves = leaves;
            arrival = Select(leaves, arrival, nextArrival);
            departure = Select(leaves, nextDeparture, departure);
            arrived += 1 - leaves;
            departed += leaves;
        };
        while (arrived < arrivalsDrawn && departed < departuresDrawn) {
            if (inWindow) [[likely]] {
                handle(std::true_type{});
            } else {
                handle(std::false_type{});
                inWindow = now >= start;
            }
            ++count;
            if (now > end) [[unlikely]]
                break;
            if ((count & 1023) == 0 && stop.load(std::memory_order_relaxed)) [[unlikely]] {
                stopped = true;
                break;
            }
        }
        if (now > end)
            break;
        if (!stopped) {
            // Cut the gone clients once they are half the buffer or more.
            if (departed >= Block && 2 * departed >= clients.Arrival.size()) {
                clients.Drop(departed);
                arrived -= departed;
                departed = 0;
            }
            clients.Draw();
            if (clients.Vanishing())
                return TPooledEnd::Vanished;
        }
    }
    if (now <= end)
        return TPooledEnd::Stopped;
    // The event past the end, handled in full: a departure starts the head
    // of the line, if any, an arrival its own service at a free server.
    const std::size_t lastArrived = arrived - (1 - lastLeaves);
    const std::size_t lastDeparted = departed - lastLeaves;
    const auto lastInSystem = static_cast<std::int64_t>(lastArrived - lastDeparted);
    if (lastLeaves != 0 ? lastInSystem > servers : lastInSystem < servers) {
        const std::size_t k = lastLeaves != 0 ? lastDeparted + static_cast<std::size_t>(servers) : lastArrived;
        clients.MeasureStart(clients.Measures(), clients.Arrival[k], now, clients.Service[k]);
    }
    TRunMeasures& m = clients.Measures();
    m.BusyTime = busyTime;
    m.MaxQueue = maxQueue;
    m.PeakQueue = std::max(lineAtStart, peakQueue);
    measures = m;
    events = count;
    if constexpr (Gridded)
        slots.CopyTo(*grid);
    return TPooledEnd::Finished;
}

} // namespace

bool RunLindley(const TModelParameters& p, TRunEngine& arrivals, TRunEngine& services,
                const std::atomic<bool>& stop, TRunMeasures& measures, std::int64_t& events, TStateGrid* grid)
{
    if (p.Servers == 1)
        return grid != nullptr ? RunRecursion<true>(p, arrivals, services, stop, measures, events, grid)
                               : RunRecursion<false>(p, arrivals, services, stop, measures, events, nullptr);
    const TRunEngine arrivalsAtStart = arrivals;
    const TRunEngine servicesAtStart = services;
    const TPooledEnd pooled = grid != nullptr
                                  ? RunPooled<true>(p, arrivals, services, stop, measures, events, grid)
                                  : RunPooled<false>(p, arrivals, services, stop, measures, events, nullptr);
    if (pooled != TPooledEnd::Vanished)
        return pooled == TPooledEnd::Finished;
    // The run again on the engine, from the same draws.
    arrivals = arrivalsAtStart;
    services = servicesAtStart;
    TQueueSystem system(p, arrivals, services, nullptr, grid);
    const bool finished = system.Run(stop);
    measures = system.Measures();
    events = system.EventCount();
    return finished;
}

} // namespace mm1sim
