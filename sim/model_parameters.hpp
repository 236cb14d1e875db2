#pragma once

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

// What a run simulates: exponential gaps and services with these means over
// model time 0 to Horizon. Every value is positive and finite; the defaults
// are the designed model.
struct TModelParameters {
    double MeanInterarrival = mm1sim::MeanInterarrival;
    double MeanService = mm1sim::MeanService;
    double Horizon = mm1sim::Horizon;

    // Offered load rho = MeanService / MeanInterarrival; below 1 the line has a
    // steady state.
    double Load() const noexcept { return MeanService / MeanInterarrival; }

    bool operator==(const TModelParameters&) const = default;
};

} // namespace mm1sim
