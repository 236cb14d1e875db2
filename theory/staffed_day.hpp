#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "theory/erlang_a.hpp"

namespace mm1sim {

// A stretch of the day with its own arrival rate and staff. The first
// stretch begins at time 0, each other where the one before it ends.
struct TStaffingInterval {
    double Until = 0;         // end of the stretch, after its start and finite
    double ArrivalRate = 0;   // lambda in the stretch, 0 or more
    std::int64_t Servers = 1; // staff in the stretch, at least 1
};

// A day at a station of TImpatientStation's kind whose arrival rate and
// staff change at given times.
struct TStaffedDay {
    double ServiceRate = 0;               // mu, positive
    double AbandonRate = 0;               // theta, 0 or more
    std::optional<std::int64_t> Capacity; // K, at least every stretch's staff; none: unlimited
    std::vector<TStaffingInterval> Intervals;
    // P(N = n) at time 0, n = 0.., every client present with a server if one
    // is free; empty: the station starts empty.
    std::vector<double> Start;
};

// Exact expectations over one stretch [From, Until]. The time integrals are
// of the expected number; a server who stays on to finish a service after
// the staff fell counts as present until it finishes.
struct TStretchFigures {
    double From;
    double Until;
    double WaitingTime;   // integral of E[clients waiting] dt
    double BusyTime;      // integral of E[busy servers] dt
    double StaffTime;     // integral of E[servers present] dt
    double MeanWaiting;   // WaitingTime / (Until - From)
    double Utilisation;   // BusyTime / StaffTime
    double Accepted;      // arrivals let in
    double ServiceStarts; // clients who begin service, at a change of staff too
    double Completions;   // services that end
    double Abandoned;     // clients who leave the line
    double Lost;          // arrivals turned away at the capacity (0 without one)
    double WaitingAtEnd;  // E[clients waiting] at Until
    double BusyAtEnd;     // E[busy servers] at Until
    // P(N = n) at Until, n = 0 .. the top kept then (at most K); the cuts
    // bound the mass above it.
    std::vector<double> Distribution;
};

struct TStaffedDayResult {
    std::vector<TStretchFigures> Stretches; // one per interval, in order
    // Mass the cuts left out, at most the tolerance asked: each figure is a
    // sum of non-negative terms and is short of the exact one by at most
    // about this mass times its largest rate and the stretch's length.
    double TruncatedMass;
    std::int64_t Levels; // most numbers in system kept at once, 0 .. top
    std::int64_t Steps;  // uniformization jumps taken
};

// The day by uniformization of the chain of (number in system N, servers
// present S). Staff rising takes waiting clients into service at once. Staff
// falling is exact, not the plain chain with the new C: a busy server whose
// post is cut finishes its client first and leaves when it frees (the
// first servers to free leave; none takes anyone from the line), idle ones
// leave at once, so at a change to C' the state (n, s) goes to (n, max(C',
// min(s, n))), and while S > C every present server is busy and a service
// ending there takes S down by one.
// Each stretch is split into pieces of about 64 expected arrivals; each
// piece keeps the numbers in system up to where all but tolerance / (4
// pieces) of the mass lies, plus the arrivals of the piece exceeded with
// that probability (at most to the capacity), and arrivals at a top below
// the capacity are the cut's mass, not losses. So an unlimited station, or
// one with a far capacity, costs what its mass needs, not what the day's
// arrivals could reach. Each piece's Poisson weights come from Boost
// anchors every 512 jumps, so a mean number of jumps of 1e5 or more neither
// underflows nor loses precision, and its two sums (the end state, the
// integrals) are each cut where they leave out at most tolerance / (4
// pieces).
// Raises EAssertionFailed naming the fault for a service rate not positive
// and finite, an abandonment or arrival rate negative or not finite, no
// stretches, ends not increasing or not finite, a staff of less than 1
// or above the capacity, a start that is not a distribution (negative,
// summing 1 within 1e-9) or exceeds the capacity, and a tolerance outside
// (0, 1e-3] or maxWork not positive and finite. Returns a reason instead
// once the work would pass maxWork state-steps, and nothing half-done.
// O(states * jumps), at most about maxWork.
std::variant<TStaffedDayResult, std::string> StaffedDay(const TStaffedDay& day, double tolerance = 1e-12,
                                                        double maxWork = 5e8);

// StaffedDay for one stretch [0, horizon] at `station`'s constant rates,
// from `start` (empty: an empty station). Same limits and cost.
std::variant<TStaffedDayResult, std::string> ImpatientTransient(const TImpatientStation& station, double horizon,
                                                                std::vector<double> start = {},
                                                                double tolerance = 1e-12, double maxWork = 5e8);

} // namespace mm1sim
