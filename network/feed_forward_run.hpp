#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "network/network_model.hpp"
#include "network/network_system.hpp"
#include "sim/queue_system.hpp"

namespace mm1sim {

// Whether RunFeedForward reproduces TNetworkSystem's run of `model` bit for
// bit: an open network of one class whose stations all serve first come
// first served with a fixed number of servers, an unlimited line, no
// patience, no service level and no schedule, sources without schedules,
// routing that never brings a client back to a station it has left, gaps of
// no source atomic, and services of at most one station atomic, that station
// fed by one source at most. The caller also keeps to TNetworkSystem for an
// observer, which RunFeedForward does not tell. O(stations²).
bool FeedForwardReproduces(const TNetworkModel& model) noexcept;

// Whether a run of `model` is short enough for RunFeedForward's buffers,
// which hold every client's visit of the whole run (where the engine holds
// only the clients present): at most MaxFeedForwardVisits clients expected
// from the sources over the warm-up and the window, times the stations, some
// tens of megabytes. A longer run stays on the engine. O(sources).
inline constexpr double MaxFeedForwardVisits = 1 << 19;
bool FeedForwardFits(const TNetworkModel& model) noexcept;

// The run TNetworkSystem(model, engines, grids).Run(stop) makes, for a model
// that FeedForwardReproduces: the same draws from the same streams, the same
// measures, bit for bit, the same event count, into `measures` and `events`,
// and the same grids of states into `grids` (none, or one a station).
// Returns false, the run unfinished, where TNetworkSystem would.
//
// The stations are run one after another in an order in which every station
// comes after those that send it clients, each on its arrivals, known by
// then: the sources' and the departures routed to it from upstream, merged
// in time order. A station draws each client's service as it arrives and
// starts it at the later of its arrival and the earliest free server's
// time: at one server by Lindley's recursion, its events then merged by
// selects as RunLindley merges them; at more, by a heap of its busy
// servers' departures, which gives its events in the engine's order. Its
// busy time is added event by event, and its line follows them. What
// depends on the order of the whole network's events, the number in the
// network integrated over time and the exits' times in the network, is
// summed over a merge of every station's event times. The first event past
// the window, handled in full by the engine, is then found and handled as
// it handles it. The buffers stay with the calling thread for its next run.
// Raises std::bad_alloc when the clients outgrow memory. O(events log
// servers + events log places + exits × stations); memory O(clients).
bool RunFeedForward(const TNetworkModel& model, TNetworkEngines& engines, const std::atomic<bool>& stop,
                    TNetworkMeasures& measures, std::int64_t& events, std::span<TStateGrid* const> grids = {});

} // namespace mm1sim
