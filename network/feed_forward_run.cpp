#include "network/feed_forward_run.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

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

// The sorted runs in `runs` merged into one, by `time`, those earlier in
// `runs` first at equal times. O(total log runs).
template <class T, class Time>
std::vector<T> MergeRuns(std::vector<std::vector<T>> runs, Time time)
{
    std::erase_if(runs, [](const std::vector<T>& run) { return run.empty(); });
    if (runs.empty())
        return {};
    while (runs.size() > 1) {
        std::vector<std::vector<T>> merged;
        merged.reserve((runs.size() + 1) / 2);
        for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
            const std::vector<T>& a = runs[k];
            const std::vector<T>& b = runs[k + 1];
            std::vector<T>& out = merged.emplace_back(a.size() + b.size());
            std::size_t x = 0, y = 0, z = 0;
            while (x < a.size() && y < b.size()) {
                const bool fromB = time(b[y]) < time(a[x]);
                out[z++] = fromB ? b[y] : a[x];
                y += fromB ? 1 : 0;
                x += fromB ? 0 : 1;
            }
            std::copy(a.begin() + static_cast<std::ptrdiff_t>(x), a.end(), out.begin() + static_cast<std::ptrdiff_t>(z));
            z += a.size() - x;
            std::copy(b.begin() + static_cast<std::ptrdiff_t>(y), b.end(), out.begin() + static_cast<std::ptrdiff_t>(z));
        }
        if (runs.size() % 2 == 1)
            merged.push_back(std::move(runs.back()));
        runs = std::move(merged);
    }
    return std::move(runs.front());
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
    // The times of its departures, and its exits, for the network's merges.
    std::vector<double> Departures;
    std::vector<TExit> Exits;
    std::size_t GridNext = 0;
};

class TFeedForward {
public:
    TFeedForward(const TNetworkModel& model, TNetworkEngines& engines, const std::atomic<bool>& stop,
                 std::span<TStateGrid* const> grids)
        : FModel(model), FEngines(engines), FStop(stop), FGrids(grids), FStart(model.WarmUp),
          FEnd(model.WarmUp + model.Horizon), FOrder(UpstreamFirst(model)), FPasses(model.Stations.size())
    {
        const std::size_t n = model.Stations.size();
        FMeasures.Stations.resize(n);
        FMeasures.Routes.assign(n, std::vector<std::int64_t>(n + 1, 0));
        for (std::size_t i = 0; i < n; ++i)
            FRoutes.push_back(Route(model.Routing[i]));
        for (std::size_t j = 0; j < GridPoints; ++j)
            FGridTimes[j] = FEnd * static_cast<double>(j + 1) / static_cast<double>(GridPoints);
        FGridTimes[GridPoints] = Never;
    }

    bool Run(TNetworkMeasures& measures, std::int64_t& events)
    {
        std::vector<std::vector<double>> entries;
        std::vector<double> pending;
        if (!Arrive(entries, pending))
            return false;
        std::vector<std::vector<double>> times = entries;
        std::vector<std::vector<TExit>> exits;
        for (const std::size_t i : FOrder) {
            const bool one = FModel.Stations[i].Servers == 1;
            if (!(FGrids.empty() ? (one ? PassOne<false>(i) : Pass<false>(i))
                                 : (one ? PassOne<true>(i) : Pass<true>(i))))
                return false;
            times.push_back(std::move(FPasses[i].Departures));
            exits.push_back(std::move(FPasses[i].Exits));
        }
        if (Stopped())
            return false;
        // The network's events up to the window's end in time order: the
        // number in the network, the entries by then less the exits, is
        // integrated over each gap between two. Each entry and exit is an
        // event, so that the counts, moved on by one at most an event, are
        // behind only at events of one time, with no gap between them.
        const auto byTime = [](double t) { return t; };
        const std::vector<double> all = MergeRuns(std::move(times), byTime);
        std::vector<double> in = MergeRuns(std::move(entries), byTime);
        const std::vector<TExit> out = MergeRuns(std::move(exits), [](const TExit& e) { return e.Time; });
        in.push_back(Never);
        std::vector<double> outTimes(out.size() + 1, Never);
        double stays = 0;
        for (std::size_t k = 0; k < out.size(); ++k) {
            outTimes[k] = out[k].Time;
            stays += out[k].Time >= FStart ? out[k].Stay : 0.0;
        }
        double area = 0;
        double lastCount = 0;
        std::size_t entered = 0;
        std::size_t left = 0;
        for (const double time : all) {
            const auto inNetwork = static_cast<std::int64_t>(entered - left);
            area += static_cast<double>(inNetwork) * std::max(std::min(time, FEnd) - std::max(lastCount, FStart), 0.0);
            lastCount = time;
            entered += in[entered] <= time ? 1 : 0;
            left += outTimes[left] <= time ? 1 : 0;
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
    // Where a routing row sends a client, as TNetworkSystem keeps it.
    struct TRoute {
        std::vector<double> Cumulative;
        bool Routed = false;
        std::int64_t Fixed = -1;
    };

    static TRoute Route(const std::vector<double>& row)
    {
        TRoute route;
        double sum = 0;
        std::size_t nonzero = 0;
        for (std::size_t j = 0; j < row.size(); ++j) {
            sum += row[j];
            route.Cumulative.push_back(sum);
            if (row[j] > 0) {
                ++nonzero;
                route.Fixed = static_cast<std::int64_t>(j);
            }
        }
        route.Routed = !(nonzero == 0 || (nonzero == 1 && sum == 1));
        if (nonzero == 0)
            route.Fixed = -1;
        return route;
    }

    // Where station `i`'s next client out goes, drawn as the engine draws
    // it.
    std::int64_t NextStation(std::size_t i)
    {
        const TRoute& route = FRoutes[i];
        if (!route.Routed)
            return route.Fixed;
        const double u = UniformDraw(FEngines.Routing[i]);
        const auto it = std::upper_bound(route.Cumulative.begin(), route.Cumulative.end(), u);
        return it == route.Cumulative.end() ? -1 : it - route.Cumulative.begin();
    }

    // Whether a stop request ends the run here: where the engine has
    // handled 1024 events by the window's end, it has looked at the request.
    bool Stopped() const noexcept { return FHandled >= 1024 && FStop.load(std::memory_order_relaxed); }

    // The sources' arrivals up to the window's end, each source's times
    // into `entries` and its first past the end into `pending`; false where
    // a stop request ends the run.
    bool Arrive(std::vector<std::vector<double>>& entries, std::vector<double>& pending)
    {
        for (std::size_t s = 0; s < FModel.Sources.size(); ++s) {
            const TSource& source = FModel.Sources[s];
            TLawSampler gap(source.Interarrival, source.MeanInterarrival);
            TRunEngine& engine = FEngines.Arrivals[s];
            std::vector<TVisit>& in = FPasses[source.Station].In;
            std::vector<double>& own = entries.emplace_back();
            const std::size_t first = in.size();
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
            // Two sources of one station: both send a client at time 0,
            // the first source's first, and their later arrivals never meet.
            if (first > 0)
                std::inplace_merge(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(first), in.end(),
                                   [](const TVisit& a, const TVisit& b) { return a.Arrival < b.Arrival; });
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
        std::vector<double> arrivals(clients + 2, Never);
        std::vector<double> departures(clients + 2, Never);
        // The server's next departure once the one before has left: this
        // client's where it was waiting then, else +infinity, the server
        // idle.
        std::vector<double> heads(clients + 2, Never);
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
            if (previous <= FEnd && !Depart(i, previous, in[k].Entry))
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
            std::vector<TVisit> sent;
            if (FRoutes[i].Routed) {
                for (std::size_t k = 0; k < p.Out.size(); ++k)
                    if (p.Next[k] == static_cast<std::int64_t>(j))
                        sent.push_back(p.Out[k]);
            } else {
                sent = std::move(p.Out);
            }
            FPasses[j].In = MergeRuns(std::vector<std::vector<TVisit>>{std::move(FPasses[j].In), std::move(sent)},
                                      [](const TVisit& v) { return v.Arrival; });
        }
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
    std::vector<TStationPass> FPasses;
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

bool RunFeedForward(const TNetworkModel& model, TNetworkEngines& engines, const std::atomic<bool>& stop,
                    TNetworkMeasures& measures, std::int64_t& events, std::span<TStateGrid* const> grids)
{
    return TFeedForward(model, engines, stop, grids).Run(measures, events);
}

} // namespace mm1sim
