#pragma once

#include <atomic>
#include <optional>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <boost/circular_buffer.hpp>

#include "network/event_slots.hpp"
#include "network/network_model.hpp"
#include "network/route.hpp"
#include "network/visit_observer.hpp"
#include "sim/law_sampler.hpp"
#include "sim/queue_system.hpp"
#include "sim/run_stream.hpp"

namespace mm1sim {

// What one run of a network measured over its window [WarmUp, WarmUp + Horizon].
struct TNetworkMeasures {
    // Per station, in the model's order, what a single station measures.
    std::vector<TRunMeasures> Stations;
    // Clients who came from the sources in the window, those turned away
    // included.
    std::int64_t Entered = 0;
    // Clients who left the network after their last service, in the window.
    std::int64_t Left = 0;
    // Their times from entry to exit, summed, and the longest.
    double TotalTimeInNetwork = 0;
    double MaxTimeInNetwork = 0;
    // The number of clients in the network, integrated over the window.
    double NumberInNetworkArea = 0;
    // Clients turned away at a full station in the window, at any station.
    std::int64_t Lost = 0;
    // What the network's throughput counts in the window: in an open
    // network the clients who left (Left), in a closed one, where nobody
    // leaves, the service starts at the start station.
    std::int64_t Completions = 0;
    // A closed network: service starts at the start station in the window by
    // clients who had started there before, and the times since their
    // previous start there, summed.
    std::int64_t Cycles = 0;
    double TotalCycleTime = 0;
    // Clients whose service at station i ended in the window, by where they
    // went: Routes[i][j] to station j, Routes[i][n] out of the network, n the
    // number of stations.
    std::vector<std::vector<std::int64_t>> Routes;
    // In a model with two or more classes, what each station measures of
    // each class's clients alone: station i's class c at i * classes + c.
    // The line and the busy servers count that class's clients; under ps,
    // whose line is a count of nobody in particular, each class's share of
    // it. Empty otherwise.
    std::vector<TRunMeasures> Classes;
};

// The streams of one run of a network: each source's gaps, each station's
// service times, each station's routing and each station's choices of whom
// to serve next (under siro) and each station's clients' patience come from
// a stream of their own,
// a function of the seed, the run and the source's or station's place in the
// model alone, so that changing one station leaves the draws of the others
// as they were. The first source's gaps and the first station's services are
// the two streams of a single station's run. In a model with classes each
// class has its own services, routing and patience at each station (station
// i's class c at i * classes + c) and its own arrivals, so that changing one
// class's parameters leaves the others' draws alone; the first class's are
// those of the same model without classes.
struct TNetworkEngines {
    std::vector<TRunEngine> Arrivals;
    std::vector<TRunEngine> Services;
    std::vector<TRunEngine> Routing;
    std::vector<TRunEngine> Orders;
    std::vector<TRunEngine> Patience;
};

// The streams of run `run` of seed `seed` for `model`. O(stations + sources).
TNetworkEngines NetworkEngines(const TNetworkModel& model, std::uint64_t seed, std::uint64_t run);

// One simulation run of a network of stations over model time 0 to WarmUp +
// Horizon. The rules of a single station hold at each station: a client's
// service time is drawn as it arrives there, whatever then happens to it; a
// client who finds the station full is lost there; at equal times departures
// go before arrivals; the first event past the window is handled in full.
// After its service a client moves on at once, to the station its station's
// routing draw names or out of the network; a freed server first takes the
// next of its line by the station's discipline (the head under fcfs, the
// latest arrival under lcfs, one drawn uniformly under siro), so that a
// client sent back to its own station joins the line behind the choice.
//
// Under processor sharing (ps) nobody waits apart: each of the n clients at
// the station is served at rate min(1, C / n). The station keeps the
// service one client present has attained since its busy period began (its
// virtual time, which grows at that shared rate) and each client's finishing point
// on that scale, its arrival's virtual time plus its service time, in a
// heap: an arrival or a departure changes the rate for all of them at once
// and costs O(log n), the next departure being the least finishing point's
// at the new rate. Its measures mean: the wait of a client is its time at
// the station beyond its own service time, taken, with Served, when its
// service ends; the line is max(n - C, 0), its time-average integrated over
// the window; MaxQueue is the line a departure leaves behind; the busy
// servers are min(n, C). The first client of each source arrives at time 0,
// deterministic gaps at exact multiples of the gap; a closed network's
// clients all arrive at its start station at time 0, in order.
//
// A station with patience draws each arriving client's patience as it
// draws its service time, whether it waits or not. A client still in line
// when it has waited its patience abandons: it leaves the line and the
// network unserved. Each waiting client's deadline goes into a heap of the
// station's own; a client whose service starts first stays there, marked
// as no longer waiting, and is dropped when it reaches the top (lazy
// deletion), so that a start costs O(1) and each deadline O(log line)
// once. Likewise an abandoned client stays in the line's ring, marked,
// until a freed server passes it by; the line's length counts only the
// clients waiting. At equal times departures go before abandonments, and
// abandonments before arrivals: a client whose service begins at the very
// end of its patience is served.
//
// With classes, a station keeps a line per priority, the highest first: a
// freed server takes from the highest line that holds anyone, by the
// station's discipline within it. Under preemptive-resume an arrival that
// finds every server busy and a lower class in service takes the server of
// the lowest class in service (of those, the one due to finish last); the
// interrupted client goes back to the head of its line (under lcfs and siro,
// where it is taken first) with the work it had left, its wait measured
// once, up to its first start, and its time in the system at its last
// departure.
//
// Servers that follow a schedule change at its ends, before anything else
// at the same time: servers coming on duty take waiting clients at once
// (highest line first); a server going off duty while busy finishes its
// client first and leaves when it frees, taking nobody from the line
// (under ps the shared rate changes at once). A source whose mean gap
// follows a schedule draws its gaps with mean 1 and stretches them piece by
// piece (TimeChanged): exponential gaps so make the Poisson process of the
// schedule's rate, by inversion of its integrated rate.
//
// The pending events are ordered by time, then departures before
// abandonments before arrivals, then the order they were made in. Each source has exactly one pending
// arrival; each station keeps the departures of its busy servers in a heap
// of its own; a look down the sources' and stations' first events finds the
// earliest. An event costs O(places + log busy servers at the station), a
// handful of comparisons in a network of a few stations, and a client's
// figures travel with it, in the line and in its departure, rather than in
// a pool.
class TNetworkSystem {
public:
    // A run of `model` drawing from `engines`, recording each station's
    // line and busy servers into its grid of `grids` (none, or one a station
    // in the model's order) at the grid times as a single station's run
    // does, and telling `observer` (if given) of every visit; all stay the
    // caller's and must outlive the run. The model must be valid as a model
    // file leaves it (MM1_ASSERT on the shapes).
    // O(stations + sources + population).
    TNetworkSystem(const TNetworkModel& model, TNetworkEngines& engines, std::span<TStateGrid* const> grids = {},
                   TVisitObserver* observer = nullptr);

    // Handle events until the clock has passed WarmUp + Horizon; the first
    // event beyond is handled in full. Looks at `stop` every 1024 events and
    // returns false, the run unfinished, once it reads true; else true.
    // Raises std::bad_alloc when the lines outgrow memory. O(events log events).
    bool Run(const std::atomic<bool>& stop);

    // Model clock: the time of the event handled last.
    double Time() const noexcept { return FTime; }
    // Events handled so far.
    std::int64_t EventCount() const noexcept { return FEventCount; }
    const TNetworkMeasures& Measures() const noexcept { return FMeasures; }

private:
    // What a client carries from station to station.
    struct TClient {
        double Entry;
        // Its number, in the order of entry (for the observer, and a closed
        // network's marks of its cycles), in the low 48 bits, and its class
        // (0 in a model without classes, at most MaxClasses) in the high 16:
        // one word, so that a client is two words, passed in registers and
        // copied whole. Bit-fields would be stored in part, and reading the
        // client back soon after waits for such a store, at every event.
        std::uint64_t Tag = 0;

        // A client who entered at `entry` with number `id` and class `c`.
        // O(1).
        static TClient Make(double entry, std::int64_t id, std::size_t c) noexcept
        {
            return TClient{entry, static_cast<std::uint64_t>(id) | (static_cast<std::uint64_t>(c) << 48)};
        }
        std::int64_t Id() const noexcept { return static_cast<std::int64_t>(Tag & ((std::uint64_t{1} << 48) - 1)); }
        std::size_t Class() const noexcept { return static_cast<std::size_t>(Tag >> 48); }
    };
    struct TWaiting {
        TClient Client;
        double Arrival;
        double Service;
        // Its number among the station's clients who waited, in order, to
        // look up whether it still waits; 0 where the station has no
        // patience; ResumedTicket for an interrupted client back in line,
        // whose wait was measured at its first start (a preemptive station
        // has no patience).
        std::uint64_t Ticket;
    };
    static constexpr std::uint64_t ResumedTicket = ~std::uint64_t{0};
    // When a waiting client's patience runs out, and what an abandonment
    // needs of it.
    struct TDeadline {
        TEventKey Key;
        std::uint64_t Ticket;
        double Arrival;
        TClient Client;
    };
    struct TDeadlineLater {
        bool operator()(const TDeadline& a, const TDeadline& b) const noexcept { return a.Key > b.Key; }
    };
    struct TDeparture {
        TEventKey Key;
        TClient Client;
        // Its arrival at the station, from which a preemptive station
        // measures its time in the system as its service ends.
        double Arrival;
    };
    // A client at a processor-sharing station: where on the station's
    // virtual time its service ends.
    struct TShare {
        double Finish;
        TWaiting Waiting;
    };
    // The sharing heap's order: the latest finishing point sinks.
    struct TFinishesLater {
        bool operator()(const TShare& a, const TShare& b) const noexcept { return a.Finish > b.Finish; }
    };
    // The heaps' order: the latest departure sinks.
    struct TLater {
        bool operator()(const TDeparture& a, const TDeparture& b) const noexcept { return a.Key > b.Key; }
    };
    // One priority's line: its clients in order of arrival, and how many of
    // them abandoned and are still in the ring (see Patience below); its
    // length is kept by the ring, where a deque's would be worked out from
    // its blocks at each look.
    struct TLine {
        boost::circular_buffer<TWaiting> Ring;
        std::size_t Gone = 0;
    };
    struct TStationState {
        // Each class's service times at the station, one per class.
        std::vector<TLawSampler> Services;
        std::size_t Servers = 0;
        std::size_t Capacity = 0;
        TDiscipline Discipline = TDiscipline::Fcfs;
        // The busy servers' departures, a heap by TLater: as many as are busy.
        std::vector<TDeparture> Departures;
        // The lines, one per priority, highest first: one without classes;
        // and the clients waiting in all of them.
        std::vector<TLine> Lines;
        std::size_t Queued = 0;
        bool Preemptive = false;
        // Time of the station's last event, from which its busy servers count.
        double Last = 0;
        // Where each class goes next, one per class.
        std::vector<TRoute> Routes;
        // With two or more classes, each class's clients waiting and in
        // service (under ps, present); else empty.
        std::vector<std::size_t> ClassWaiting;
        std::vector<std::size_t> ClassBusy;
        // Processor sharing: the clients present, a heap by TFinishesLater,
        // and the service each has attained since the busy period began.
        std::vector<TShare> Sharing;
        double Attained = 0;
        // Patience: each class's law there, if it has one, whether any
        // has, and the deadlines of the clients who waited, a heap by
        // TDeadlineLater. Waiting[t -
        // FirstTicket] is true while client t waits; the front is dropped
        // once it no longer does, so only the span from the oldest waiting
        // client on is kept. Each line's Gone counts its abandoned clients
        // still in its ring.
        std::vector<std::optional<TLawSampler>> Patience;
        bool Impatient = false;
        std::vector<TDeadline> Deadlines;
        boost::circular_buffer<bool> Waiting;
        std::uint64_t FirstTicket = 0;
        // The service level's TAU, if set.
        std::optional<double> ServiceLevel;
        // The servers' schedule, if they follow one, and its piece now;
        // Servers are those on duty, and busy servers above them leave as
        // they free.
        const TSchedule* Shifts = nullptr;
        TSchedule::TPlace Shift{};
    };
    struct TSourceState {
        // With a schedule, of mean 1, stretched by it.
        TLawSampler Gap;
        std::size_t Station;
        std::uint32_t Class = 0;
        std::int64_t Count = 0;
        // The schedule of the mean gap, if any, and its piece at the last
        // arrival.
        const TSchedule* Schedule = nullptr;
        TSchedule::TPlace Place{};
    };

    void HandleArrival(std::size_t source);
    // The servers on duty at `station` change by its schedule: those coming
    // on take the line at once; those going off leave as they free.
    void HandleShift(std::size_t station);
    void HandleDeparture(std::size_t station);
    // The next deadline of `station` comes due: its client abandons if it
    // still waits.
    void HandleAbandonment(std::size_t station);
    // Hand the station's earliest deadline of a client still waiting to the
    // event slots, dropping those of clients no longer waiting. O(log line)
    // a deadline dropped.
    void ScheduleAbandonment(std::size_t station) noexcept;
    // Whether client `ticket` of `station` still waits. O(1).
    static bool StillWaiting(const TStationState& station, std::uint64_t ticket) noexcept;
    // Client `ticket` waits no longer. O(1) amortised.
    static void StopWaiting(TStationState& station, std::uint64_t ticket) noexcept;
    // `client` comes to station `station` now.
    void Join(std::size_t station, TClient client);
    // The rest of Join at a processor-sharing station, where `waiting`
    // starts at once. Kept apart, as the paths below are, so that the
    // common path's frame and registers stay small. O(log clients present).
    [[gnu::noinline]] void JoinShared(std::size_t station, const TWaiting& waiting);
    // `waiting`, about to join a line of impatient `station`, takes its
    // ticket, and its deadline if it has a `patience`. O(log line).
    [[gnu::noinline]] void AwaitPatience(std::size_t station, TWaiting& waiting, std::optional<double> patience);
    // Start the service of `waiting` now; true if its departure is the
    // station's first, and so has been handed to the event tree.
    bool StartService(std::size_t station, const TWaiting& waiting);
    void Leave(const TClient& client, bool served);
    // Under preemptive-resume, whether `client` takes a server from a lower
    // class at full station `station`; if so the interrupted client is back
    // in its line. O(busy servers).
    bool Preempt(std::size_t station, const TWaiting& arriving);
    // The measures of class `c` at station `i`, or none without classes. O(1).
    TRunMeasures* ClassMeasures(std::size_t i, std::size_t c) noexcept;
    // The rest of a departure from processor-sharing station `station`:
    // the measures of the client whose service ended and the next departure.
    TClient ShareDeparture(std::size_t station);
    // Set the next departure of processor-sharing station `station` from
    // its least finishing point at the rate now shared. O(1).
    void ScheduleShared(std::size_t station) noexcept;
    // The client a freed server of `station` takes from its non-empty line,
    // by the station's discipline, removed from the line. O(1).
    TWaiting TakeNext(std::size_t station) noexcept;
    // A service start at station `station` now: a closed network counts its
    // cycles at its start station.
    void MarkStart(std::size_t station, const TClient& client) noexcept;
    // Busy time (and under ps the line's area and attained service) from the
    // station's last event until now, clipped to the window.
    void AccountBusyTime(std::size_t station) noexcept;
    static std::size_t Busy(const TStationState& station) noexcept;
    static std::size_t LineSize(const TStationState& station) noexcept;
    // Under ps, class `c`'s share of the clients present; 0 with none. O(1).
    static double ClassShare(const TStationState& station, std::size_t c) noexcept;
    // Class `c`'s clients waiting at `station` (under ps its share of the
    // line, rounded down); kept only with two or more classes. O(1).
    static std::size_t ClassLine(const TStationState& station, std::size_t c) noexcept;
    // A client of class `c` joined a line of `station`: the counts of the
    // line and the peaks of the window. O(1).
    void CountJoined(std::size_t station, std::size_t c) noexcept;
    // The line of `station` grew by a client of class `c`: that class's
    // peak in the window. O(1).
    void NoteClassPeak(std::size_t station, std::size_t c) noexcept;
    // Each class's busy servers (and under ps its share of the line) over
    // `inWindow` of the window at `station`. O(classes).
    void AccountClasses(std::size_t station, double inWindow) noexcept;
    // Each client's rate of service under ps with n present. O(1).
    static double ShareRate(const TStationState& station) noexcept;
    // Every station's state at every grid time before `time`: O(stations)
    // a grid time.
    void RecordGrid(double time) noexcept;
    void AccountNumber(double to) noexcept;
    // The tie-breaking order of the next event made: departures (top bit
    // clear) before arrivals, then first made first.
    std::uint64_t NextOrder(bool arrival) noexcept;
    // The same for an abandonment, between the two.
    std::uint64_t NextAbandonmentOrder() noexcept;

    const TNetworkModel& FModel;
    TNetworkEngines& FEngines;
    std::vector<TStationState> FStations;
    std::vector<TSourceState> FSources;
    // Places 0 to stations - 1 are the stations, then the sources, then,
    // where any station has patience, a place per station for its
    // abandonments, then, where any station's servers follow a schedule, a
    // place per station for its changes, from FShifts on.
    TEventSlots FEvents;
    std::size_t FShifts = 0;
    // Order 0 is kept for changes of staff, which come first at their time.
    std::uint64_t FMade = 1;
    double FWindowStart;
    double FWindowEnd;
    bool FInWindow = false;
    double FTime = 0;
    double FLastCount = 0;
    std::int64_t FInNetwork = 0;
    std::int64_t FEventCount = 0;
    TNetworkMeasures FMeasures;
    std::span<TStateGrid* const> FGrids;
    std::size_t FGridNext = 0;
    TVisitObserver* FObserver;
    // Clients entered so far: the next one's number.
    std::int64_t FClients = 0;
    // A closed network: each client's last service start at the start
    // station, by number, -1 before its first.
    std::vector<double> FCycleMarks;
    // The classes, and each class's priority level: its line at every
    // station, 0 the highest.
    std::size_t FClassCount = 1;
    bool FClassed = false;
    std::vector<std::size_t> FLevel;
};

} // namespace mm1sim
