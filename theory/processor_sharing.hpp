#pragma once

#include <cstdint>
#include <optional>

namespace mm1sim {

// The mean time in system at a station whose `servers` share themselves
// among the n clients present, each served at rate min(1, C / n), with
// Poisson arrivals: E[S] / (1 - rho) at one server whatever the service law
// (M/G/1-PS is insensitive to it); at several servers, exponential services
// only, by the chain of the number present, whose rates min(n, C) mu are
// those of first come first served, so the Erlang C wait plus E[S]. None at
// a load per server of 1 or more, and for several servers and another law.
// O(servers).
std::optional<double> ProcessorSharingTime(std::int64_t servers, double meanInterarrival, double meanService,
                                           bool exponentialService);

} // namespace mm1sim
