#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "cli/report.hpp"
#include "network/network_model.hpp"

namespace mm1sim {

// Station `i` of `network` for a picture's heading: its servers, line and
// service, and the runs' window ("3 servers, capacity 20, gamma:0.5 service
// of mean 12, horizon 480"). O(1).
QString StationFigures(const TNetworkModel& network, std::size_t i);

// The report of a network's station `i` as a single station's is drawn:
// its figures and theory at each point of the sweep (each named by its
// swept value), or in the first point's place without one. O(points).
TReport StationReport(const TReport& network, std::size_t i);

// The sweep's picture of `report`, a sweep of the paths of the model file
// `modelFile`, at its station `station`: the station's mean at each point
// with its interval and the network's theory there, under a heading that
// names the file and the station. O(points).
std::unique_ptr<QWidget> MakeStationSweepView(const TReport& report, std::size_t station,
                                              const std::string& modelFile);

// Run `run` of the experiment with `seed` on `network`, read from the file
// `modelFile`: the number waiting at station `station` over model time, as
// the run's clients' trace tells it (TraceStationDay), with the station's
// results in the title. `station` is one StationDayRefusal accepts.
// O(one run).
std::unique_ptr<QWidget> MakeStationDayView(const TNetworkModel& network, std::size_t station,
                                            const std::string& modelFile, std::uint64_t seed, std::uint64_t run);

} // namespace mm1sim
