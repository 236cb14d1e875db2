#pragma once

#include <array>
#include <string>
#include <string_view>

#include "sim/model_parameters.hpp"

namespace mm1sim {

// The options that set the model, in the order they are applied: a law
// before the check of its mean, the servers before the capacity.
inline constexpr std::array<const char*, 14> ModelOptionNames = {
    "--mean-interarrival", "--mean-service", "--arrival-rate", "--service-rate",  "--horizon",
    "--servers",           "--interarrival", "--service",      "--capacity",      "--warm-up",
    "--discipline",        "--mean-patience", "--patience",    "--service-level"};

// Each mean of the model with the rate that sets it as well (the mean is
// 1/rate) and the law whose mean it is: at most one of the two may be given,
// and neither beside an empirical law, whose values set the mean.
struct TMeanOption {
    const char* Mean;
    const char* Rate;
    const char* Law;
    TLaw TModelParameters::*LawOf;
};
inline constexpr std::array<TMeanOption, 2> MeanOptions = {
    {{"--mean-interarrival", "--arrival-rate", "--interarrival", &TModelParameters::Interarrival},
     {"--mean-service", "--service-rate", "--service", &TModelParameters::Service}}};

// The same, with a law's parameter: the options a sweep may vary. A law's
// parameter ("--service-parameter") is its K or CV, the law's kind kept.
inline constexpr std::array<const char*, 10> SweepableOptionNames = {
    "--mean-interarrival", "--mean-service", "--horizon",  "--servers",  "--interarrival",
    "--service",           "--capacity",     "--warm-up", "--interarrival-parameter", "--service-parameter"};

// Set the option `name` (one of ModelOptionNames or SweepableOptionNames) of
// `p` to the value `text`, as the command line reads it: an empirical law
// brings its mean with it, a rate sets its mean. Raises EOptionValue saying
// what the value needs, also for a capacity below the servers. O(length of
// text), plus the file of an empirical law.
void SetModelOption(TModelParameters& p, std::string_view name, const std::string& text);

// Whether `name` is an option that a sweep may vary. O(1).
bool IsSweepable(std::string_view name);

} // namespace mm1sim
