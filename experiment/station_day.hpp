#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "experiment/client_trace.hpp"
#include "experiment/day_trace.hpp"
#include "network/network_model.hpp"

namespace mm1sim {

// The line at station `station` as `visits` (a run's trace, in arrival
// order) tell it, into `day`: Line and Services as TraceDay gives them for a
// single station, End the last event of the run at any station (an arrival
// turned away aside). Departures
// at one time come before arrivals, as the run handles them. Holds for a
// station whose clients leave the line only for service, once each visit
// (StationDayRefusal). O(visits log visits).
void FillStationDay(const std::vector<TVisit>& visits, std::size_t station, TDayTrace& day);

// Why the visits do not tell the line at station `station` of `network`,
// as a clause ("serves under ps, where nobody waits in a line"); empty
// where they do. A shared or delay station has no line; an impatient client
// may leave it unserved; a preempted one goes back to it unseen. O(classes).
std::string StationDayRefusal(const TNetworkModel& network, std::size_t station);

// Run `run` of the experiment with `seed` on `network`, told at station
// `station`, one StationDayRefusal accepts: Record is the run's row as the
// experiment gives it (ResultAtStation picks the station's results), and
// Line, Services and End as FillStationDay tells them from the run's
// clients' trace (TraceClients). O(one run) in time and memory.
TDayTrace TraceStationDay(const TNetworkModel& network, std::size_t station, std::uint64_t seed, std::uint64_t run);

// Station `station`'s results in a network's row: the first station's in
// Result, the others' in Stations. O(1).
const TRunResult& ResultAtStation(const TRunRow& row, std::size_t station);

} // namespace mm1sim
