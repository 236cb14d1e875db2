#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "network/schedule.hpp"
#include "sim/law.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

// Servers of a delay station: as many as there are clients, so nobody waits.
inline constexpr std::int64_t InfiniteServers = 0;

// What a station's priorities do when a client of a higher class arrives
// to find every server busy.
enum class TPriorityRule : std::uint8_t {
    // Nothing until a server frees: it then takes the highest class waiting.
    NonPreemptive,
    // It takes the server of the lowest class in service at once; the
    // interrupted client goes back to the head of its class's line and later
    // resumes with the work it had left.
    PreemptiveResume,
};

// One priority rule as the model files name it.
struct TPriorityRuleInfo {
    TPriorityRule Rule;
    std::string_view Name;
};

// Every priority rule, the default first.
inline constexpr TPriorityRuleInfo PriorityRules[] = {
    {TPriorityRule::NonPreemptive, "non-preemptive"},
    {TPriorityRule::PreemptiveResume, "preemptive-resume"},
};

// One station of a network: Servers identical servers sharing one line,
// served in the order of Discipline, at most Capacity clients at the station
// (unlimited when unset), service times of the given law and mean.
struct TStation {
    std::string Name;
    // 1 to MaxServers, or InfiniteServers.
    std::int64_t Servers = 1;
    // At least Servers; unset for an unlimited line, and always for a delay
    // station.
    std::optional<std::int64_t> Capacity;
    TLaw Service;
    double MeanService = mm1sim::MeanService;
    TDiscipline Discipline = TDiscipline::Fcfs;
    // As in TModelParameters: the clients' patience and its mean (unset:
    // infinitely patient), and the service level's TAU (unset: none).
    std::optional<TLaw> Patience = std::nullopt;
    double MeanPatience = 0;
    std::optional<double> ServiceLevel = std::nullopt;
    // Only a model with classes of different priorities makes use of it.
    TPriorityRule PriorityRule = TPriorityRule::NonPreemptive;
    // The servers on duty over the day, where they change; Servers is then
    // the most of them. A server taken off duty while busy finishes its
    // client first and leaves when it frees.
    TSchedule ServersSchedule{};

    bool Delay() const noexcept { return Servers == InfiniteServers; }
    bool operator==(const TStation&) const = default;
};

// Clients arriving from outside at one station, with gaps of the given law
// and mean.
struct TSource {
    std::size_t Station = 0;
    TLaw Interarrival;
    double MeanInterarrival = mm1sim::MeanInterarrival;
    // The class of its clients, an index into TNetworkModel::Classes (0 in a
    // model without classes).
    std::size_t Class = 0;
    // The mean gap over the day, where it changes (MeanInterarrival unused):
    // gaps are drawn with mean 1 and stretched piece by piece, as
    // TimeChanged says, so that exponential gaps make a Poisson process of
    // the schedule's rate.
    TSchedule Schedule{};

    bool operator==(const TSource&) const = default;
};

// The most classes a model may have: a client carries its class in 16 bits.
inline constexpr std::size_t MaxClasses = 1000;

// A class's service at one station where it is not the station's own, and
// its clients' patience there where it is not the station's.
struct TClassService {
    TLaw Service;
    double MeanService = mm1sim::MeanService;
    // Where OwnPatience, the class's patience there (unset: it waits as
    // long as it takes); else the station's.
    bool OwnPatience = false;
    std::optional<TLaw> Patience = std::nullopt;
    double MeanPatience = 0;

    bool operator==(const TClassService&) const = default;
};

// A class of clients: its own arrivals (the sources whose Class it is), its
// own service where it differs from a station's, its own routing if it has
// one, and its priority at every station: the smaller is served first, equal
// priorities in the station's discipline among them.
struct TClientClass {
    std::string Name;
    std::int64_t Priority = 0;
    // One per station; unset where the class is served as the station serves.
    std::vector<std::optional<TClassService>> Service;
    // Stations × stations as TNetworkModel::Routing; empty where the class
    // follows the network's routing.
    std::vector<std::vector<double>> Routing;

    bool operator==(const TClientClass&) const = default;
};

// A network of stations. A client served at station i goes on to station j
// with probability Routing[i][j] and leaves with what is left of 1. An open
// network has sources and no population; a closed one has Population clients,
// all arriving at Start at time 0, and no sources. Runs simulate model time 0
// to WarmUp + Horizon and measure [WarmUp, WarmUp + Horizon], as for one
// station.
struct TNetworkModel {
    // In the order the model gives them; names are unique.
    std::vector<TStation> Stations;
    std::vector<TSource> Sources;
    // Stations × stations; each row sums to at most 1.
    std::vector<std::vector<double>> Routing;
    // The classes of an open network, each source's class among them; empty
    // for a model of one kind of client.
    std::vector<TClientClass> Classes;
    // 0 for an open network.
    std::int64_t Population = 0;
    std::size_t Start = 0;
    double Horizon = mm1sim::Horizon;
    double WarmUp = 0;

    bool Closed() const noexcept { return Population > 0; }
    // Whether any station's servers or any source's rate follow a schedule.
    // O(stations + sources).
    bool Scheduled() const noexcept;
    // The classes a run tells apart: 1 without classes. O(1).
    std::size_t ClassCount() const noexcept { return Classes.empty() ? 1 : Classes.size(); }
    // Whether the outputs show each class beside the totals: only where
    // there are two or more, as one class's figures are the totals. O(1).
    bool ReportsClasses() const noexcept { return Classes.size() > 1; }
    // The blocks of figures a run measures: one per station, then, where
    // classes are reported, one per station and class, station i's class c
    // at Stations.size() + i * classes + c. O(1).
    std::size_t MeasuredBlocks() const noexcept
    {
        return Stations.size() * (1 + (ReportsClasses() ? Classes.size() : 0));
    }
    // What the paths of --precision-of call block `b`: a station's name, or
    // "STATION.CLASS". O(length).
    std::string BlockName(std::size_t b) const;
    // The routing row that a client of class `c` follows from station `i`.
    // O(1).
    const std::vector<double>& RoutingOf(std::size_t c, std::size_t i) const noexcept
    {
        return c < Classes.size() && !Classes[c].Routing.empty() ? Classes[c].Routing[i] : Routing[i];
    }
    // The patience of class `c`'s clients at station `i`, its law (null
    // for clients who wait as long as it takes) and mean: the class's own
    // there, else the station's. O(1).
    std::pair<const TLaw*, double> PatienceOf(std::size_t c, std::size_t i) const noexcept;
    // Whether any client may abandon station `i`. O(classes).
    bool Impatient(std::size_t i) const noexcept;
    // The index of the station named `name`, if there is one. O(stations).
    std::optional<std::size_t> StationIndex(std::string_view name) const;
    bool operator==(const TNetworkModel&) const = default;
};

// The single station of `p` as a network: one station named "station" with
// p's servers, capacity, service and discipline, one source of p's gaps, no routing.
// O(1).
TNetworkModel SingleStation(const TModelParameters& p);

} // namespace mm1sim
