#include "network/feed_forward_run.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "network/route.hpp"
#include "sim/law_sampler.hpp"

namespace mm1sim {

namespace {

constexpr double Never = std::numeric_limits<double>::infinity();

// `yes` where `pick` is 1, `no` where it is 0, by masks: the compiler keeps
// a choice between doubles by a condition as a branch where it can.
inline double Select(std::uint64_t pick, double yes, double no) noexcept
{
    const std::uint64_t mask = 0 - pick;
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(yes) & mask) |
                                 (std::bit_cast<std::uint64_t>(no) & ~mask));
}

// Whether the draws of `law` fall on a few doubles only, so that sums of
// them can meet exactly: deterministic and empirical laws, and any law
// whose spread is too narrow to leave the doubles next to its mean (a
// uniform law of CV 1e-17 draws its mean).
bool FewValues(const TLaw& law) noexcept
{
    return law.Kind == TLawKind::Deterministic || law.Kind == TLawKind::Empirical || SquaredCv(law) < 1e-12;
}

// The stations in an order in which each comes after every station that
// may send it clients, or nothing where the routing can bring a client
// back to a station it has left. O(stations²).
std::vector<std::size_t> UpstreamFirst(const TNetworkModel& model)
{
    const std::size_t n = model.Stations.size();
    std::vector<std::size_t> senders(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            senders[j] += model.Routing[i][j] > 0 ? 1 : 0;
    std::vector<std::size_t> order;
    order.reserve(n);
    for (std::size_t j = 0; j < n; ++j)
        if (senders[j] == 0)
            order.push_back(j);
    for (std::size_t k = 0; k < order.size(); ++k)
        for (std::size_t j = 0; j < n; ++j)
            if (model.Routing[order[k]][j] > 0 && --senders[j] == 0)
                order.push_back(j);
    if (order.size() < n)
        order.clear();
    return order;
}

// A client's coming to a station: when, and when it entered the network.
struct TVisit {
    double Arrival;
    double Entry;
};

// A client's leaving the network: when, and its time in the network.
struct TExit {
    double Time;
    double Stay;
};

// Visit the elements of the sorted `runs`, each ended by a stand-in at
// +infinity, in time order by `time`, those of earlier runs first at equal
// times. O(elements × runs).
template <class T, class Time, class Visit>
void MergeEach(const std::vector<const std::vector<T>*>& runs, Time time, Visit visit)
{
    std::size_t total = 0;
    for (const std::vector<T>* run : runs)
        total += run->size() - 1;
    if (runs.size() == 1) {
        for (std::size_t e = 0; e < total; ++e)
            visit((*runs[0])[e]);
        return;
    }
    // Each run's next time, side by side, for the look down them.
    std::vector<double> heads;
    std::vector<std::size_t> at(runs.size(), 0);
    for (const std::vector<T>* run : runs)
        heads.push_back(time(run->front()));
    for (std::size_t e = 0; e < total; ++e) {
        std::size_t best = 0;
        double earliest = heads[0];
        for (std::size_t r = 1; r < heads.size(); ++r) {
            const bool earlier = heads[r] < earliest;
            best = earlier ? r : best;
            earliest = earlier ? heads[r] : earliest;
        }
        const std::vector<T>& run = *runs[best];
        visit(run[at[best]]);
        heads[best] = time(run[++at[best]]);
    }
}

// A busy server's departure: its time and its client, by its place among
// the station's arrivals.
struct TBusy {
    double Time;
    std::size_t Client;
};

// The heap's order: the latest departure sinks.
struct TLater {
    bool operator()(const TBusy& a, const TBusy& b) const noexcept { return a.Time > b.Time; }
};

// One station's state once its events up to the window's end are handled.
struct TStationPass {
    // Its clients in order of arrival, those that came by the window's end,
    // and the service each drew.
    std::vector<TVisit> In;
    std::vector<double> Service;
    // Its busy servers' departures, a heap by TLater; the clients from Head
    // to Arrived wait.
    std::vector<TBusy> Busy;
    std::size_t Head = 0;
    std::size_t Arrived = 0;
    // Time of its last event, and its busy time up to then.
    double Last = 0;
    double BusyTime = 0;
    // Its departures, in order, and, where its routing draws, where each
    // went: a station, or -1 out of the network.
    std::vector<TVisit> Out;
    std::vector<std::int64_t> Next;
    // The times of its departures, and its exits, for the network's merges,
    // each ended by a stand-in at +infinity.
    std::vector<double> Departures;
    std::vector<TExit> Exits;
    std::size_t GridNext = 0;

    // Empty again, its buffers kept. O(1).
    void Clear() noexcept
    {
        In.clear();
        Service.clear();
        Busy.clear();
        Head = Arrived = 0;
        Last = BusyTime = 0;
        Out.clear();
        Next.clear();
        Departures.clear();
        Exits.clear();
        GridNext = 0;
    }
};

// What the runs on one thread keep from one run to the next: their buffers,
// emptied and filled again, so that a run in the steady state takes its
// clients' room from the heap only where a run outgrows the runs before it.
struct TWorkspace {
    std::vector<TStationPass> Passes;
    // Each source's arrival times, ended by a stand-in at +infinity.
    std::vector<std::vector<double>> Entries;
    // A station of one server: its clients' arrivals, departures and next
    // departures once the one before has left (see PassOne).
    std::vector<double> Arrivals;
    std::vector<double> Departures;
    std::vector<double> Heads;
    // The clients a station sends to one other, and a merge of two lines of
    // arrivals.
    std::vector<TVisit> Sent;
    std::vector<TVisit> Merged;
    // The entries and the exits of the whole network in time order, each
    // ended by a stand-in at +infinity.
    std::vector<double> EntryTimes;
    std::vector<double> ExitTimes;
    // The network's merges of departures and entries, two runs at a time.
    std::vector<std::vector<double>> Merges;

    // Ready for a run of `stations` stations and `sources` sources. O(stations + sources).
    void Reset(std::size_t stations, std::size_t sources)
    {
        Passes.resize(stations);
        for (TStationPass& p : Passes)
            p.Clear();
        Entries.resize(sources);
        for (std::vector<double>& e : Entries)
            e.clear();
    }
};

// `from` merged into `into`, in time order, those of `into` first at equal
// times, by way of `spare`. O(both).
void MergeInto(std::vector<TVisit>& into, const std::vector<TVisit>& from, std::vector<TVisit>& spare)
{
    spare.clear();
    spare.reserve(into.size() + from.size());
    std::size_t x = 0, y = 0;
    while (x < into.size() && y < from.size()) {
        const bool fromFirst = from[y].Arrival < into[x].Arrival;
        spare.push_back(fromFirst ? from[y] : into[x]);
        y += fromFirst ? 1 : 0;
        x += fromFirst ? 0 : 1;
    }
    spare.insert(spare.end(), into.begin() + static_cast<std::ptrdiff_t>(x), into.end());
    spare.insert(spare.end(), from.begin() + static_cast<std::ptrdiff_t>(y), from.end());
    into.swap(spare);
}

class TFeedForward {
public:
    TFeedForward(const TNetworkModel& model, TNetworkEngines& engines, const std::atomic<bool>& stop,
                 std::span<TStateGrid* const> grids, TWorkspace& work)
        : FModel(model), FEngines(engines), FStop(stop), FGrids(grids), FStart(model.WarmUp),
          FEnd(model.WarmUp + model.Horizon), FOrder(UpstreamFirst(model)), FWork(work), FPasses(work.Passes)
    {
        const std::size_t n = model.Stations.size();
        work.Reset(n, model.Sources.size());
        FMeasures.Stations.resize(n);
        FMeasures.Routes.assign(n, std::vector<std::int64_t>(n + 1, 0));
        for (std::size_t i = 0; i < n; ++i)
            FRoutes.push_back(RouteOf(model.Routing[i]));
        for (std::size_t j = 0; j < GridPoints; ++j)
            FGridTimes[j] = FEnd * static_cast<double>(j + 1) / static_cast<double>(GridPoints);
        FGridTimes[GridPoints] = Never;
    }

    bool Run(TNetworkMeasures& measures, std::int64_t& events)
    {
        std::vector<double> pending;
        if (!Arrive(pending))
            return false;
        for (const std::size_t i : FOrder) {
            const bool one = FModel.Stations[i].Servers == 1;
            if (!(FGrids.empty() ? (one ? PassOne<false>(i) : Pass<false>(i))
                                 : (one ? PassOne<true>(i) : Pass<true>(i))))
                return false;
        }
        if (Stopped())
            return false;
        // The network's events up to the window's end in time order: the
        // number in the network, the entries by then less the exits, is
        // integrated over each gap between two. Each entry and exit is an
        // event, so that the counts, moved on by one at most an event, are
        // behind only at events of one time, with no gap between them.
        std::vector<const std::vector<double>*> times;
        std::vector<const std::vector<TExit>*> exits;
        for (const std::vector<double>& e : FWork.Entries)
            times.push_back(&e);
        const auto byTime = [](double t) { return t; };
        std::vector<double>& entryTimes = FWork.EntryTimes;
        entryTimes.clear();
        MergeEach(times, byTime, [&entryTimes](double t) { entryTimes.push_back(t); });
        entryTimes.push_back(Never);
        for (const TStationPass& p : FPasses) {
            times.push_back(&p.Departures);
            exits.push_back(&p.Exits);
        }
        std::vector<double>& exitTimes = FWork.ExitTimes;
        exitTimes.clear();
        double stays = 0;
        MergeEach(exits, [](const TExit& e) { return e.Time; }, [&](const TExit& e) {
            exitTimes.push_back(e.Time);
            stays += e.Time >= FStart ? e.Stay : 0.0;
        });
        exitTimes.push_back(Never);
        const std::vector<double>& all = MergeAll(times);
        const double* const entry = entryTimes.data();
        const double* const exit = exitTimes.data();
        double area = 0;
        double lastCount = 0;
        std::size_t entered = 0;
        std::size_t left = 0;
        for (std::size_t e = 0; e + 1 < all.size(); ++e) {
            const double time = all[e];
            const auto inNetwork = static_cast<std::int64_t>(entered - left);
            area += static_cast<double>(inNetwork) * std::max(std::min(time, FEnd) - std::max(lastCount, FStart), 0.0);
            lastCount = time;
            entered += entry[entered] <= time ? 1 : 0;
            left += exit[left] <= time ? 1 : 0;
        }
        const double past = PastEnd(pending);
        const auto inNetwork = static_cast<std::int64_t>(entered - left);
        area += static_cast<double>(inNetwork) * std::max(std::min(past, FEnd) - std::max(lastCount, FStart), 0.0);
        FMeasures.NumberInNetworkArea = area;
        FMeasures.TotalTimeInNetwork = stays;
        // A station stayed as its last event left it until the window's end:
        // its busy servers count to there. At the event past the end this
        // piece is the one the engine adds; the one after it adds nothing.
        for (std::size_t i = 0; i < FPasses.size(); ++i) {
            TStationPass& p = FPasses[i];
            p.BusyTime += static_cast<double>(p.Busy.size()) *
                          std::max(std::min(past, FEnd) - std::max(p.Last, FStart), 0.0);
            FMeasures.Stations[i].BusyTime = p.BusyTime;
        }
        measures = std::move(FMeasures);
        events = static_cast<std::int64_t>(FHandled) + 1;
        return true;
    }

private:
    // The sorted `runs`, each ended by a stand-in at +infinity, merged into
    // one so ended, two at a time, in the workspace's buffers: a merge of
    // two runs goes by selects at a few cycles a time, where a look down
    // all the runs at each time would wait on a chain of comparisons.
    // O(times log runs).
    const std::vector<double>& MergeAll(std::vector<const std::vector<double>*> runs)
    {
        // A merge of n runs makes n - 1, each in a buffer of its own.
        if (FWork.Merges.size() < runs.size())
            FWork.Merges.resize(runs.size());
        std::size_t used = 0;
        while (runs.size() > 1) {
            std::size_t kept = 0;
            for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
                std::vector<double>& out = FWork.Merges[used++];
                const std::size_t total = runs[k]->size() + runs[k + 1]->size() - 2;
                out.resize(total + 1);
                // From both ends at once, the least times forward and the
                // greatest backward, two chains of loads and comparisons
                // that do not wait on each other; the times alone are kept,
                // so that which of two equal ones comes first is no matter.
                const double* const a = runs[k]->data();
                const double* const b = runs[k + 1]->data();
                const auto lastA = static_cast<std::ptrdiff_t>(runs[k]->size()) - 2;
                const auto lastB = static_cast<std::ptrdiff_t>(runs[k + 1]->size()) - 2;
                double* const o = out.data();
                std::ptrdiff_t x = 0, y = 0, xBack = lastA, yBack = lastB;
                const std::size_t half = total / 2;
                for (std::size_t z = 0; z < half; ++z) {
                    const double u = a[x];
                    const double v = b[y];
                    const std::ptrdiff_t second = v < u ? 1 : 0;
                    o[z] = std::min(v, u);
                    x += 1 - second;
                    y += second;
                    const double uBack = xBack >= 0 ? a[xBack] : -Never;
                    const double vBack = yBack >= 0 ? b[yBack] : -Never;
                    const std::ptrdiff_t firstBack = uBack > vBack ? 1 : 0;
                    o[total - 1 - z] = std::max(uBack, vBack);
                    xBack -= firstBack;
                    yBack -= 1 - firstBack;
                }
                if (total % 2 == 1)
                    o[half] = std::min(a[x], b[y]);
                o[total] = Never;
                runs[kept++] = &out;
            }
            if (runs.size() % 2 == 1)
                runs[kept++] = runs.back();
            runs.resize(kept);
        }
        return *runs.front();
    }

    // Where station `i`'s next client out goes, drawn as the engine draws
    // it.
    std::int64_t NextStation(std::size_t i)
    {
        const TRoute& route = FRoutes[i];
        if (!route.Routed)
            return route.Fixed;
        return RoutedTo(route, UniformDraw(FEngines.Routing[i]));
    }

    // Whether a stop request ends the run here: where the engine has
    // handled 1024 events by the window's end, it has looked at the request.
    bool Stopped() const noexcept { return FHandled >= 1024 && FStop.load(std::memory_order_relaxed); }

    // The sources' arrivals up to the window's end, to their stations and
    // each source's times to its entries, and each source's first past the
    // end into `pending`; false where a stop request ends the run.
    bool Arrive(std::vector<double>& pending)
    {
        for (std::size_t s = 0; s < FModel.Sources.size(); ++s) {
            const TSource& source = FModel.Sources[s];
            TLawSampler gap(source.Interarrival, source.MeanInterarrival);
            TRunEngine& engine = FEngines.Arrivals[s];
            // Two sources of one station: both send a client at time 0, the
            // first source's first, and their later arrivals never meet.
            std::vector<TVisit>& in = FPasses[source.Station].In.empty() ? FPasses[source.Station].In : FWork.Sent;
            in.clear();
            std::vector<double>& own = FWork.Entries[s];
            double time = 0;
            while (time <= FEnd) {
                in.push_back(TVisit{time, time});
                own.push_back(time);
                FMeasures.Entered += time >= FStart ? 1 : 0;
                time += gap(engine);
                if ((++FHandled & 4095) == 0 && Stopped())
                    return false;
            }
            pending.push_back(time);
            own.push_back(Never);
            if (&in == &FWork.Sent)
                MergeInto(FPasses[source.Station].In, in, FWork.Merged);
        }
        return true;
    }

    // The measures of a service start at `start` of a client who arrived
    // at `arrival`, with `line` left waiting, as the engine takes them.
    void MeasureStart(TRunMeasures& m, double arrival, double start, double service, std::size_t line) const noexcept
    {
        const double wait = start - arrival;
        if (const double end = start + service; end >= FStart && end <= FEnd) {
            ++m.Departed;
            m.TotalTimeInSystem += wait + service;
        }
        if (start >= FStart) {
            ++m.Served;
            m.TotalWait += wait;
            m.WindowWait += arrival >= FStart ? wait : start - FStart;
            m.MaxWait = std::max(wait, m.MaxWait);
            m.MaxQueue = std::max(static_cast<std::int64_t>(line), m.MaxQueue);
        }
    }

    // Station `i`'s events up to the window's end, on its arrivals, all
    // known by now; its departures handed on to the stations downstream.
    // False where a stop request ends the run.
    template <bool Gridded>
    bool Pass(std::size_t i)
    {
        TStationPass& p = FPasses[i];
        const TStation& station = FModel.Stations[i];
        const auto servers = static_cast<std::size_t>(station.Servers);
        TLawSampler draw(station.Service, station.MeanService);
        TRunEngine& engine = FEngines.Services[i];
        TRunMeasures& m = FMeasures.Stations[i];
        const std::vector<TVisit>& in = p.In;
        p.Service.resize(in.size());
        std::vector<TBusy>& busy = p.Busy;
        busy.reserve(servers);
        p.Out.reserve(in.size());
        p.Departures.reserve(in.size());
        TStateGrid* const grid = Gridded ? FGrids[i] : nullptr;
        std::size_t arrived = 0;
        std::size_t head = 0;
        double last = 0;
        double busyTime = 0;
        std::int64_t lineAtStart = 0;
        std::int64_t peak = 0;
        for (;;) {
            const double departure = busy.empty() ? Never : busy.front().Time;
            const double arrival = arrived < in.size() ? in[arrived].Arrival : Never;
            // At equal times a departure goes first; a client's own
            // departure is in the heap only once it has arrived.
            const bool leaves = departure <= arrival;
            const double time = leaves ? departure : arrival;
            if (time > FEnd)
                break;
            if constexpr (Gridded) {
                while (FGridTimes[p.GridNext] < time) {
                    grid->Waiting[p.GridNext] = static_cast<std::int64_t>(arrived - head);
                    grid->Busy[p.GridNext] = static_cast<std::int64_t>(busy.size());
                    ++p.GridNext;
                }
            }
            busyTime += static_cast<double>(busy.size()) * std::max(std::min(time, FEnd) - std::max(last, FStart), 0.0);
            last = time;
            if (leaves) {
                std::pop_heap(busy.begin(), busy.end(), TLater{});
                const std::size_t done = busy.back().Client;
                busy.pop_back();
                if (head < arrived) {
                    const std::size_t k = head++;
                    MeasureStart(m, in[k].Arrival, time, p.Service[k], arrived - head);
                    busy.push_back(TBusy{time + p.Service[k], k});
                    std::push_heap(busy.begin(), busy.end(), TLater{});
                }
                if (!Depart(i, time, in[done].Entry))
                    return false;
            } else {
                const double service = draw(engine);
                p.Service[arrived] = service;
                ++arrived;
                m.Joined += time >= FStart ? 1 : 0;
                if (busy.size() < servers) {
                    head = arrived;
                    MeasureStart(m, time, time, service, 0);
                    busy.push_back(TBusy{time + service, arrived - 1});
                    std::push_heap(busy.begin(), busy.end(), TLater{});
                } else if (time >= FStart) {
                    peak = std::max(static_cast<std::int64_t>(arrived - head), peak);
                }
            }
            if (time < FStart)
                lineAtStart = static_cast<std::int64_t>(arrived - head);
        }
        if constexpr (Gridded) {
            for (; p.GridNext < GridPoints; ++p.GridNext) {
                grid->Waiting[p.GridNext] = static_cast<std::int64_t>(arrived - head);
                grid->Busy[p.GridNext] = static_cast<std::int64_t>(busy.size());
            }
        }
        p.Head = head;
        p.Arrived = arrived;
        p.Last = last;
        p.BusyTime = busyTime;
        m.PeakQueue = std::max(lineAtStart, peak);
        HandOn(i);
        return true;
    }

    // Pass for a station of one server: its clients' starts and departures
    // first, by Lindley's recursion in absolute times, with the measures of
    // each start and each departure by the window's end, in the clients'
    // order, which is the engine's at one server; then a merge of its
    // arrivals and departures in the engine's order (a departure first at
    // equal times) for what depends on it, the busy time added event by
    // event and the line, with the choice between the two kinds of event
    // made by selects rather than branches, as RunLindley makes it.
    template <bool Gridded>
    bool PassOne(std::size_t i)
    {
        TStationPass& p = FPasses[i];
        const TStation& station = FModel.Stations[i];
        TLawSampler draw(station.Service, station.MeanService);
        TRunEngine& engine = FEngines.Services[i];
        TRunMeasures& m = FMeasures.Stations[i];
        const std::vector<TVisit>& in = p.In;
        const std::size_t clients = in.size();
        p.Service.resize(clients);
        p.Out.reserve(clients);
        p.Departures.reserve(clients);
        // Two stand-ins past the last client, arriving and leaving at
        // +infinity, so that the merge reads ahead without a test.
        std::vector<double>& arrivals = FWork.Arrivals;
        std::vector<double>& departures = FWork.Departures;
        arrivals.assign(clients + 2, Never);
        departures.assign(clients + 2, Never);
        // The server's next departure once the one before has left: this
        // client's where it was waiting then, else +infinity, the server
        // idle.
        std::vector<double>& heads = FWork.Heads;
        heads.assign(clients + 2, Never);
        double previous = 0;
        for (std::size_t k = 0; k < clients; ++k) {
            const double arrival = in[k].Arrival;
            const double service = draw(engine);
            const double start = std::max(arrival, previous);
            const std::uint64_t waits = previous > arrival ? 1 : 0;
            previous = start + service;
            p.Service[k] = service;
            arrivals[k] = arrival;
            departures[k] = previous;
            heads[k] = Select(waits, previous, Never);
            m.Joined += arrival >= FStart ? 1 : 0;
            if (start <= FEnd)
                MeasureStart(m, arrival, start, service, 0);
        }
        // The departures by the window's end, the first clients': where a
        // routing row draws, one by one in their order, as the engine draws;
        // else all to one place at once.
        const auto gone = static_cast<std::size_t>(
            std::upper_bound(departures.begin(), departures.begin() + static_cast<std::ptrdiff_t>(clients), FEnd) -
            departures.begin());
        if (FRoutes[i].Routed || FRoutes[i].Fixed < 0) {
            for (std::size_t k = 0; k < gone; ++k)
                if (!Depart(i, departures[k], in[k].Entry))
                    return false;
        } else {
            p.Out.resize(gone);
            std::int64_t inWindow = 0;
            for (std::size_t k = 0; k < gone; ++k) {
                p.Out[k] = TVisit{departures[k], in[k].Entry};
                inWindow += departures[k] >= FStart ? 1 : 0;
            }
            FMeasures.Routes[i][static_cast<std::size_t>(FRoutes[i].Fixed)] += inWindow;
            p.Departures.assign(departures.begin(), departures.begin() + static_cast<std::ptrdiff_t>(gone));
            FHandled += gone;
            if (Stopped())
                return false;
        }
        TStateGrid* const grid = Gridded ? FGrids[i] : nullptr;
        std::size_t arrived = 0;
        std::size_t served = 0;
        double arrival = arrivals[0];
        double departure = Never;
        double last = 0;
        double busyTime = 0;
        std::int64_t maxQueue = m.MaxQueue;
        std::int64_t peak = 0;
        std::int64_t lineAtStart = 0;
        for (;;) {
            const double nextArrival = arrivals[arrived + 1];
            const double afterArrival = std::min(departure, departures[arrived]);
            const double afterDeparture = heads[served + 1];
            const std::uint64_t leaves = departure <= arrival ? 1 : 0;
            const double time = std::min(departure, arrival);
            if (time > FEnd)
                break;
            // The clients present before the event; the line after it: a
            // departure hands the server to the head of the line, if any;
            // an arrival joins the line unless the server was idle.
            const auto present = static_cast<std::int64_t>(arrived - served);
            const auto departs = static_cast<std::int64_t>(leaves);
            const std::int64_t line = present - departs * std::min<std::int64_t>(present, 2);
            const std::int64_t busy = present > 0 ? 1 : 0;
            if constexpr (Gridded) {
                while (FGridTimes[p.GridNext] < time) {
                    grid->Waiting[p.GridNext] = std::max<std::int64_t>(present - 1, 0);
                    grid->Busy[p.GridNext] = busy;
                    ++p.GridNext;
                }
            }
            busyTime += static_cast<double>(busy) * std::max(std::min(time, FEnd) - std::max(last, FStart), 0.0);
            last = time;
            const std::int64_t inWindow = time >= FStart ? 1 : 0;
            maxQueue = std::max(line * (departs & inWindow), maxQueue);
            peak = std::max(line * ((1 - departs) & inWindow), peak);
            lineAtStart += (1 - inWindow) * (line - lineAtStart);
            arrival = Select(leaves, arrival, nextArrival);
            departure = Select(leaves, afterDeparture, afterArrival);
            arrived += 1 - leaves;
            served += leaves;
        }
        const std::int64_t present = static_cast<std::int64_t>(arrived - served);
        if constexpr (Gridded) {
            for (; p.GridNext < GridPoints; ++p.GridNext) {
                grid->Waiting[p.GridNext] = std::max<std::int64_t>(present - 1, 0);
                grid->Busy[p.GridNext] = present > 0 ? 1 : 0;
            }
        }
        // The state the events by the end leave: the client at `served`, if
        // any, in service until `departure`, those after it waiting.
        if (present > 0)
            p.Busy.push_back(TBusy{departure, served});
        p.Head = served + (present > 0 ? 1 : 0);
        p.Arrived = arrived;
        p.Last = last;
        p.BusyTime = busyTime;
        m.MaxQueue = maxQueue;
        m.PeakQueue = std::max(lineAtStart, peak);
        HandOn(i);
        return true;
    }

    // A client leaves station `i` at `time`, by the window's end, having
    // entered the network at `entry`: where it goes is drawn, and its
    // departure kept. False where a stop request ends the run.
    bool Depart(std::size_t i, double time, double entry)
    {
        TStationPass& p = FPasses[i];
        const std::int64_t next = NextStation(i);
        const bool inWindow = time >= FStart;
        FMeasures.Routes[i][next < 0 ? FPasses.size() : static_cast<std::size_t>(next)] += inWindow ? 1 : 0;
        p.Out.push_back(TVisit{time, entry});
        if (FRoutes[i].Routed)
            p.Next.push_back(next);
        if (next < 0) {
            const double stay = time - entry;
            p.Exits.push_back(TExit{time, stay});
            if (inWindow) {
                ++FMeasures.Left;
                ++FMeasures.Completions;
                FMeasures.MaxTimeInNetwork = std::max(stay, FMeasures.MaxTimeInNetwork);
            }
        }
        p.Departures.push_back(time);
        return (++FHandled & 4095) != 0 || !Stopped();
    }

    // Station `i`'s departures to each station downstream, in order: every
    // station sent to comes later in the order, and takes them then. A row
    // without a draw sends them all to one station.
    void HandOn(std::size_t i)
    {
        TStationPass& p = FPasses[i];
        for (std::size_t j = 0; j < FPasses.size(); ++j) {
            if (!(FModel.Routing[i][j] > 0))
                continue;
            std::vector<TVisit>& sent = FRoutes[i].Routed ? FWork.Sent : p.Out;
            if (FRoutes[i].Routed) {
                sent.clear();
                for (std::size_t k = 0; k < p.Out.size(); ++k)
                    if (p.Next[k] == static_cast<std::int64_t>(j))
                        sent.push_back(p.Out[k]);
            }
            std::vector<TVisit>& in = FPasses[j].In;
            if (in.empty())
                in.swap(sent);
            else
                MergeInto(in, sent, FWork.Merged);
        }
        p.Departures.push_back(Never);
        p.Exits.push_back(TExit{Never, 0});
    }

    // A client comes to station `j` at `time`, past the window's end: its
    // service is drawn, and starts at once if a server is free.
    void JoinPastEnd(std::size_t j, double time)
    {
        TStationPass& p = FPasses[j];
        const TStation& station = FModel.Stations[j];
        TLawSampler draw(station.Service, station.MeanService);
        const double service = draw(FEngines.Services[j]);
        if (p.Busy.size() < static_cast<std::size_t>(station.Servers))
            MeasureStart(FMeasures.Stations[j], time, time, service, 0);
    }

    // Find and handle the first event past the window's end, as the engine
    // handles it: a departure starts the next client waiting, if any, and
    // sends its own on; an arrival draws the next gap and joins. Its time.
    double PastEnd(const std::vector<double>& pending)
    {
        double time = Never;
        std::size_t station = FPasses.size();
        for (std::size_t i = 0; i < FPasses.size(); ++i)
            if (!FPasses[i].Busy.empty() && FPasses[i].Busy.front().Time < time) {
                time = FPasses[i].Busy.front().Time;
                station = i;
            }
        std::size_t source = pending.size();
        for (std::size_t s = 0; s < pending.size(); ++s)
            if (pending[s] < time) {
                time = pending[s];
                source = s;
            }
        if (source < pending.size()) {
            const TSource& src = FModel.Sources[source];
            TLawSampler gap(src.Interarrival, src.MeanInterarrival);
            gap(FEngines.Arrivals[source]);
            JoinPastEnd(src.Station, time);
        } else {
            TStationPass& p = FPasses[station];
            if (p.Head < p.Arrived) {
                const std::size_t k = p.Head++;
                MeasureStart(FMeasures.Stations[station], p.In[k].Arrival, time, p.Service[k], p.Arrived - p.Head);
            }
            if (const std::int64_t next = NextStation(station); next >= 0)
                JoinPastEnd(static_cast<std::size_t>(next), time);
        }
        return time;
    }

    const TNetworkModel& FModel;
    TNetworkEngines& FEngines;
    const std::atomic<bool>& FStop;
    std::span<TStateGrid* const> FGrids;
    double FStart;
    double FEnd;
    std::vector<std::size_t> FOrder;
    TWorkspace& FWork;
    std::vector<TStationPass>& FPasses;
    std::vector<TRoute> FRoutes;
    std::array<double, GridPoints + 1> FGridTimes{};
    TNetworkMeasures FMeasures;
    // Events handled by the window's end so far.
    std::uint64_t FHandled = 0;
};

} // namespace

bool FeedForwardReproduces(const TNetworkModel& model) noexcept
{
    const std::size_t n = model.Stations.size();
    if (model.Closed() || !model.Classes.empty() || model.Sources.empty() || n == 0 || model.Routing.size() != n)
        return false;
    // Two events meet at one time with probability zero where every source's
    // gaps and all services but one station's are continuous: each event's
    // time then holds a draw of its own. The first arrivals all come at
    // time 0, in the sources' order; a station of atomic services fed by two
    // sources could then end both services at one time.
    std::size_t fewValued = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TStation& s = model.Stations[i];
        if (s.Delay() || s.Discipline != TDiscipline::Fcfs || s.Capacity || s.Patience || s.ServiceLevel ||
            !s.ServersSchedule.Empty() || model.Routing[i].size() != n)
            return false;
        if (FewValues(s.Service)) {
            ++fewValued;
            if (std::count_if(model.Sources.begin(), model.Sources.end(),
                              [i](const TSource& source) { return source.Station == i; }) > 1)
                return false;
        }
    }
    for (const TSource& source : model.Sources)
        if (source.Station >= n || source.Class != 0 || !source.Schedule.Empty() || FewValues(source.Interarrival))
            return false;
    return fewValued <= 1 && !UpstreamFirst(model).empty();
}

bool FeedForwardFits(const TNetworkModel& model) noexcept
{
    double clients = 0;
    for (const TSource& source : model.Sources)
        clients += (model.WarmUp + model.Horizon) / source.MeanInterarrival;
    return clients * static_cast<double>(model.Stations.size()) <= MaxFeedForwardVisits;
}

bool RunFeedForward(const TNetworkModel& model, TNetworkEngines& engines, const std::atomic<bool>& stop,
                    TNetworkMeasures& measures, std::int64_t& events, std::span<TStateGrid* const> grids)
{
    static thread_local TWorkspace work;
    return TFeedForward(model, engines, stop, grids, work).Run(measures, events);
}

} // namespace mm1sim
