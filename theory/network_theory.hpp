#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "network/network_model.hpp"
#include "theory/theory.hpp"

namespace mm1sim {

// What theory expects of one station of a network in steady state.
struct TStationTheory {
    double Throughput = 0;         // clients served per unit of time
    double AverageWait = 0;        // mean wait in line per visit (W_q)
    double AverageQueueLength = 0; // time-average number waiting (L_q)
    // Mean busy servers / servers. A delay station's servers have no number,
    // so there it is the mean number busy, which is also MeanNumber.
    double Utilisation = 0;
    double MeanNumber = 0; // time-average number at the station, waiting or served (L)
    double MeanTime = 0;   // mean time per visit, waiting and served (W)
};

// What theory expects of the network as a whole.
struct TNetworkFigures {
    // Open: clients arriving from outside, and so leaving, per unit of time.
    // Closed: services begun at the start station per unit of time.
    double Throughput = 0;
    // Time-average number of clients in the network (the population when
    // closed).
    double NumberInNetwork = 0;
    // Open only: mean time from arrival to leaving, NumberInNetwork /
    // Throughput by Little's law.
    std::optional<double> TimeInNetwork;
    // Closed only: mean time between a client's successive starts of service
    // at the start station. Each client always is in one such cycle and every
    // cycle passes the start once, so Little's law over cycles gives
    // population = Throughput x CycleTime.
    std::optional<double> CycleTime;
};

// One kind of network theory: its figures, or why there are none.
struct TNetworkTheoryBlock {
    // "Jackson", "QNA", "MVA" or "load-dependent MVA"; empty without figures.
    std::string Method;
    // In the order of the model's stations; empty without figures.
    std::vector<TStationTheory> Stations;
    std::optional<TNetworkFigures> Network;
    // Why there are no figures; empty when there are.
    std::string Reason;
    // A model with classes: each station's figures, and each class's at
    // each station (station i's class c at i * classes + c), Served a rate
    // per unit of time; Stations is then empty.
    std::vector<TTheoryFigures> ClassStations;
    std::vector<TTheoryFigures> Classes;
};

// Every figure theory gives for one network.
struct TNetworkTheory {
    // Open: Jackson's product form (traffic equations, each station as
    // M/M/C). Closed: exact mean value analysis, load-dependent where a
    // station has several servers.
    TNetworkTheoryBlock Exact;
    // Open networks whose laws are not all exponential: Whitt's Queueing
    // Network Analyzer.
    TNetworkTheoryBlock Approximation;
    // One per station of an open network whose load is 1 or more, naming it.
    std::vector<std::string> Warnings;
};

// All the steady-state theory of `network`, whose stations, routing, sources
// and start are consistent (MM1_ASSERT). Never raises otherwise: a figure
// that cannot be computed is absent with a reason. Mean value analysis is
// left out once it would take more than `maxWork` station-steps, positive
// and finite. O(stations^3) beside that.
TNetworkTheory NetworkTheory(const TNetworkModel& network, double maxWork = 5e8);

// The figures of station `station` of `block` in the single station's terms
// over a window of `horizon`: Served = throughput x horizon, Lost = 0 (an
// unlimited line loses nobody); all absent when the block has no figures.
// O(1).
TTheoryFigures StationTheoryFigures(const TNetworkTheoryBlock& block, std::size_t station, double horizon);

// The figures of class `c` (of `classes`) at station `station` of `block`
// over a window of `horizon`; all absent when the block has none. O(1).
TTheoryFigures ClassTheoryFigures(const TNetworkTheoryBlock& block, std::size_t station, std::size_t c,
                                  std::size_t classes, double horizon);

} // namespace mm1sim
