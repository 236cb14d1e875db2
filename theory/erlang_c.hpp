#pragma once

#include <cstdint>
#include <optional>

namespace mm1sim {

// 1/B(k, a) for k = C and C - 1, B being Erlang's loss formula for offered
// load a: I(0) = 1, I(k) = 1 + (k / a) I(k - 1), a sum of positive terms
// that neither cancels nor turns NaN (a of 0 or infinity gives infinity or 1).
struct TErlangInverse {
    double AtC;
    double BelowC;
};

// The pair above for `servers` (at least 1) and offered load `a`. O(servers).
TErlangInverse ErlangInverse(std::int64_t servers, double a);

// Probability that an arrival waits in M/M/C (Erlang C) with C = `servers`
// and the given means, whose load per server must be below 1. O(servers).
double ErlangWaitProbability(std::int64_t servers, double meanInterarrival, double meanService);

// The mean wait in line of M/M/C, P(wait) / (C mu - lambda), with the
// arguments of ErlangWaitProbability. O(servers).
double ErlangWait(std::int64_t servers, double meanInterarrival, double meanService);

// Share of arrivals at M/M/C whose wait in line is at most `tau` (0 or
// more): the wait is 0 or, given a wait, exponential of rate C mu - lambda,
// so 1 - P(wait) e^-(C mu - lambda) tau. None at a load per server of 1 or
// more. O(servers).
std::optional<double> ErlangServedWithin(std::int64_t servers, double meanInterarrival, double meanService,
                                         double tau);

// The two-moment wait in line of G/G/C (Kingman for one server,
// Allen-Cunneen for more): the M/M/C wait scaled by (ca2 + cs2) / 2, for
// squared coefficients of variation ca2 of the gaps and cs2 of the services
// and a load per server below 1. O(servers).
double TwoMomentWait(std::int64_t servers, double meanInterarrival, double meanService, double ca2, double cs2);

} // namespace mm1sim
