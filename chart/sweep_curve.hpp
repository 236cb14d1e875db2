#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/sweep_option.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

// The values between a sweep's points that its picture draws theory through,
// ascending, each with its model.
struct TSweepCurve {
    std::vector<double> X;
    std::vector<TModelParameters> Models;
};

// Where the picture places each of `values`, a sweep's points: at the number
// it reads as, where every point is one and they span more than one value;
// nothing otherwise (laws, or a single value), and the points stand side by
// side. O(points).
std::optional<std::vector<double>> SweepPositions(const std::vector<std::string>& values);

// The curve of `sweep` from `base`, the model of its first point: about 50
// values evenly from its smallest point to its largest and never past them,
// whole for an option that takes whole numbers, the points themselves left
// out (their theory is the report's); empty where SweepPositions places
// none. Raises EOptionValue naming a value that makes no model (a warm-up
// between 0 and 1e-75), so that a picture that cannot be drawn is refused
// before its runs. O(values).
TSweepCurve SweepCurve(const TModelParameters& base, const TSweepSpec& sweep);

// Whether a sweep of `option` from `base` takes whole numbers: servers,
// capacity and an Erlang law's phases; of a path into a model file, a
// station's servers and capacity, the population and a class's priority.
// O(length).
bool TakesWholeValues(const TModelParameters& base, const std::string& option);

} // namespace mm1sim
