/*
 * Plays one seeded run twice, once through RunSeeded for its record and once client by client, and
 * fills in the day from the visits at station 0, the only one.
 */
#include "experiment/day_trace.hpp"

#include <atomic>

#include "experiment/client_trace.hpp"
#include "experiment/station_day.hpp"
#include "network/network_model.hpp"

namespace mm1sim {

TDayTrace TraceDay(const TModelParameters& parameters, std::uint64_t seed, std::uint64_t run)
{
    TDayTrace day;
    // Never stopped, so the run always completes.
    const std::atomic<bool> never{false};
    RunSeeded(parameters, seed, run, never, day.Record);
    FillStationDay(TraceClients(SingleStation(parameters), seed, run).Visits, 0, day);
    return day;
}

} // namespace mm1sim
