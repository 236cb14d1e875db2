/*
 * Turns replayed runs into CSV rows and puts them on disk by way of a scratch file. The
 * constructor tries out the folder by creating and deleting that scratch file, Write replays the
 * chosen runs at every point and streams their rows into it, and a rename then puts the whole over
 * the target. Failures go through Refuse, which throws with the system's own reason.
 */
#include "cli/trace_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "cli/per_run_rows.hpp"
#include "cli/report.hpp"
#include "experiment/client_trace.hpp"

namespace mm1sim {

namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& what, int error)
{
    throw ETraceFile("--trace: '" + path + "' " + what + ": " + std::strerror(error));
}

// An unset time gives an empty cell, which can't be mistaken for a time of 0.
std::string Optional(const std::optional<double>& value) { return value ? RoundTripText(*value) : ""; }

} // namespace

std::string TraceRows(const TNetworkModel& network, std::uint64_t run, std::size_t point,
                      const std::vector<TVisit>& visits)
{
    std::string rows;
    const std::string prefix = std::to_string(run) + ',' + std::to_string(point) + ',';
    for (const TVisit& v : visits) {
        rows += prefix;
        rows += std::to_string(v.Client);
        // A model without classes leaves the class unnamed.
        rows += ',' + (network.Classes.empty() ? std::string() : CsvCell(network.Classes[v.Class].Name)) + ',';
        rows += CsvCell(network.Stations[v.Station].Name) + ',';
        rows += RoundTripText(v.Arrival) + ',';
        rows += Optional(v.ServiceStart) + ',';
        rows += Optional(v.End) + ',';
        rows += (v.Server ? std::to_string(*v.Server) : std::string()) + ',';
        rows += OutcomeName(v.Outcome);
        rows += '\n';
    }
    return rows;
}

TTraceFile::TTraceFile(std::string path) : Path(std::move(path)), Scratch(Path + ".writing")
{
    std::ofstream probe(Scratch, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!probe)
        Refuse(Path, "cannot be written", errno);
    probe.close();
    std::remove(Scratch.c_str());
}

TTraceFile::~TTraceFile() { std::remove(Scratch.c_str()); }

void TTraceFile::Write(const TExperimentPlan& plan, const std::vector<std::uint64_t>& runs)
{
    std::ofstream file(Scratch, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file)
        Refuse(Path, "cannot be written", errno);
    file << TraceHeader;
    const std::vector<TNetworkModel> points = PointNetworks(plan);
    // Runs are outer and points inner: runs 3 and 5 at two points come out as 3,0 then 3,1 then
    // 5,0 then 5,1.
    for (const std::uint64_t run : runs)
        for (std::size_t p = 0; p < points.size(); ++p)
            file << TraceRows(points[p], run, p, TraceClients(points[p], plan.Seed, run).Visits);
    // Closing flushes the buffered rows, so an error that shows only then, such as a full disk,
    // still reaches the test below.
    file.close();
    if (!file) {
        // Kept before std::remove, which may overwrite errno.
        const int error = errno;
        std::remove(Scratch.c_str());
        Refuse(Path, "could not be written", error);
    }
    if (std::rename(Scratch.c_str(), Path.c_str()) != 0) {
        const int error = errno;
        std::remove(Scratch.c_str());
        Refuse(Path, "could not be put in place", error);
    }
}

} // namespace mm1sim
