#include "sim/lindley_run.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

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
    // arrived at `arrival`, as TQueueSystem takes them.
    void MeasureStart(TRunMeasures& m, double arrival, double start, double service) const
    {
        const double wait = start - arrival;
        if (const double end = start + service; end >= FStart && end <= FEnd) {
            ++m.Departed;
            m.TotalTimeInSystem += wait + service;
        }
        if (start >= FStart) [[likely]] {
            ++m.Served;
            m.TotalWait += wait;
            m.WindowWait += arrival >= FStart ? wait : start - FStart;
            m.MaxWait = std::max(wait, m.MaxWait);
        }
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

} // namespace

bool LindleyReproduces(const TModelParameters& p) noexcept
{
    // Where both laws are atomic, a departure that meets an arrival within
    // the tie slack is moved to the arrival's time, and the next service
    // start with it; the recursion has no such meetings.
    const auto atomic = [](const TLaw& law) {
        return law.Kind == TLawKind::Deterministic || law.Kind == TLawKind::Empirical;
    };
    return p.Servers == 1 && !p.Capacity && !p.NeedsNetworkEngine() && !(atomic(p.Interarrival) && atomic(p.Service));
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

    // The grid as TQueueSystem keeps it: its times, with +infinity after
    // the last, and the state before each event stored into the pending
    // slot, which moves on once its time lies before the event's.
    std::array<double, GridPoints + 1> gridTimes{};
    std::array<std::int64_t, GridPoints + 1> gridWaiting{};
    std::array<std::int64_t, GridPoints + 1> gridBusy{};
    std::size_t gridNext = 0;
    if constexpr (Gridded) {
        for (std::size_t j = 0; j < GridPoints; ++j)
            gridTimes[j] = end * static_cast<double>(j + 1) / static_cast<double>(GridPoints);
        gridTimes[GridPoints] = Never;
    }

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
                const std::int64_t waitingBefore = std::max<std::int64_t>(waiting - 1, 0);
                const auto busyBefore = static_cast<std::int64_t>(served < arrived ? 1 : 0);
                gridWaiting[gridNext] = waitingBefore;
                gridBusy[gridNext] = busyBefore;
                gridNext += gridTimes[gridNext] < time ? 1 : 0;
                // A long quiet spell can pass several grid times at once.
                while (gridTimes[gridNext] < time) [[unlikely]] {
                    gridWaiting[gridNext] = waitingBefore;
                    gridBusy[gridNext] = busyBefore;
                    ++gridNext;
                }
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
    if constexpr (Gridded) {
        std::copy_n(gridWaiting.begin(), GridPoints, grid->Waiting.begin());
        std::copy_n(gridBusy.begin(), GridPoints, grid->Busy.begin());
    }
    return true;
}

} // namespace

bool RunLindley(const TModelParameters& p, TRunEngine& arrivals, TRunEngine& services,
                const std::atomic<bool>& stop, TRunMeasures& measures, std::int64_t& events, TStateGrid* grid)
{
    return grid != nullptr ? RunRecursion<true>(p, arrivals, services, stop, measures, events, grid)
                           : RunRecursion<false>(p, arrivals, services, stop, measures, events, nullptr);
}

} // namespace mm1sim
