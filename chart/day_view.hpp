#pragma once

#include <cstdint>
#include <memory>

#include <QString>
#include <QWidget>

#include "experiment/day_trace.hpp"

namespace mm1sim {

// What the day's picture says of the run it draws, beside its line.
struct TDaySubject {
    // The model, as the title gives it after the run and seed.
    QString Model;
    // The network's station whose line is drawn; empty for a single station.
    QString Station;
    // The run's results at the station drawn.
    TRunResult Result;
    // The measured window, [WarmUp, WarmUp + Horizon].
    double Horizon = 0;
    double WarmUp = 0;
};

// The number waiting in `trace`'s run as steps over model time, from 0 to the
// end of the run, with the window's end marked (and its start, after a
// warm-up) and the run's index, seed, `subject`'s model and its five results
// in the title. O(line changes).
std::unique_ptr<QWidget> MakeDayView(const TDayTrace& trace, const TDaySubject& subject, std::uint64_t seed);

// The same for a single station of `parameters`, whose results are the
// trace's own.
std::unique_ptr<QWidget> MakeDayView(const TDayTrace& trace, const TModelParameters& parameters,
                                     std::uint64_t seed);

} // namespace mm1sim
