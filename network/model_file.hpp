#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "network/network_model.hpp"
#include "sim/errors.hpp"

namespace mm1sim {

// A model file that cannot be read or describes no valid network. The message
// is one line, "FILE:LINE:COLUMN: FIELD: what is wrong", without LINE:COLUMN
// where the file holds no spot for it (a key left out) and without FIELD for a
// file that does not parse.
class EModelFile : public Exception {
public:
    using Exception::Exception;
};

// The most stations a model file may describe: the routing between them is a
// dense square of probabilities, stations² doubles.
inline constexpr std::size_t MaxStations = 1000;
// The largest model file read; a full routing square of MaxStations fits.
inline constexpr std::uint64_t MaxModelFileBytes = std::uint64_t{16} << 20;
// How far above 1 the probabilities of one routing row may sum, and how close
// to 1 a row counts as 1, so that decimals such as 0.1 + 0.2 + 0.7 are exact.
inline constexpr double RoutingTolerance = 1e-9;

// The network of the model file at `path`, YAML or JSON (which is YAML), read
// as ParseModel reads its text, with empirical files relative to the file's
// folder; messages name `path` as given. Raises EModelFile. O(size of the
// file + stations²), plus any empirical files.
TNetworkModel ReadModelFile(const std::string& path);

// The network that the model text `text` describes: stations (servers,
// capacity, service, mean-service, discipline), arrivals (interarrival, mean-interarrival)
// or population and start, and routing, each value read and refused as the
// command line's option of the same name reads it. `name` names the text in
// messages; the files of empirical laws are relative to `folder` (the working
// folder when empty). Horizon and warm-up keep their defaults. Raises
// EModelFile. O(length of the text + stations²), plus any empirical files.
TNetworkModel ParseModel(std::string_view text, std::string name, std::filesystem::path folder);

// One value of a model file set from outside: Path is "stations.STATION.KEY",
// "arrivals.STATION.KEY", "routing.FROM.TO" or "population", and Value the
// text the file would hold there.
struct TModelSetting {
    std::string Path;
    std::string Value;
};

// Whether `path` reads as a path into a model file (the form of
// TModelSetting::Path, whatever names it holds). O(length).
bool IsModelPath(std::string_view path);

// The network of the model file at `path`, as ReadModelFile reads it, with
// each of `settings` put in place first. Raises EModelFile for a setting's
// path that names no station or key the file can have there, as for anything
// the file's reading refuses. O(size of the file + stations²) a read.
TNetworkModel ReadModelFileWith(const std::string& path, const std::vector<TModelSetting>& settings);

} // namespace mm1sim
