#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "network/network_model.hpp"
#include "experiment/seeded_experiment.hpp"
#include "network/network_system.hpp"

namespace mm1sim {

// How a client's visit to a station ended.
enum class TVisitOutcome {
    // Its service ended and it moved on.
    Served,
    // It found the station full.
    Lost,
    // The run ended with it still there, waiting or in service.
    Present,
    // It left the line unserved, its patience spent.
    Abandoned,
};

// Every outcome by its name in a trace.
inline constexpr std::array<std::pair<TVisitOutcome, const char*>, 4> VisitOutcomes = {{
    {TVisitOutcome::Served, "served"},
    {TVisitOutcome::Lost, "lost"},
    {TVisitOutcome::Present, "present"},
    {TVisitOutcome::Abandoned, "abandoned"},
}};

// Name of `outcome` in a trace. O(1).
const char* OutcomeName(TVisitOutcome outcome) noexcept;

// One client's visit to one station.
struct TVisit {
    std::int64_t Client = 0;
    // Its class, 0 in a model without classes.
    std::size_t Class = 0;
    std::size_t Station = 0;
    double Arrival = 0;
    // Unset for a client lost there, or still waiting at the run's end.
    std::optional<double> ServiceStart;
    // When its service ended, for a lost client its arrival, for one who
    // abandoned the time it left the line; unset for a client still there.
    std::optional<double> End;
    // The server that served it, from 1: the lowest numbered free at its
    // service start (after an interruption, at its last start); unset where it had none, and at a processor-sharing
    // station, whose servers are shared by all.
    std::optional<std::int64_t> Server;
    TVisitOutcome Outcome = TVisitOutcome::Present;

    bool operator==(const TVisit&) const = default;
};

// One run of a network told client by client.
struct TClientTrace {
    // Every visit, in the order of the arrivals that began them: time order.
    std::vector<TVisit> Visits;
    // What the run measured: the figures its row in the experiment shows.
    TNetworkMeasures Measures;
};

// Run `run` of `network` with `seed`, as the experiment runs it, traced.
// O(one run) in time, O(visits) in memory.
TClientTrace TraceClients(const TNetworkModel& network, std::uint64_t seed, std::uint64_t run);

// The points of `plan` as networks, in the order of its sweep (the model
// alone without one): a single station becomes the network of one whose run
// gives the same figures. O(points).
std::vector<TNetworkModel> PointNetworks(const TExperimentPlan& plan);

} // namespace mm1sim
