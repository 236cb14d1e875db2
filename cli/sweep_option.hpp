#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "network/network_model.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

// The most points a sweep takes, also the grid of two.
inline constexpr std::size_t MaxSweepPoints = 1000;

// The most options swept at once.
inline constexpr std::size_t MaxSweeps = 2;

// What --sweep asks for: one model option and the values it takes in turn.
struct TSweepSpec {
    // The option as on the command line, with its dashes ("--servers").
    std::string Option;
    // Each point's value as text, in order.
    std::vector<std::string> Values;
};

// Read "OPTION=V1,V2,..." or, for an option that takes a number,
// "OPTION=FROM:TO:STEP": the decimals FROM + i·STEP, worked out exactly, as
// far as TO, which is a point when a step lands on it. A range's points are
// written as a person writes them, in plain decimals from 1e-6 up to 1e21
// and as "1.5e-300" or "2e+75" beyond (0.1:0.3:0.1 gives 0.1, 0.2 and 0.3;
// 100000:300000:100000 gives 100000, 200000 and 300000); a list's values are
// kept as given. OPTION is a model option without its dashes:
// mean-interarrival, mean-service, horizon, servers, capacity, interarrival,
// service, warm-up, interarrival-parameter or service-parameter; or a path
// into a model file (IsModelPath), checked against the file by
// GridOfNetworkSweeps. Raises
// EOptionValue saying what is needed: an unknown option, an empty list or
// value, a step of 0 or of the wrong sign, more than MaxSweepPoints points.
// The values themselves are checked by ModelsOfSweep. O(length + points),
// on numbers as long as the decimals written.
TSweepSpec ReadSweep(std::string_view text);

// The finite `value` as a range's points are written: its shortest digits
// that read back to it, in plain decimals from 1e-6 up to 1e21 (so that a
// whole number has whole-number text, "200000") and as "2e+75" beyond. O(1).
std::string SweepValueText(double value);

// The points of one sweep, or the grid of two.
struct TSweepGrid {
    // Each point's model, in order.
    std::vector<TModelParameters> Models;
    // Each point's value of each swept option: one list per option, in the
    // order the sweeps were given.
    std::vector<std::vector<std::string>> Values;
    // A sweep of a model file's paths: each point's network; Models then
    // holds the base model at every point, for the horizon and warm-up.
    std::vector<TNetworkModel> Networks;
};

// The points of `sweeps` (one, or two of different options), the first
// sweep's values outer and the second's inner: `base` with each swept option
// set to the point's value as the command line would set it, the options in
// the order the command line applies them (servers before capacity, a law
// before its parameter). Raises EOptionValue naming the point and what it
// needs where its values do not make a valid model, and saying why for two
// sweeps of one option or a grid of more than MaxSweepPoints. O(points).
TSweepGrid GridOfSweeps(const TModelParameters& base, const std::vector<TSweepSpec>& sweeps);

// The points of `sweeps` of paths into the model file at `path` (one sweep,
// or the grid of two, as GridOfSweeps orders them): the file read with each
// point's values in place, with the horizon and warm-up of `base`. Raises
// EOptionValue for a single station's option, and naming the point and
// the file's refusal where its values do not make a valid network. O(points
// × the file's reading).
TSweepGrid GridOfNetworkSweeps(const std::string& path, const TModelParameters& base,
                               const std::vector<TSweepSpec>& sweeps);

} // namespace mm1sim
