#pragma once

#include <cstdint>
#include <optional>

#include "sim/discipline.hpp"
#include "sim/law.hpp"

namespace mm1sim {

// Mean gap between consecutive arrivals in the designed model.
inline constexpr double MeanInterarrival = 60;
// Mean service time in the designed model.
inline constexpr double MeanService = 45;
// End of the simulated interval in the designed model; also the divisor of the
// average queue length.
inline constexpr double Horizon = 28800;

// The largest mean or horizon an experiment takes. Every time a run handles
// then stays below about 4e76 (the horizon, plus a draw of at most 37 means),
// so the fourth powers that the statistics sum stay finite.
inline constexpr double MaxParameter = 1e75;
// The smallest mean (and nonzero warm-up) an experiment takes, the mirror of
// the largest: the squares and fourth powers of times of that order stay
// normal doubles, so the spread of every quantity and its intervals keep
// their precision. The horizon needs no such bound.
inline constexpr double MinParameter = 1e-75;

// The most servers a model may have.
inline constexpr std::int64_t MaxServers = 1'000'000;

// What a run simulates: gaps between arrivals and service times of the given
// laws and means, Servers identical servers sharing one line served by
// Discipline, at most Capacity clients in the system (unlimited when unset), over
// model time 0 to WarmUp + Horizon, measured over [WarmUp, WarmUp + Horizon].
// Every time is positive and finite (WarmUp may be 0); the defaults are the
// designed model.
struct TModelParameters {
    TModelParameters() = default;
    // M/M/1 with an unlimited line and these means and horizon. O(1).
    TModelParameters(double meanInterarrival, double meanService, double horizon)
        : MeanInterarrival(meanInterarrival), MeanService(meanService), Horizon(horizon)
    {
    }

    double MeanInterarrival = mm1sim::MeanInterarrival;
    double MeanService = mm1sim::MeanService;
    double Horizon = mm1sim::Horizon;
    // 1 to MaxServers.
    std::int64_t Servers = 1;
    // At least Servers; unset for an unlimited line.
    std::optional<std::int64_t> Capacity;
    TLaw Interarrival;
    TLaw Service;
    // Model time run before measuring starts; 0 measures from the start.
    double WarmUp = 0;
    // Who is served next. Any other than first come first served runs as a
    // one-station network (SingleStation) on the network's engine.
    TDiscipline Discipline = TDiscipline::Fcfs;
    // The law of each client's patience, the longest it waits in line before
    // it leaves unserved (abandons), of mean MeanPatience; unset for clients
    // who wait as long as it takes. A station with patience runs as a
    // one-station network (SingleStation) on the network's engine.
    std::optional<TLaw> Patience = std::nullopt;
    double MeanPatience = 0;
    // The wait TAU (0 or more) that the share served within it counts
    // against; unset for none. Set, the station runs on the network's engine.
    std::optional<double> ServiceLevel = std::nullopt;

    // Offered load per server rho = MeanService / (Servers * MeanInterarrival);
    // below 1 an unlimited line has a steady state.
    double Load() const noexcept { return MeanService / (static_cast<double>(Servers) * MeanInterarrival); }
    // Arrivals per unit of time, 1 / MeanInterarrival. O(1).
    double ArrivalRate() const noexcept { return 1 / MeanInterarrival; }
    // Services per unit of time of one busy server, 1 / MeanService. O(1).
    double ServiceRate() const noexcept { return 1 / MeanService; }
    // Exponential gaps and services: the number in system is a birth-death
    // chain, with exact theory.
    bool Markovian() const noexcept
    {
        return Interarrival.Kind == TLawKind::Exponential && Service.Kind == TLawKind::Exponential;
    }

    // Runs on the network's engine: a discipline other than fcfs, patience
    // or a service level. O(1).
    bool NeedsNetworkEngine() const noexcept
    {
        return Discipline != TDiscipline::Fcfs || Patience || ServiceLevel;
    }

    bool operator==(const TModelParameters&) const = default;
};

} // namespace mm1sim
