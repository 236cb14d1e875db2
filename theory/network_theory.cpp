#include "theory/network_theory.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <utility>

#include "sim/errors.hpp"
#include "sim/law_sampler.hpp"
#include "theory/class_theory.hpp"
#include "theory/erlang_c.hpp"
#include "theory/mean_value_analysis.hpp"
#include "theory/qna.hpp"
#include "theory/traffic_equations.hpp"

namespace mm1sim {

namespace {

std::string NumberText(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

TNetworkTheoryBlock Absent(std::string reason)
{
    TNetworkTheoryBlock block;
    block.Reason = std::move(reason);
    return block;
}

// The block of `stations` and `network` by `method`, or none if a figure
// overflowed.
TNetworkTheoryBlock Present(std::string method, std::vector<TStationTheory> stations, TNetworkFigures network)
{
    bool finite = std::isfinite(network.Throughput) && std::isfinite(network.NumberInNetwork) &&
                  std::isfinite(network.TimeInNetwork.value_or(0)) && std::isfinite(network.CycleTime.value_or(0));
    for (const TStationTheory& s : stations)
        for (double figure : {s.Throughput, s.AverageWait, s.AverageQueueLength, s.Utilisation, s.MeanNumber,
                              s.MeanTime})
            finite = finite && std::isfinite(figure);
    if (!finite)
        return Absent("some figures overflow double precision");
    return TNetworkTheoryBlock{std::move(method), std::move(stations), network, ""};
}

// A delay station, at any law of services: nobody waits, and the number busy
// is Poisson with mean lambda S (M/G/infinity).
TStationTheory DelayStation(double rate, double meanService)
{
    const double busy = rate * meanService;
    return {.Throughput = rate, .AverageWait = 0, .AverageQueueLength = 0, .Utilisation = busy,
            .MeanNumber = busy, .MeanTime = meanService};
}

// A station with a line of rate `rate` and load below 1 whose wait in line
// is `wait`: the rest by Little's law.
TStationTheory LineStation(double rate, const TStation& s, double wait)
{
    const double queue = rate * wait;
    return {.Throughput = rate, .AverageWait = wait, .AverageQueueLength = queue,
            .Utilisation = rate * s.MeanService / static_cast<double>(s.Servers),
            .MeanNumber = queue + rate * s.MeanService, .MeanTime = wait + s.MeanService};
}

// Each station with the wait `wait(i)` gives a station with a line, and the
// network by Little's law.
template <class TWait>
TNetworkTheoryBlock OpenBlock(const TNetworkModel& network, std::span<const double> rates, std::string method,
                              TWait wait)
{
    std::vector<TStationTheory> stations;
    TNetworkFigures figures;
    for (const TSource& source : network.Sources)
        figures.Throughput += 1 / source.MeanInterarrival;
    for (std::size_t i = 0; i < network.Stations.size(); ++i) {
        const TStation& s = network.Stations[i];
        // No arrivals, no wait: the formulas would divide zero by zero.
        stations.push_back(s.Delay() ? DelayStation(rates[i], s.MeanService)
                                     : LineStation(rates[i], s, rates[i] == 0 ? 0 : wait(i)));
        figures.NumberInNetwork += stations.back().MeanNumber;
    }
    figures.TimeInNetwork = figures.NumberInNetwork / figures.Throughput;
    return Present(std::move(method), std::move(stations), figures);
}

// The first reason Jackson's product form fails for an open network, empty
// when it holds: exponential gaps at every source and exponential services
// at every station with a line (a delay station's law does not matter).
std::string NotJackson(const TNetworkModel& network)
{
    for (const TSource& source : network.Sources)
        if (source.Interarrival.Kind != TLawKind::Exponential)
            return "the arrivals at station " + network.Stations[source.Station].Name +
                   " are not exponential: no exact figures for an open network unless gaps and services are "
                   "exponential";
    for (const TStation& s : network.Stations)
        if (!s.Delay() && s.Service.Kind != TLawKind::Exponential)
            return "the services at station " + s.Name +
                   " are not exponential: no exact figures for an open network unless gaps and services are "
                   "exponential";
    return {};
}

void OpenTheory(const TNetworkModel& network, TNetworkTheory& theory)
{
    const auto rates = ArrivalRates(network);
    if (!rates) {
        const char* const reason = "the routing keeps clients among some stations for ever: no steady state";
        theory.Exact = Absent(reason);
        theory.Approximation = Absent(reason);
        return;
    }
    std::string overloaded;
    for (std::size_t i = 0; i < network.Stations.size(); ++i) {
        const TStation& s = network.Stations[i];
        if (s.Delay())
            continue;
        const double load = (*rates)[i] * s.MeanService / static_cast<double>(s.Servers);
        if (load >= 1) {
            // In the words of the single station's warning.
            theory.Warnings.push_back("station " + s.Name + ": the load " + NumberText(load) +
                                      (s.Servers > 1 ? " per server" : "") +
                                      " is 1 or more, so the line grows without bound and there is no steady "
                                      "state");
            overloaded += (overloaded.empty() ? "" : ", ") + s.Name;
        }
    }
    if (!overloaded.empty()) {
        // An overloaded station passes on fewer clients than the traffic
        // equations send it, so no station's figures would hold.
        const std::string reason = "load of 1 or more per server at station " + overloaded + ": no steady state";
        theory.Exact = Absent(reason);
        theory.Approximation = Absent(reason);
        return;
    }

    const std::string notJackson = NotJackson(network);
    if (notJackson.empty()) {
        theory.Exact = OpenBlock(network, *rates, "Jackson", [&](std::size_t i) {
            const TStation& s = network.Stations[i];
            return ErlangWait(s.Servers, 1 / (*rates)[i], s.MeanService);
        });
        theory.Approximation = Absent("the exact steady state applies");
        return;
    }
    theory.Exact = Absent(notJackson);
    // With exponential services every discipline leaves the number at a
    // station the chain of fcfs, and Jackson's figures stand (see Theory);
    // QNA's waits are fcfs's two-moment ones, which lcfs and siro share in
    // the mean but a station sharing its servers among other laws does not.
    for (const TStation& s : network.Stations)
        if (!s.Delay() && s.Discipline == TDiscipline::Ps && s.Service.Kind != TLawKind::Exponential) {
            theory.Approximation = Absent("station " + s.Name +
                                          " shares its servers (ps) with services that are not exponential, "
                                          "which QNA's first-come-first-served waits do not describe");
            return;
        }
    const auto variability = ArrivalVariability(network, *rates);
    if (!variability) {
        theory.Approximation = Absent("a law has no finite variance");
        return;
    }
    // QNA's wait at a station is the program's two-moment G/G/C wait, which
    // is Whitt's for several servers; for one server Whitt scales Kingman's
    // by a factor of Kraemer and Langenbach-Belz when c_a^2 < 1, left out
    // here so that one station alone gets the single station's figure.
    theory.Approximation = OpenBlock(network, *rates, "QNA", [&](std::size_t i) {
        const TStation& s = network.Stations[i];
        return TwoMomentWait(s.Servers, 1 / (*rates)[i], s.MeanService, (*variability)[i], SquaredCv(s.Service));
    });
}

void ClosedTheory(const TNetworkModel& network, double maxWork, TNetworkTheory& theory)
{
    theory.Approximation = Absent("no approximation for a closed network");
    for (const TStation& s : network.Stations)
        if (!s.Delay() && s.Service.Kind != TLawKind::Exponential) {
            theory.Exact = Absent("the services at station " + s.Name +
                                  " are not exponential: mean value analysis needs exponential services at "
                                  "every station with a line");
            return;
        }
    const auto visits = VisitRatios(network);
    if (!visits) {
        theory.Exact = Absent("the routing leaves the visits to some stations undetermined");
        return;
    }
    std::vector<TMvaStation> mva;
    bool loadDependent = false;
    for (std::size_t i = 0; i < network.Stations.size(); ++i) {
        const TStation& s = network.Stations[i];
        mva.push_back({.Servers = s.Servers, .Demand = (*visits)[i] * s.MeanService});
        loadDependent = loadDependent || s.Servers > 1;
    }
    const auto result = MeanValueAnalysis(mva, network.Population, maxWork);
    if (!result) {
        std::array<char, 32> text{};
        std::snprintf(text.data(), text.size(), "%.3g", maxWork);
        theory.Exact = Absent(std::string("would take more than ") + text.data() + " station-steps");
        return;
    }
    std::vector<TStationTheory> stations;
    for (std::size_t i = 0; i < network.Stations.size(); ++i) {
        const TStation& s = network.Stations[i];
        const double rate = (*visits)[i] * result->Throughput;
        // A station no client visits is idle: all its figures are 0.
        if (s.Delay() || rate == 0) {
            stations.push_back(DelayStation(rate, s.MeanService));
            continue;
        }
        // Per visit: the residence per visit to the start over the visits.
        const double time = result->Residence[i] / (*visits)[i];
        TStationTheory station = LineStation(rate, s, std::max(time - s.MeanService, 0.0));
        station.MeanNumber = result->MeanNumber[i];
        stations.push_back(station);
    }
    const double population = static_cast<double>(network.Population);
    theory.Exact = Present(loadDependent ? "load-dependent MVA" : "MVA", std::move(stations),
                           {.Throughput = result->Throughput, .NumberInNetwork = population,
                            .TimeInNetwork = std::nullopt, .CycleTime = population / result->Throughput});
}

} // namespace

TNetworkTheory NetworkTheory(const TNetworkModel& network, double maxWork)
{
    MM1_ASSERT(maxWork > 0 && std::isfinite(maxWork));
    MM1_ASSERT(!network.Stations.empty() && network.Routing.size() == network.Stations.size());
    TNetworkTheory theory;
    if (network.Scheduled()) {
        const char* const reason = "the arrival rate or the servers change over the day: no steady state";
        theory.Exact = Absent(reason);
        theory.Approximation = Absent(reason);
        return theory;
    }
    for (const TStation& s : network.Stations)
        if (s.Capacity) {
            theory.Exact = Absent("station " + s.Name +
                                  " has a limited line, which turns clients away and breaks the product form: no "
                                  "exact figures");
            theory.Approximation = Absent("no approximation for a network with a limited line");
            return theory;
        }
    for (std::size_t i = 0; i < network.Stations.size(); ++i)
        if (const TStation& s = network.Stations[i]; network.Impatient(i)) {
            theory.Exact = Absent("station " + s.Name +
                                  " has impatient clients, who leave unserved and break the product form: no "
                                  "exact figures");
            theory.Approximation = Absent("no approximation for a network with impatient clients");
            return theory;
        }
    if (network.Classes.size() == 1) {
        // One class is every client: the model without classes, its own
        // service and routing the stations'.
        TNetworkModel folded = network;
        const TClientClass& only = network.Classes.front();
        for (std::size_t i = 0; i < only.Service.size(); ++i)
            if (only.Service[i]) {
                folded.Stations[i].Service = only.Service[i]->Service;
                folded.Stations[i].MeanService = only.Service[i]->MeanService;
            }
        if (!only.Routing.empty())
            folded.Routing = only.Routing;
        folded.Classes.clear();
        return NetworkTheory(folded, maxWork);
    }
    if (!network.Classes.empty()) {
        theory.Approximation = Absent("no approximation for a model with classes");
        TClassTheory classes = ClassTheory(network);
        if (classes.Method.empty()) {
            theory.Exact = Absent(classes.Reason);
            return theory;
        }
        theory.Exact.Method = classes.Method;
        theory.Exact.ClassStations = {classes.Station};
        theory.Exact.Classes = std::move(classes.Classes);
        theory.Exact.Network = TNetworkFigures{.Throughput = classes.Throughput,
                                               .NumberInNetwork = classes.Throughput * classes.MeanTime,
                                               .TimeInNetwork = classes.MeanTime,
                                               .CycleTime = std::nullopt};
        return theory;
    }
    if (network.Closed())
        ClosedTheory(network, maxWork, theory);
    else
        OpenTheory(network, theory);
    return theory;
}

namespace {

// `f` with its rate of service starts made a count over `horizon`.
TTheoryFigures OverWindow(TTheoryFigures f, double horizon)
{
    if (f.Served)
        *f.Served *= horizon;
    return f;
}

} // namespace

TTheoryFigures ClassTheoryFigures(const TNetworkTheoryBlock& block, std::size_t station, std::size_t c,
                                  std::size_t classes, double horizon)
{
    const std::size_t at = station * classes + c;
    return at < block.Classes.size() ? OverWindow(block.Classes[at], horizon) : TTheoryFigures{};
}

TTheoryFigures StationTheoryFigures(const TNetworkTheoryBlock& block, std::size_t station, double horizon)
{
    if (station < block.ClassStations.size())
        return OverWindow(block.ClassStations[station], horizon);
    if (block.Stations.empty())
        return {};
    MM1_ASSERT(station < block.Stations.size());
    const TStationTheory& s = block.Stations[station];
    return {.Served = s.Throughput * horizon,
            .AverageWait = s.AverageWait,
            .AverageQueueLength = s.AverageQueueLength,
            .Utilisation = s.Utilisation,
            .Lost = 0,
            .TimeInSystem = s.MeanTime};
}

} // namespace mm1sim
