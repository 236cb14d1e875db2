#pragma once

#include <cstdint>
#include <memory>

#include <QWidget>

#include "experiment/day_trace.hpp"

namespace mm1sim {

// The number waiting in `trace`'s run as steps over model time, from 0 to the
// end of the run, with the horizon marked and the run's index, seed, model
// and five results in the title. O(line changes).
std::unique_ptr<QWidget> MakeDayView(const TDayTrace& trace, const TModelParameters& parameters,
                                     std::uint64_t seed);

} // namespace mm1sim
