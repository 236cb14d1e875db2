/*
 * Simulates one run of a queueing network event by event. The event set holds one slot per station
 * for its next departure, one per source for its next arrival and, where the model needs them, one
 * per station for abandonments and for changes of staff. Run takes the earliest slot, brings the
 * network-wide figures up to its time and hands it to a handler. A handler first charges the time
 * passed to its station, then changes the station's state and sets its slots again; a client it
 * releases goes on through Join or out through Leave.
 */
#include "network/network_system.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/errors.hpp"

namespace mm1sim {

namespace {

// The number goes into the place that seeds a stream, so the values must stay distinct, and
// changing one changes the draws of every run with a given seed.
enum class TStreamKind : std::uint64_t { Arrivals = 1, Services = 2, Routing = 3, Orders = 4, Patience = 5 };

// A stream of its own for each kind and place, beside the two of a single
// station's run: the place and kind are mixed into the run's state before
// the four words are drawn, so distinct places give distinct states.
TRunEngine NetworkEngine(std::uint64_t seed, std::uint64_t run, TStreamKind kind, std::uint64_t index)
{
    std::uint64_t s = seed;
    // The kind takes the top byte and the index the 56 bits below. An index of class and station
    // stays under 2^42 with at most 1000 classes, so the two never overlap.
    std::uint64_t place = (static_cast<std::uint64_t>(kind) << 56) ^ index;
    std::uint64_t h = (SplitMix64(s) ^ run) ^ SplitMix64(place);
    using Word = pcg_extras::pcg128_t;
    // Each word advances h, and the declarators are evaluated from left to right, so their order
    // is part of what a seed means.
    const Word w0 = SplitMix64(h), w1 = SplitMix64(h), w2 = SplitMix64(h), w3 = SplitMix64(h);
    return TRunEngine((w0 << 64) | w1, (w2 << 64) | w3);
}

bool ShiftsAnywhere(const TNetworkModel& model)
{
    return std::any_of(model.Stations.begin(), model.Stations.end(),
                       [](const TStation& s) { return !s.ServersSchedule.Empty(); });
}

// The event places of `model`: its stations and sources, a place per
// station for abandonments where any station has patience, and one for
// changes of staff where any station's servers follow a schedule.
std::size_t EventPlaces(const TNetworkModel& model)
{
    // With 3 stations, 2 sources, patience and shifts this gives 3 * 3 + 2 = 11 places: departures
    // at 0 to 2, arrivals at 3 and 4, abandonments at 5 to 7 and shifts at 8 to 10. The handlers'
    // slot arithmetic relies on this order.
    bool patience = false;
    for (std::size_t i = 0; i < model.Stations.size(); ++i)
        patience = patience || model.Impatient(i);
    return model.Stations.size() * (1 + (patience ? 1 : 0) + (ShiftsAnywhere(model) ? 1 : 0)) +
           model.Sources.size();
}

} // namespace

// The first source, if of class 0, and class 0 at the first station take the streams of a single
// station's run, so a network of one station draws the same gaps and service times as that run.
// Every other stream comes from NetworkEngine.
TNetworkEngines NetworkEngines(const TNetworkModel& model, std::uint64_t seed, std::uint64_t run)
{
    TNetworkEngines engines;
    const TRunEngines single = RunEngines(seed, run);
    // A class after the first has its places above those of any model
    // without classes, by class and station, so that its streams do not
    // move when another class gains or loses a source.
    const auto classPlace = [](std::size_t c, std::size_t i) {
        // Class 2 at station 3 gives 2 * 2^32 + 3 = 8589934595, above any plain source or station
        // index.
        return (static_cast<std::uint64_t>(c) << 32) | static_cast<std::uint64_t>(i);
    };
    for (std::size_t s = 0; s < model.Sources.size(); ++s) {
        const TSource& source = model.Sources[s];
        engines.Arrivals.push_back(source.Class > 0 ? NetworkEngine(seed, run, TStreamKind::Arrivals,
                                                                    classPlace(source.Class, source.Station))
                                   : s == 0     ? single.Arrivals
                                                : NetworkEngine(seed, run, TStreamKind::Arrivals, s));
    }
    const std::size_t classes = model.ClassCount();
    for (std::size_t i = 0; i < model.Stations.size(); ++i) {
        // Pushed station by station with the classes inside, so the stream of station i and class
        // c is at i * classes + c, where Join and HandleDeparture look for it. Orders has one per
        // station, as a line is drawn from without regard to class.
        for (std::size_t c = 0; c < classes; ++c) {
            const std::uint64_t place = c == 0 ? i : classPlace(c, i);
            engines.Services.push_back(c == 0 && i == 0 ? single.Services
                                                        : NetworkEngine(seed, run, TStreamKind::Services, place));
            engines.Routing.push_back(NetworkEngine(seed, run, TStreamKind::Routing, place));
            engines.Patience.push_back(NetworkEngine(seed, run, TStreamKind::Patience, place));
        }
        engines.Orders.push_back(NetworkEngine(seed, run, TStreamKind::Orders, i));
    }
    return engines;
}

// Turns the model into the state a run changes. The station and source states keep pointers to the
// model's schedules, so the model must outlive the system.
TNetworkSystem::TNetworkSystem(const TNetworkModel& model, TNetworkEngines& engines,
                               std::span<TStateGrid* const> grids, TVisitObserver* observer)
    : FModel(model), FEngines(engines), FEvents(EventPlaces(model)),
      FWindowStart(model.WarmUp), FWindowEnd(model.WarmUp + model.Horizon), FGrids(grids), FObserver(observer)
{
    const std::size_t n = model.Stations.size();
    FClassCount = model.ClassCount();
    FClassed = FClassCount > 1;
    const std::size_t k = FClassCount;
    // Later code indexes these arrays unchecked. Grids come one per station or not at all, and a
    // closed network may not have classes.
    MM1_ASSERT(n > 0 && model.Routing.size() == n && engines.Services.size() == n * k &&
               engines.Routing.size() == n * k && engines.Orders.size() == n && engines.Patience.size() == n * k &&
               engines.Arrivals.size() == model.Sources.size() && (grids.empty() || grids.size() == n) &&
               !(model.Closed() && !model.Classes.empty()));
    // The priorities in use, highest first, and each class's line.
    std::vector<std::int64_t> priorities;
    for (const TClientClass& c : model.Classes)
        priorities.push_back(c.Priority);
    std::sort(priorities.begin(), priorities.end());
    priorities.erase(std::unique(priorities.begin(), priorities.end()), priorities.end());
    // A level is the rank of a class's priority among the distinct ones, 0 being served first.
    // Priorities 5, 1, 5 reduce to {1, 5} and give levels 1, 0, 1, so classes of equal priority
    // share a line.
    FLevel.assign(k, 0);
    for (std::size_t c = 0; c < model.Classes.size(); ++c)
        FLevel[c] = static_cast<std::size_t>(
            std::lower_bound(priorities.begin(), priorities.end(), model.Classes[c].Priority) - priorities.begin());
    // A model without classes still needs one line.
    const std::size_t levels = std::max<std::size_t>(priorities.size(), 1);
    FStations.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TStation& s = model.Stations[i];
        MM1_ASSERT(model.Routing[i].size() == n);
        TStationState& state = FStations.emplace_back();
        for (std::size_t c = 0; c < k; ++c) {
            const TClientClass* own = c < model.Classes.size() ? &model.Classes[c] : nullptr;
            if (own != nullptr && !own->Service.empty() && own->Service[i])
                state.Services.emplace_back(own->Service[i]->Service, own->Service[i]->MeanService);
            else
                state.Services.emplace_back(s.Service, s.MeanService);
            state.Routes.push_back(RouteOf(model.RoutingOf(c, i)));
        }
        // A delay station gets a server count no crowd can reach, so the test for a free server in
        // Join always passes and nobody queues.
        state.Servers = s.Delay() ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(s.Servers);
        if (!s.ServersSchedule.Empty()) {
            MM1_ASSERT(!s.Delay());
            state.Shifts = &s.ServersSchedule;
            // A scheduled station begins with the staff of the piece that holds time 0, not with
            // the day's largest staff in s.Servers.
            state.Shift = s.ServersSchedule.At(0);
            state.Servers = static_cast<std::size_t>(s.ServersSchedule.Values[state.Shift.Piece]);
        }
        state.Capacity = s.Capacity ? static_cast<std::size_t>(*s.Capacity) : std::numeric_limits<std::size_t>::max();
        state.Discipline = s.Discipline;
        state.Lines.resize(s.Discipline == TDiscipline::Ps ? 1 : levels);
        // Interrupting needs a lower level to interrupt and a limit on servers, so with one level
        // or at a delay station the rule is switched off and the cheaper path is taken.
        state.Preemptive = s.PriorityRule == TPriorityRule::PreemptiveResume && levels > 1 && !s.Delay();
        state.Impatient = model.Impatient(i);
        // An interrupted client goes back to its ring without an entry in Waiting, which the
        // patience branch of TakeNext looks up for every client it draws. Under ps there is no
        // ring at all to wait in or to be put back into.
        MM1_ASSERT(!(state.Impatient && s.Discipline == TDiscipline::Ps) && !(state.Impatient && state.Preemptive) &&
                   !(state.Preemptive && s.Discipline == TDiscipline::Ps));
        if (state.Impatient)
            for (std::size_t c = 0; c < k; ++c) {
                // A class without patience still gets an empty entry, so that the vector can be
                // indexed by class.
                const auto [law, mean] = model.PatienceOf(c, i);
                state.Patience.emplace_back(law != nullptr ? std::optional<TLawSampler>(std::in_place, *law, mean)
                                                           : std::nullopt);
            }
        state.ServiceLevel = s.ServiceLevel;
        if (FClassed) {
            state.ClassWaiting.assign(k, 0);
            state.ClassBusy.assign(k, 0);
        }
    }
    for (const TSource& source : model.Sources) {
        MM1_ASSERT(source.Station < n && source.Class < k);
        const bool scheduled = !source.Schedule.Empty();
        FSources.push_back(
            TSourceState{.Gap = TLawSampler(source.Interarrival, scheduled ? 1.0 : source.MeanInterarrival),
                         .Station = source.Station,
                         .Class = static_cast<std::uint32_t>(source.Class),
                         .Schedule = scheduled ? &source.Schedule : nullptr,
                         .Place = scheduled ? source.Schedule.At(0) : TSchedule::TPlace{}});
    }
    // The shift places are the last n. Where there are any, the departure places come before them,
    // so 0 is free to mean that no station has shifts.
    FShifts = ShiftsAnywhere(model) ? FEvents.Places() - n : 0;
    FMeasures.Stations.resize(n);
    // The extra column counts the clients who leave the network from that station.
    FMeasures.Routes.assign(n, std::vector<std::int64_t>(n + 1, 0));
    if (FClassed)
        FMeasures.Classes.resize(n * k);
}

// Called only with classes, from AccountBusyTime. Under ps the station's busy servers and line are
// split by each class's share of the clients present: with 2 servers and 3 clients, 2 of them of
// class c, the class is charged 4/3 busy servers and 2/3 of a client in line. Elsewhere the waits
// are added as they end, so only busy time is taken here.
void TNetworkSystem::AccountClasses(std::size_t i, double inWindow) noexcept
{
    const TStationState& station = FStations[i];
    for (std::size_t c = 0; c < FClassCount; ++c) {
        TRunMeasures& mc = *ClassMeasures(i, c);
        if (station.Discipline == TDiscipline::Ps) {
            const double share = ClassShare(station, c);
            mc.BusyTime += static_cast<double>(Busy(station)) * share * inWindow;
            mc.WindowWait += static_cast<double>(LineSize(station)) * share * inWindow;
        } else {
            mc.BusyTime += static_cast<double>(station.ClassBusy[c]) * inWindow;
        }
    }
}

TRunMeasures* TNetworkSystem::ClassMeasures(std::size_t i, std::size_t c) noexcept
{
    return FClassed ? &FMeasures.Classes[i * FClassCount + c] : nullptr;
}

std::uint64_t TNetworkSystem::NextOrder(bool arrival) noexcept
{
    // Orders settle events at the same time. Departures carry neither high bit, abandonments bit
    // 62 and arrivals bit 63, so at one instant servers free first, then patience runs out, then
    // clients arrive; the counter keeps events of one kind in the order they were made. Shifts are
    // given 0, and no order is smaller.
    return (arrival ? std::uint64_t{1} << 63 : 0) | FMade++;
}

std::uint64_t TNetworkSystem::NextAbandonmentOrder() noexcept { return (std::uint64_t{1} << 62) | FMade++; }

// Returns false when stopped early, with the measures then incomplete, and true once the window
// has been covered. It works on state that a run uses up, so a system serves for one run.
bool TNetworkSystem::Run(const std::atomic<bool>& stop)
{
    const std::size_t stations = FStations.size();
    if (FModel.Closed()) {
        MM1_ASSERT(FModel.Start < stations);
        // A negative mark means that the client has not yet started a service at Start. The
        // clients' numbers index this array.
        FCycleMarks.assign(static_cast<std::size_t>(FModel.Population), -1.0);
        for (std::int64_t k = 0; k < FModel.Population; ++k) {
            ++FInNetwork;
            Join(FModel.Start, TClient::Make(0, FClients++, 0));
        }
    }
    // The first client of every source arrives at time 0; gaps are drawn only from then on.
    for (std::size_t s = 0; s < FSources.size(); ++s)
        FEvents.Set(stations + s, EventKey(0, NextOrder(true)));
    for (std::size_t i = 0; i < stations; ++i)
        if (FStations[i].Shifts != nullptr && std::isfinite(FStations[i].Shift.End))
            FEvents.Set(FShifts + i, EventKey(FStations[i].Shift.End, 0));
    // The test is on the last event handled, so the first event after the window's end is still
    // processed. That carries the grids and the areas up to the end, and the accounting clips what
    // lies beyond.
    while (FTime <= FWindowEnd) {
        const std::size_t place = FEvents.Earliest();
        if (FEvents.Key(place) == NoEvent)
            break;
        const double time = EventTime(FEvents.Key(place));
        if (!FInWindow && time >= FWindowStart) {
            // The lines at the window's start are those the last earlier
            // event left.
            FInWindow = true;
            for (std::size_t i = 0; i < stations; ++i) {
                FMeasures.Stations[i].PeakQueue = static_cast<std::int64_t>(LineSize(FStations[i]));
                for (std::size_t c = 0; FClassed && c < FClassCount; ++c)
                    ClassMeasures(i, c)->PeakQueue = static_cast<std::int64_t>(ClassLine(FStations[i], c));
            }
        }
        // The grids and the number in the network describe the time before this event, so both
        // must be brought up to date before a handler changes any state.
        if (!FGrids.empty())
            RecordGrid(time);
        AccountNumber(time);
        FTime = time;
        // Shift places lie above those for abandonments, so they must be tested first or the next
        // branch would take them.
        if (FShifts != 0 && place >= FShifts) [[unlikely]]
            HandleShift(place - FShifts);
        else if (place >= stations + FSources.size())
            HandleAbandonment(place - stations - FSources.size());
        else if (place >= stations)
            HandleArrival(place - stations);
        else
            HandleDeparture(place);
        ++FEventCount;
        // The flag is read once in 1024 events to keep the loop cheap. A run already past the
        // window's end is finished and is not reported as stopped.
        if ((FEventCount & 1023) == 0 && stop.load(std::memory_order_relaxed) && FTime <= FWindowEnd)
            return false;
    }
    // A station whose last event came before the window's end stayed as it
    // was until then: its busy servers (and under ps its line) count to the
    // end, as those of the station that handled the last event do.
    for (std::size_t i = 0; i < stations; ++i)
        AccountBusyTime(i);
    return true;
}

void TNetworkSystem::AccountNumber(double to) noexcept
{
    // Only the part inside the window counts. With the window starting at 10, events at 8 and 13
    // and 4 clients between them, the area grows by 4 * 3 = 12.
    const double from = std::max(FLastCount, FWindowStart);
    const double until = std::min(to, FWindowEnd);
    FMeasures.NumberInNetworkArea += static_cast<double>(FInNetwork) * std::max(until - from, 0.0);
    FLastCount = to;
}

// Outside ps this can exceed station.Servers for a while, when a shift has cut the staff and the
// servers taken off are still finishing their clients.
std::size_t TNetworkSystem::Busy(const TStationState& station) noexcept
{
    if (station.Discipline == TDiscipline::Ps)
        return std::min(station.Sharing.size(), station.Servers);
    return station.Departures.size();
}

std::size_t TNetworkSystem::LineSize(const TStationState& station) noexcept
{
    // Taking off the smaller of the two keeps the unsigned difference from wrapping: 5 clients at
    // 2 servers leave 3 in line, 1 client leaves 0.
    if (station.Discipline == TDiscipline::Ps)
        return station.Sharing.size() - std::min(station.Sharing.size(), station.Servers);
    return station.Queued;
}

double TNetworkSystem::ClassShare(const TStationState& station, std::size_t c) noexcept
{
    // Under ps ClassBusy counts every client of the class present, not only as many as there are
    // servers. An empty station gives 0 rather than 0 / 0.
    const std::size_t n = station.Sharing.size();
    return n == 0 ? 0.0 : static_cast<double>(station.ClassBusy[c]) / static_cast<double>(n);
}

std::size_t TNetworkSystem::ClassLine(const TStationState& station, std::size_t c) noexcept
{
    // The share of the line is cut to a whole number: a line of 3 with 2 of 5 clients in the class
    // is 1.2, reported as 1.
    if (station.Discipline == TDiscipline::Ps)
        return static_cast<std::size_t>(static_cast<double>(LineSize(station)) * ClassShare(station, c));
    return station.ClassWaiting[c];
}

// The speed at which each client present is served: 1 while there is a server for everyone, else
// servers over clients, so 2 servers and 4 clients give 0.5.
double TNetworkSystem::ShareRate(const TStationState& station) noexcept
{
    const std::size_t n = station.Sharing.size();
    return n <= station.Servers ? 1.0 : static_cast<double>(station.Servers) / static_cast<double>(n);
}

void TNetworkSystem::RecordGrid(double time) noexcept
{
    // Points are spread evenly over 0 to FWindowEnd, warm-up included, and the last falls on the
    // end itself. All those strictly before the event take the state as it stands; a point at the
    // event's own time waits, and so shows the state after every event of that instant.
    while (FGridNext < GridPoints &&
           FWindowEnd * static_cast<double>(FGridNext + 1) / static_cast<double>(GridPoints) < time) {
        for (std::size_t i = 0; i < FGrids.size(); ++i) {
            FGrids[i]->Waiting[FGridNext] = static_cast<std::int64_t>(LineSize(FStations[i]));
            FGrids[i]->Busy[FGridNext] = static_cast<std::int64_t>(Busy(FStations[i]));
        }
        ++FGridNext;
    }
}

// Charges the time since the station's last event to the state it was in, so it must run before a
// handler changes clients or servers. A second call at the same time adds nothing, which lets a
// departure route its client back to the same station. With the window starting at 100, Last at
// 95, FTime at 103 and 2 busy servers, BusyTime grows by 2 * 3 = 6.
void TNetworkSystem::AccountBusyTime(std::size_t i) noexcept
{
    TStationState& station = FStations[i];
    TRunMeasures& m = FMeasures.Stations[i];
    const double from = std::max(station.Last, FWindowStart);
    const double until = std::min(FTime, FWindowEnd);
    const double inWindow = std::max(until - from, 0.0);
    m.BusyTime += static_cast<double>(Busy(station)) * inWindow;
    // Servers past their duty but still busy count as staff: after a cut from 3 to 1 with all 3
    // busy, 3 are charged until one frees.
    if (station.Shifts != nullptr) [[unlikely]]
        m.StaffTime += static_cast<double>(std::max(station.Servers, Busy(station))) * inWindow;
    const bool shared = station.Discipline == TDiscipline::Ps;
    if (shared) [[unlikely]] {
        // Under sharing the line is a count, not a set of clients whose
        // waits end at a service start: its area is taken as time passes.
        m.WindowWait += static_cast<double>(LineSize(station)) * inWindow;
    }
    if (FClassed) [[unlikely]]
        AccountClasses(i, inWindow);
    // This is state of the simulation and not a measure, so it takes the whole time passed,
    // outside the window too.
    if (shared && !station.Sharing.empty()) [[unlikely]]
        station.Attained += (FTime - station.Last) * ShareRate(station);
    station.Last = FTime;
}

void TNetworkSystem::HandleArrival(std::size_t s)
{
    TSourceState& source = FSources[s];
    // The gap is drawn first, whatever happens to the client, as at a single
    // station.
    const double gap = source.Gap(FEngines.Arrivals[s]);
    ++source.Count;
    double next = 0;
    if (source.Schedule != nullptr) [[unlikely]]
        next = TimeChanged(*source.Schedule, source.Place, FTime, gap);
    else
        next = source.Gap.Deterministic() ? static_cast<double>(source.Count) * gap : FTime + gap;
    FEvents.Set(FStations.size() + s, EventKey(next, NextOrder(true)));
    // Counted before Join, which may turn the client away at once and count it out again in Leave.
    ++FInNetwork;
    if (FTime >= FWindowStart && FTime <= FWindowEnd)
        ++FMeasures.Entered;
    Join(source.Station, TClient::Make(FTime, FClients++, source.Class));
}

// Brings a client to station i, whether from outside or from another station. Exactly one thing
// then happens: it is turned away, shares the servers under ps, starts service, takes the server
// of a lower class, or queues.
void TNetworkSystem::Join(std::size_t i, TClient client)
{
    TStationState& station = FStations[i];
    TRunMeasures& m = FMeasures.Stations[i];
    AccountBusyTime(i);
    const std::size_t c = client.Class();
    TRunMeasures* mc = ClassMeasures(i, c);
    // With 2 classes, class 1 at station 3 uses stream 3 * 2 + 1 = 7.
    const std::size_t stream = i * FClassCount + c;
    // The service time is drawn before it is known whether there is room, so each visit uses one
    // draw of its stream and a change of capacity does not shift the draws of later visits.
    TWaiting waiting{client, FTime, station.Services[c](FEngines.Services[stream]), 0};
    // Drawn whatever happens to the client, as its service time is; none
    // for a class without patience there.
    std::optional<double> patience;
    if (station.Impatient) [[unlikely]]
        if (std::optional<TLawSampler>& law = station.Patience[c])
            patience = (*law)(FEngines.Patience[stream]);
    const std::size_t busy = Busy(station);
    const bool full = busy + LineSize(station) >= station.Capacity;
    if (FObserver != nullptr) [[unlikely]]
        FObserver->Arrived(client.Id(), client.Class(), i, FTime, full);
    const bool inWindow = FTime >= FWindowStart && FTime <= FWindowEnd;
    if (full) [[unlikely]] {
        if (inWindow) {
            ++m.Lost;
            ++FMeasures.Lost;
            if (mc != nullptr)
                ++mc->Lost;
        }
        // A client turned away leaves the whole network, even if it came from another station.
        Leave(client, false);
        return;
    }
    if (inWindow) {
        ++m.Joined;
        if (mc != nullptr)
            ++mc->Joined;
    }
    if (station.Discipline == TDiscipline::Ps) [[unlikely]] {
        JoinShared(i, waiting);
        return;
    }
    // A free server implies an empty line, since HandleDeparture and HandleShift refill servers
    // from it, so nobody is overtaken here.
    if (busy < station.Servers) {
        StartService(i, waiting);
        return;
    }
    if (station.Preemptive && Preempt(i, waiting)) [[unlikely]]
        return;
    TLine& line = station.Lines[FLevel[c]];
    // The ring doubles when full, and keeps its room for the rest of the run.
    if (line.Ring.full())
        line.Ring.set_capacity(std::max<std::size_t>(16, 2 * line.Ring.capacity()));
    // AwaitPatience writes the ticket into waiting, so it must come before the ring takes its
    // copy.
    if (station.Impatient) [[unlikely]]
        AwaitPatience(i, waiting, patience);
    line.Ring.push_back(waiting);
    CountJoined(i, c);
}

void TNetworkSystem::JoinShared(std::size_t i, const TWaiting& waiting)
{
    TStationState& station = FStations[i];
    const std::size_t c = waiting.Client.Class();
    // Everyone present is in service: the arrival is a service start.
    TShare share{station.Attained + waiting.Service, waiting};
    MarkStart(i, share.Waiting.Client);
    if (FObserver != nullptr) [[unlikely]]
        FObserver->Started(waiting.Client.Id(), i, FTime);
    station.Sharing.push_back(share);
    std::push_heap(station.Sharing.begin(), station.Sharing.end(), TFinishesLater{});
    if (FClassed)
        ++station.ClassBusy[c];
    if (FInWindow && FTime <= FWindowEnd) {
        TRunMeasures& m = FMeasures.Stations[i];
        m.PeakQueue = std::max(static_cast<std::int64_t>(LineSize(station)), m.PeakQueue);
        if (FClassed) [[unlikely]]
            NoteClassPeak(i, c);
    }
    // One more client may slow everyone down, so the next finish is worked out afresh even if this
    // client is not the first to leave.
    ScheduleShared(i);
}

void TNetworkSystem::AwaitPatience(std::size_t i, TWaiting& waiting, std::optional<double> patience)
{
    TStationState& station = FStations[i];
    // Tickets run on without gaps, so a ticket less FirstTicket is its place in Waiting. Clients
    // without patience take one too, as TakeNext looks up every client it draws from such a
    // station.
    waiting.Ticket = station.FirstTicket + station.Waiting.size();
    if (station.Waiting.full())
        station.Waiting.set_capacity(std::max<std::size_t>(16, 2 * station.Waiting.capacity()));
    station.Waiting.push_back(true);
    // A client of a class without patience there waits as long as it
    // takes: it has no deadline.
    if (patience) {
        const TDeadline deadline{EventKey(FTime + *patience, NextAbandonmentOrder()), waiting.Ticket, FTime,
                                 waiting.Client};
        // Compared before the push. The event slot needs changing only when this deadline becomes
        // the earliest.
        const bool first = station.Deadlines.empty() || deadline.Key < station.Deadlines.front().Key;
        station.Deadlines.push_back(deadline);
        std::push_heap(station.Deadlines.begin(), station.Deadlines.end(), TDeadlineLater{});
        if (first)
            FEvents.Set(FStations.size() + FSources.size() + i, deadline.Key);
    }
}

void TNetworkSystem::CountJoined(std::size_t i, std::size_t c) noexcept
{
    TStationState& station = FStations[i];
    ++station.Queued;
    if (FClassed)
        ++station.ClassWaiting[c];
    // The peak is followed only inside the window; Run has set it to the line found at the
    // window's start.
    if (FInWindow && FTime <= FWindowEnd) {
        TRunMeasures& m = FMeasures.Stations[i];
        m.PeakQueue = std::max(static_cast<std::int64_t>(LineSize(station)), m.PeakQueue);
        if (FClassed) [[unlikely]]
            NoteClassPeak(i, c);
    }
}

void TNetworkSystem::NoteClassPeak(std::size_t i, std::size_t c) noexcept
{
    TRunMeasures& mc = *ClassMeasures(i, c);
    mc.PeakQueue = std::max(static_cast<std::int64_t>(ClassLine(FStations[i], c)), mc.PeakQueue);
}

// Gives the arriving client the server of a client of a strictly lower class, or returns false and
// changes nothing if there is none. Join calls it only when every server is busy.
bool TNetworkSystem::Preempt(std::size_t i, const TWaiting& arriving)
{
    TStationState& station = FStations[i];
    const std::size_t level = FLevel[arriving.Client.Class()];
    std::vector<TDeparture>& busy = station.Departures;
    std::size_t victim = busy.size();
    // Looks for the highest level number and, among equals, the latest finish. If level 0 arrives
    // and the servers hold levels 1, 2, 2 finishing at 9, 7, 8, the client finishing at 8 gives
    // way.
    for (std::size_t k = 0; k < busy.size(); ++k) {
        const std::size_t at = FLevel[busy[k].Client.Class()];
        if (at <= level)
            continue;
        if (victim == busy.size())
            victim = k;
        else if (const std::size_t worst = FLevel[busy[victim].Client.Class()];
                 at > worst || (at == worst && busy[k].Key > busy[victim].Key))
            victim = k;
    }
    if (victim == busy.size())
        return false;
    const TDeparture out = busy[victim];
    busy[victim] = busy.back();
    busy.pop_back();
    // The last departure has moved into an arbitrary place, which breaks the heap's order, so it
    // is rebuilt.
    std::make_heap(busy.begin(), busy.end(), TLater{});
    const std::size_t c = out.Client.Class();
    if (FClassed)
        --station.ClassBusy[c];
    if (FObserver != nullptr) [[unlikely]]
        FObserver->Interrupted(out.Client.Id(), i, FTime);
    TLine& line = station.Lines[FLevel[c]];
    if (line.Ring.full())
        line.Ring.set_capacity(std::max<std::size_t>(16, 2 * line.Ring.capacity()));
    // Back where its line's discipline takes it first.
    const TWaiting back{out.Client, out.Arrival, EventTime(out.Key) - FTime, ResumedTicket};
    if (station.Discipline == TDiscipline::Fcfs)
        line.Ring.push_front(back);
    else
        line.Ring.push_back(back);
    // The interrupted client is counted in the line first, so the line measured as the new service
    // starts includes it.
    CountJoined(i, c);
    StartService(i, arriving);
    // StartService sets the slot only when its own departure comes first. The one removed may have
    // been the earliest, so the slot is set here in any case.
    FEvents.Set(i, busy.front().Key);
    return true;
}

// Puts a client on a server and returns whether its departure became the station's earliest, in
// which case the event slot is already set. The caller makes sure that a server is free and has
// taken the client out of the line.
bool TNetworkSystem::StartService(std::size_t i, const TWaiting& waiting)
{
    TStationState& station = FStations[i];
    const TClient& client = waiting.Client;
    const std::size_t c = client.Class();
    if (waiting.Ticket != ResumedTicket) [[likely]] {
        const double wait = FTime - waiting.Arrival;
        const auto measure = [&](TRunMeasures& m, std::size_t line) __attribute__((always_inline)) {
            // Without interruptions the end is known at the start, so the departure is counted now
            // if it falls in the window. A preemptive station leaves this to HandleDeparture.
            if (const double end = FTime + waiting.Service;
                !station.Preemptive && end >= FWindowStart && end <= FWindowEnd) {
                ++m.Departed;
                m.TotalTimeInSystem += wait + waiting.Service;
            }
            if (FTime >= FWindowStart) {
                ++m.Served;
                m.TotalWait += wait;
                // TotalWait takes the whole wait, WindowWait only the part after the window's
                // start. With the start at 100, an arrival at 97 served at 104 adds 7 to the first
                // and 4 to the second.
                m.WindowWait += waiting.Arrival >= FWindowStart ? wait : FTime - FWindowStart;
                m.MaxWait = std::max(wait, m.MaxWait);
                m.MaxQueue = std::max(static_cast<std::int64_t>(line), m.MaxQueue);
                if (station.ServiceLevel) [[unlikely]] {
                    ++m.Reached;
                    m.ServedWithin += wait <= *station.ServiceLevel ? 1 : 0;
                }
            }
        };
        measure(FMeasures.Stations[i], LineSize(station));
        if (FClassed) [[unlikely]]
            measure(*ClassMeasures(i, c), ClassLine(station, c));
        MarkStart(i, client);
    }
    if (FObserver != nullptr) [[unlikely]]
        FObserver->Started(client.Id(), i, FTime);
    if (FClassed)
        ++station.ClassBusy[c];
    // The station's first event changes only if this departure comes first;
    // the key is handed on from a register, as reading it back from the
    // heap would wait on its store.
    const TEventKey key = EventKey(FTime + waiting.Service, NextOrder(false));
    std::vector<TDeparture>& heap = station.Departures;
    const bool first = heap.empty() || key < heap.front().Key;
    // Sifted up by hand, the new departure held in registers and stored once
    // into its place: std::push_heap stores it at the end and reads it
    // straight back, which waits on that store.
    std::size_t hole = heap.size();
    heap.emplace_back();
    // Parents that finish later move down until the new key's place is found, keeping the earliest
    // departure at the front. From place 4 the path goes to 1 and then 0.
    while (hole > 0) {
        const std::size_t parent = (hole - 1) / 2;
        if (!(heap[parent].Key > key))
            break;
        heap[hole] = heap[parent];
        hole = parent;
    }
    heap[hole].Key = key;
    heap[hole].Client = client;
    heap[hole].Arrival = waiting.Arrival;
    if (first)
        FEvents.Set(i, key);
    return first;
}

void TNetworkSystem::MarkStart(std::size_t i, const TClient& client) noexcept
{
    // In a closed network a cycle runs from one service start at Start to the client's next one
    // there. It counts when it ends after the window's start, even if it began earlier; the first
    // start only sets the mark.
    if (FModel.Closed() && i == FModel.Start) {
        if (FTime >= FWindowStart && FTime <= FWindowEnd)
            ++FMeasures.Completions;
        double& mark = FCycleMarks[static_cast<std::size_t>(client.Id())];
        if (mark >= 0 && FTime >= FWindowStart) {
            ++FMeasures.Cycles;
            FMeasures.TotalCycleTime += FTime - mark;
        }
        mark = FTime;
    }
}

// Takes the next client to serve out of the line. At least one client must be waiting, or the
// search below would run past the last level.
TNetworkSystem::TWaiting TNetworkSystem::TakeNext(std::size_t i) noexcept
{
    TStationState& station = FStations[i];
    // The highest line that holds a client still waiting.
    std::size_t level = 0;
    // Gone counts the clients in the ring who have abandoned, so a ring of that size holds nobody
    // to serve.
    while (station.Lines[level].Ring.size() == station.Lines[level].Gone)
        ++level;
    TLine& line = station.Lines[level];
    TWaiting next{};
    if (station.Impatient) [[unlikely]] {
        // Clients who abandoned are passed by (under siro drawn again) and
        // dropped from the ring on the way.
        for (;;) {
            std::size_t k = 0;
            const std::size_t size = line.Ring.size();
            if (station.Discipline == TDiscipline::Lcfs)
                k = size - 1;
            else if (station.Discipline == TDiscipline::Siro && size > 1)
                k = std::min(static_cast<std::size_t>(UniformDraw(FEngines.Orders[i]) * static_cast<double>(size)),
                             size - 1);
            next = line.Ring[k];
            if (k == 0) {
                line.Ring.pop_front();
            } else {
                // Moving the last client into the gap avoids shifting the ring. It disturbs no
                // order that matters: under lcfs the place is already the last one, and under fcfs
                // the branch above is taken.
                line.Ring[k] = line.Ring.back();
                line.Ring.pop_back();
            }
            if (StillWaiting(station, next.Ticket))
                break;
            --line.Gone;
        }
        // The flag must be cleared first, as ScheduleAbandonment drops only deadlines of clients
        // no longer waiting. If another client's deadline is in front, the slot is still right and
        // this client's is dropped when it gets there.
        StopWaiting(station, next.Ticket);
        // The slot holds only the deadline of a client still waiting.
        if (!station.Deadlines.empty() && station.Deadlines.front().Ticket == next.Ticket)
            ScheduleAbandonment(i);
    } else {
        switch (station.Discipline) {
        case TDiscipline::Lcfs:
            next = line.Ring.back();
            line.Ring.pop_back();
            break;
        case TDiscipline::Siro: {
            // A line of one needs no draw. The chosen place takes the last
            // client: the line's order means nothing under siro.
            const std::size_t size = line.Ring.size();
            std::size_t k = 0;
            if (size > 1)
                k = std::min(static_cast<std::size_t>(UniformDraw(FEngines.Orders[i]) * static_cast<double>(size)),
                             size - 1);
            next = line.Ring[k];
            line.Ring[k] = line.Ring.back();
            line.Ring.pop_back();
            break;
        }
        default:
            next = line.Ring.front();
            line.Ring.pop_front();
            break;
        }
    }
    // Those who abandoned left this count at the time, so only the client taken is subtracted.
    --station.Queued;
    if (FClassed)
        --station.ClassWaiting[next.Client.Class()];
    return next;
}

// Must follow each change in the clients present or in the servers, since either changes the speed
// for all. With 3 clients at 2 servers and 1 unit of service left to the first, the finish is 1 /
// (2/3) = 1.5 from now.
void TNetworkSystem::ScheduleShared(std::size_t i) noexcept
{
    TStationState& station = FStations[i];
    if (station.Sharing.empty()) {
        FEvents.Set(i, NoEvent);
        return;
    }
    // Rounding may leave the least finishing point a hair behind the
    // attained service; its client then leaves now.
    const double work = std::max(station.Sharing.front().Finish - station.Attained, 0.0);
    FEvents.Set(i, EventKey(FTime + work / ShareRate(station), NextOrder(false)));
}

TNetworkSystem::TClient TNetworkSystem::ShareDeparture(std::size_t i)
{
    TStationState& station = FStations[i];
    // The event was set for the least finishing point, so the client at the heap's front is the
    // one leaving.
    std::pop_heap(station.Sharing.begin(), station.Sharing.end(), TFinishesLater{});
    const TWaiting done = station.Sharing.back().Waiting;
    station.Sharing.pop_back();
    const std::size_t c = done.Client.Class();
    if (FClassed)
        --station.ClassBusy[c];
    // The scale starts again with each busy period, so that a finishing
    // point never stands far above the service left before it, where its
    // rounding would swallow short services.
    if (station.Sharing.empty())
        station.Attained = 0;
    const auto measure = [&](TRunMeasures& m, std::size_t line) {
        if (FTime >= FWindowStart && FTime <= FWindowEnd) {
            ++m.Departed;
            m.TotalTimeInSystem += FTime - done.Arrival;
        }
        if (FTime >= FWindowStart) {
            // Measured as a fcfs service start is, by the window's rules, but
            // at the service's end, when the time beyond the client's own
            // service is known.
            const double wait = std::max(FTime - done.Arrival - done.Service, 0.0);
            ++m.Served;
            m.TotalWait += wait;
            m.MaxWait = std::max(wait, m.MaxWait);
            m.MaxQueue = std::max(static_cast<std::int64_t>(line), m.MaxQueue);
        }
    };
    measure(FMeasures.Stations[i], LineSize(station));
    if (TRunMeasures* mc = ClassMeasures(i, c))
        measure(*mc, ClassLine(station, c));
    ScheduleShared(i);
    return done.Client;
}

void TNetworkSystem::HandleDeparture(std::size_t i)
{
    TStationState& station = FStations[i];
    // Charged while the departing client still counts as busy.
    AccountBusyTime(i);
    TClient client{};
    if (station.Discipline == TDiscipline::Ps) [[unlikely]] {
        client = ShareDeparture(i);
        if (FObserver != nullptr) [[unlikely]]
            FObserver->Ended(client.Id(), i, FTime);
    } else {
        std::pop_heap(station.Departures.begin(), station.Departures.end(), TLater{});
        const TDeparture done = station.Departures.back();
        client = done.Client;
        station.Departures.pop_back();
        if (FClassed)
            --station.ClassBusy[client.Class()];
        if (station.Preemptive && FTime >= FWindowStart && FTime <= FWindowEnd) [[unlikely]] {
            // Its service may have been cut: its time in the system is
            // known only now.
            const auto measure = [&](TRunMeasures& m) {
                ++m.Departed;
                m.TotalTimeInSystem += FTime - done.Arrival;
            };
            measure(FMeasures.Stations[i]);
            if (TRunMeasures* mc = ClassMeasures(i, client.Class()))
                measure(*mc);
        }
        // Told before the server is taken again.
        if (FObserver != nullptr) [[unlikely]]
            FObserver->Ended(client.Id(), i, FTime);
        // The tree still holds the departure just handled.
        bool handedOn = false;
        // A server whose duty has ended leaves as it frees.
        if (LineSize(station) > 0 && station.Departures.size() < station.Servers)
            handedOn = StartService(i, TakeNext(i));
        // If the client just started is not the earliest to finish, or none was started, the slot
        // must be moved on from the old departure by hand.
        if (!handedOn)
            FEvents.Set(i, station.Departures.empty() ? NoEvent : station.Departures.front().Key);
    }
    const TRoute& route = station.Routes[client.Class()];
    // Routing comes after the server has been handed on, so a client sent back to this station
    // joins behind those already waiting. A negative number means leaving the network, and a route
    // with a single outcome uses no draw.
    std::int64_t next = route.Fixed;
    if (route.Routed)
        next = RoutedTo(route, UniformDraw(FEngines.Routing[i * FClassCount + client.Class()]));
    if (FTime >= FWindowStart && FTime <= FWindowEnd)
        ++FMeasures.Routes[i][next < 0 ? FStations.size() : static_cast<std::size_t>(next)];
    if (next < 0)
        Leave(client, true);
    else
        Join(static_cast<std::size_t>(next), client);
}

void TNetworkSystem::HandleShift(std::size_t i)
{
    TStationState& station = FStations[i];
    // The time up to now is charged with the old staff, so this comes before Servers changes.
    AccountBusyTime(i);
    station.Shift = station.Shifts->Next(station.Shift);
    station.Servers = static_cast<std::size_t>(station.Shifts->Values[station.Shift.Piece]);
    FEvents.Set(FShifts + i, std::isfinite(station.Shift.End) ? EventKey(station.Shift.End, 0) : NoEvent);
    if (station.Discipline == TDiscipline::Ps) {
        // The busy clients stay, but each one's speed has changed with the staff.
        ScheduleShared(i);
        return;
    }
    // Several servers may come on at once: from 2 busy to 5 on duty with 4 waiting, 3 start and 1
    // stays. After a cut the loop does nothing, and busy servers leave as they free. No departure
    // is removed here, so StartService keeps the slot right by itself.
    while (LineSize(station) > 0 && station.Departures.size() < station.Servers)
        StartService(i, TakeNext(i));
}

bool TNetworkSystem::StillWaiting(const TStationState& station, std::uint64_t ticket) noexcept
{
    // Tickets below FirstTicket have been trimmed away, which happens only once their wait is
    // over.
    return ticket >= station.FirstTicket && station.Waiting[ticket - station.FirstTicket];
}

void TNetworkSystem::StopWaiting(TStationState& station, std::uint64_t ticket) noexcept
{
    station.Waiting[ticket - station.FirstTicket] = false;
    // Only a finished run at the front can be dropped, as places are counted from FirstTicket.
    // With tickets 7, 8, 9 waiting, stopping 8 trims nothing; stopping 7 then drops both and moves
    // FirstTicket to 9.
    while (!station.Waiting.empty() && !station.Waiting.front()) {
        station.Waiting.pop_front();
        ++station.FirstTicket;
    }
}

void TNetworkSystem::ScheduleAbandonment(std::size_t i) noexcept
{
    TStationState& station = FStations[i];
    // Deadlines of clients already served are left in the heap and dropped only on reaching its
    // front, which spares a search at each service start.
    while (!station.Deadlines.empty() && !StillWaiting(station, station.Deadlines.front().Ticket)) {
        std::pop_heap(station.Deadlines.begin(), station.Deadlines.end(), TDeadlineLater{});
        station.Deadlines.pop_back();
    }
    FEvents.Set(FStations.size() + FSources.size() + i,
                station.Deadlines.empty() ? NoEvent : station.Deadlines.front().Key);
}

void TNetworkSystem::HandleAbandonment(std::size_t i)
{
    TStationState& station = FStations[i];
    AccountBusyTime(i);
    std::pop_heap(station.Deadlines.begin(), station.Deadlines.end(), TDeadlineLater{});
    const TDeadline gone = station.Deadlines.back();
    station.Deadlines.pop_back();
    // The slot holds only deadlines of clients still waiting.
    MM1_ASSERT(StillWaiting(station, gone.Ticket));
    StopWaiting(station, gone.Ticket);
    const std::size_t c = gone.Client.Class();
    // The client stays in the ring, passed by when a server is freed.
    TLine& line = station.Lines[FLevel[c]];
    ++line.Gone;
    --station.Queued;
    // A ring holding only clients who left is emptied at once, since TakeNext skips such a line
    // and would not clear it.
    if (line.Ring.size() == line.Gone) {
        line.Ring.clear();
        line.Gone = 0;
    }
    if (FClassed)
        --station.ClassWaiting[c];
    const double wait = FTime - gone.Arrival;
    const auto measure = [&](TRunMeasures& m) {
        if (FTime >= FWindowStart) {
            // The wait is clipped to the window's start as in StartService, so the area under the
            // line includes those who gave up.
            m.WindowWait += gone.Arrival >= FWindowStart ? wait : FTime - FWindowStart;
            if (FTime <= FWindowEnd) {
                ++m.Abandoned;
                m.TotalAbandonedWait += wait;
                // The client counts towards the service level but never as served within it.
                if (station.ServiceLevel)
                    ++m.Reached;
            }
        }
    };
    measure(FMeasures.Stations[i]);
    if (TRunMeasures* mc = ClassMeasures(i, c))
        measure(*mc);
    if (FObserver != nullptr) [[unlikely]]
        FObserver->Abandoned(gone.Client.Id(), i, FTime);
    // The deadline handled is off the heap and its ticket is closed, so the slot moves to the next
    // client still waiting.
    ScheduleAbandonment(i);
    Leave(gone.Client, false);
}

// Ends a client's time in the network, whether it was served, turned away or gave up. Only the
// served count in the time figures, measured from Entry, its arrival from outside, and not from
// its last station. Every way out must pass here once, or the number in the network drifts.
void TNetworkSystem::Leave(const TClient& client, bool served)
{
    if (served && FTime >= FWindowStart && FTime <= FWindowEnd) {
        const double time = FTime - client.Entry;
        ++FMeasures.Left;
        ++FMeasures.Completions;
        FMeasures.TotalTimeInNetwork += time;
        FMeasures.MaxTimeInNetwork = std::max(time, FMeasures.MaxTimeInNetwork);
    }
    --FInNetwork;
}

} // namespace mm1sim
