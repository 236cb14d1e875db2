#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <CLI/App.hpp>

#include "chart/sweep_curve.hpp"
#include "cli/options.hpp"

namespace mm1sim {

// The picture file's format, named by its extension.
enum class TPictureFormat { Png, Svg };

// Most runs the spread is drawn from: it keeps every run's seven results,
// 56 bytes a run, 560 MB at this count.
inline constexpr std::uint64_t MaxSpreadRuns = 10'000'000;

// What mm1sim-chart was asked for, every value checked. Experiment.Sweeps
// set (one sweep) asks for the sweep's picture; at most one of Day, Transient and a sweep.
struct TChartOptions {
    // The model, seed and run count; only those fields are read.
    TCliOptions Experiment;
    // Unset: the spread of all runs; set: the trace of this run alone.
    std::optional<std::uint64_t> Day;
    // The values a sweep's theory curves pass through, checked with the
    // options; empty without a sweep.
    TSweepCurve Curve;
    // The mean state over model time across the runs, in place of the spread.
    bool Transient = false;
    // With a network (Experiment.Network): unset draws the network, set the
    // spread of this station's results, or the station drawn along a sweep
    // (SweptStation's where --station names none) or in one run (Day).
    std::optional<std::size_t> Station;
    // The model file as given, which the network's picture names.
    std::string ModelFile;
    // The level of the confidence intervals drawn.
    double Confidence = 0.95;
    // Worker threads; unset: every core the process may use.
    std::optional<int> Jobs;
    // Unset: show the picture in a window.
    std::optional<std::string> Output;
    TPictureFormat Format = TPictureFormat::Png;
    int Width = 900;
    int Height = 600;
};

// The station a sweep of `path`, a path into the model file of `network`
// (IsModelPath, without dashes), is drawn at where --station names none: the
// one the path names (stations.NAME.KEY, arrivals.NAME.KEY,
// classes.CLASS.arrivals.NAME.KEY, classes.CLASS.service.NAME.KEY); for
// routing.FROM.TO, TO, whose arrivals the route feeds, or else FROM where TO
// is not a station; the first station for population and the rest.
// O(length + stations).
std::size_t SweptStation(const TNetworkModel& network, const std::string& path);

// Every option of mm1sim-chart: the experiment options of mm1sim-cli and the
// picture's. Call Read after app.parse. O(1).
class TChartOptionTable {
public:
    TChartOptionTable(CLI::App& app, TChartOptions& options);
    // Read and check the values; raises CLI::ValidationError naming the
    // option and value.
    void Read();

private:
    CLI::App& App;
    TChartOptions& Options;
    TRawExperimentOptions Raw;
    std::string Day, Output, Width, Height, Station, Confidence, Jobs;
};

} // namespace mm1sim
