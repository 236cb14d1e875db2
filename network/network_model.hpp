#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/law.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

// Servers of a delay station: as many as there are clients, so nobody waits.
inline constexpr std::int64_t InfiniteServers = 0;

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

    bool Delay() const noexcept { return Servers == InfiniteServers; }
    bool operator==(const TStation&) const = default;
};

// Clients arriving from outside at one station, with gaps of the given law
// and mean.
struct TSource {
    std::size_t Station = 0;
    TLaw Interarrival;
    double MeanInterarrival = mm1sim::MeanInterarrival;

    bool operator==(const TSource&) const = default;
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
    // 0 for an open network.
    std::int64_t Population = 0;
    std::size_t Start = 0;
    double Horizon = mm1sim::Horizon;
    double WarmUp = 0;

    bool Closed() const noexcept { return Population > 0; }
    // The index of the station named `name`, if there is one. O(stations).
    std::optional<std::size_t> StationIndex(std::string_view name) const;
    bool operator==(const TNetworkModel&) const = default;
};

// The single station of `p` as a network: one station named "station" with
// p's servers, capacity, service and discipline, one source of p's gaps, no routing.
// O(1).
TNetworkModel SingleStation(const TModelParameters& p);

} // namespace mm1sim
