#pragma once

#include <atomic>
#include <cstdint>

#include "sim/model_parameters.hpp"
#include "sim/queue_system.hpp"
#include "sim/run_stream.hpp"

namespace mm1sim {

// Whether RunLindley reproduces TQueueSystem's run of `parameters` bit for
// bit: any number of servers, first come first served, an unlimited line, no
// patience and no service level, any warm-up and horizon, and laws not both
// atomic (deterministic or empirical), whose departures and arrivals that
// meet within the tie slack the engine handles at one time. The caller also
// keeps to TQueueSystem for an observer, which RunLindley does not tell.
// O(1).
bool LindleyReproduces(const TModelParameters& parameters) noexcept;

// The run TQueueSystem(parameters, arrivals, services, nullptr,
// grid).Run(stop) makes, for parameters that LindleyReproduces: the same
// draws from the same streams, the same measures, bit for bit, the same
// event count, into `measures` and `events`, and the same grid of states
// into `grid`, if given. Returns false, the run unfinished, where
// TQueueSystem would.
//
// The clients are drawn a block ahead, and each one's service start and
// departure follow from Lindley's recursion, or at C servers from the
// Kiefer–Wolfowitz recursion on the servers' free times, with the measures
// of its start; a merge of the arrivals and departures in the engine's order
// (a departure first at equal times) then gives what depends on the order of
// events, the busy time added event by event and the line, with the choice
// between the two kinds of event made by selects rather than branches. At C
// servers, a run in which a client at a free server leaves at the very time
// it arrived, its service lost in the rounding of the clock, is made by
// TQueueSystem on the same draws instead: the departures' time order puts
// that departure before its own arrival. Raises std::bad_alloc when the line
// outgrows memory. O(events · log C); memory O(line + block + C).
bool RunLindley(const TModelParameters& parameters, TRunEngine& arrivals, TRunEngine& services,
                const std::atomic<bool>& stop, TRunMeasures& measures, std::int64_t& events,
                TStateGrid* grid = nullptr);

} // namespace mm1sim
