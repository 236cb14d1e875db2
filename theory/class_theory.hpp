#pragma once

#include <optional>
#include <string>
#include <vector>

#include "network/network_model.hpp"
#include "theory/theory.hpp"

namespace mm1sim {

// The steady state of a station whose clients come in classes served by
// priority (or shared under ps), one class's figures at a time.
struct TClassTheory {
    // "Cobham" (non-preemptive, one server), "preemptive-resume priority",
    // "Erlang C with priorities" (several servers, one exponential service)
    // or "processor sharing"; empty without figures.
    std::string Method;
    // Per class, in the model's order, over a window of one unit of time:
    // Served is a rate. AverageWait and AverageQueueLength are unset under
    // preemptive-resume, where a client may wait more than once.
    std::vector<TTheoryFigures> Classes;
    // The station's own: its clients of every class together.
    TTheoryFigures Station;
    // Clients per unit of time, and their mean time at the station.
    double Throughput = 0;
    double MeanTime = 0;
    // Why there are no figures; empty when there are.
    std::string Reason;
};

// The theory of a model with classes: exact for one station, open, with an
// unlimited line, no patience, Poisson arrivals of every class and nobody
// sent back: Cobham's waits for one server without preemption, the
// classical times in system with preemptive-resume, Erlang C with
// priorities for several servers with one exponential service mean, and E[S]
// / (1 - rho) for each class under ps with one server. Otherwise a reason.
// Never raises. O(classes + servers).
TClassTheory ClassTheory(const TNetworkModel& network);

} // namespace mm1sim
