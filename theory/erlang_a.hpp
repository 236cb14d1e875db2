#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mm1sim {

// A station with Poisson arrivals, exponential services, first come first
// served, clients in line who leave once their exponential patience runs
// out, and room for Capacity clients in all (in service and waiting), or
// unlimited room: M/M/C+M (Erlang A), M/M/C/K+M, and with no abandonment
// M/M/C and M/M/C/K.
struct TImpatientStation {
    double ArrivalRate = 0;               // lambda, positive
    double ServiceRate = 0;               // mu, positive
    std::int64_t Servers = 1;             // C, at least 1
    double AbandonRate = 0;               // theta = 1 / mean patience; 0: nobody leaves
    std::optional<std::int64_t> Capacity; // K, at least C; none: unlimited
};

// The steady state as an arrival sees it (Poisson arrivals see time
// averages). "Accepted" arrivals are those not turned away at K; the shares
// and means are over them.
struct TImpatientSteadyState {
    double WaitProbability;    // an accepted arrival finds every server busy
    double AbandonProbability; // accepted arrivals who leave before service: theta L_q / lambda_accepted
    double LossProbability;    // arrivals turned away: P(N = K), 0 without a capacity
    double MeanWait;           // mean wait in line of every accepted arrival, L_q / lambda_accepted
    double MeanWaitServed;     // mean wait of the accepted who are served, those served at once counted as 0
    // Mean time in line of those who abandon; none when nobody does.
    std::optional<double> MeanWaitAbandoned;
    double QueueLength;                // L_q, time-average number waiting
    double Utilisation;                // time-average busy servers / C
    std::vector<double> Distribution;  // P(N = n) for n = 0 .. top
    // Mass of the steady state above the top state: 0 when the top is K;
    // below 1e-15 when the chain was cut where its tail is that light.
    double TruncatedMass;
};

// The steady state of the birth-death chain of the number in system N
// (birth lambda while N < K, death min(N, C) mu + (N - C)^+ theta), or none
// when it has none (no abandonment, no capacity and lambda >= C mu). The
// chain runs to K, or where the mass above it is below 1e-15 of the total,
// whichever is first: with abandonment an unlimited station always has a
// steady state. Raises EAssertionFailed naming the field for a rate that is
// negative, zero where it must be positive, or not finite, fewer than one
// server, or a capacity below C. O(top) time and memory, top at most K.
std::optional<TImpatientSteadyState> ImpatientSteadyState(const TImpatientStation& station);

// The service level: the share of accepted arrivals who begin service after
// waiting at most `tau` (0 or more, may be infinite), those who abandon
// counting as not served in time. An arrival finding j - 1 clients in line
// reaches service after j phases of rates C mu + (i - 1) theta, i = j..1,
// racing its own patience; that race is summed over arrivals by
// uniformization of the line ahead of them (positive terms only, no
// alternating sums over the distinct rates, so nothing cancels however long
// the line), cut once at most 1e-15 of the Poisson weight or 1e-16 of the
// mass in line is left. Without abandonment and capacity it is Erlang C's
// closed form. None where ImpatientSteadyState gives none; raises as it
// does, and for a tau that is negative or NaN. O(top + J * jumps) for J
// places in line and jumps about (C mu + J theta) tau, fewer when the line
// empties first.
std::optional<double> ServedWithin(const TImpatientStation& station, double tau);

} // namespace mm1sim
