#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mm1sim {

// One class of clients at a station served by priority: Poisson arrivals at
// Rate, service times of the given mean and second moment E[S^2].
struct TPriorityClass {
    double Rate = 0;
    double MeanService = 0;
    double SecondMoment = 0;
};

// Each class's mean wait in line at an M/G/1 station that serves the most
// urgent class first without preempting (classes in priority order, most
// urgent first): Cobham's W_k = W0 / ((1 - s_{k-1})(1 - s_k)), with W0 the
// mean residual work in service, sum of rate E[S^2] / 2, and s_k the load of
// classes 1..k. None for every class when the classes together load the
// server fully or more. O(classes).
std::vector<std::optional<double>> NonPreemptiveWaits(std::span<const TPriorityClass> classes);

// Each class's mean time in system at an M/G/1 station where a more urgent
// class preempts at once and the interrupted client resumes its remaining
// work later: T_k = E[S_k] / (1 - s_{k-1}) + R_k / ((1 - s_{k-1})(1 - s_k)),
// R_k the residual work of classes 1..k. None for a class with s_k of 1 or
// more. O(classes).
std::vector<std::optional<double>> PreemptiveResumeTimes(std::span<const TPriorityClass> classes);

// Each class's mean wait in line at an M/M/C station with `servers` servers,
// one service mean `meanService` for every class, served without
// preemption: the Erlang C wait of all the classes together, P(wait) / (C
// mu), over (1 - s_{k-1})(1 - s_k), s_k the load per server of classes
// 1..k. None for every class when they together load the servers fully or
// more. O(servers + classes).
std::vector<std::optional<double>> MultiServerNonPreemptiveWaits(std::int64_t servers, double meanService,
                                                                 std::span<const double> rates);

} // namespace mm1sim
