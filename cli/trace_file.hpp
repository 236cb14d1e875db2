#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "experiment/client_trace.hpp"
#include "experiment/seeded_experiment.hpp"
#include "sim/errors.hpp"

namespace mm1sim {

// A trace file that cannot be made or written.
class ETraceFile : public Exception {
public:
    using Exception::Exception;
};

// The columns of a trace, in order.
inline constexpr const char* TraceHeader =
    "run,point,client,class,station,arrival,service_start,end,server,outcome\n";

// The --trace file: one CSV row per client and station visit of the chosen
// runs, at every point. The rows are written to PATH.writing beside it and
// renamed over PATH once whole, so that PATH never holds part of a trace.
class TTraceFile {
public:
    // A trace to `path`. Raises ETraceFile when its folder takes no file,
    // before any run. O(1).
    explicit TTraceFile(std::string path);
    ~TTraceFile();
    TTraceFile(const TTraceFile&) = delete;
    TTraceFile& operator=(const TTraceFile&) = delete;

    // Trace runs `runs` of `plan` again (each gives the figures it gave in
    // the experiment) and put the whole file in place. Raises ETraceFile,
    // PATH as it was and no scratch file left, when a write fails.
    // O(the traced runs) in time, O(one run's visits) in memory.
    void Write(const TExperimentPlan& plan, const std::vector<std::uint64_t>& runs);

private:
    std::string Path;
    std::string Scratch;
};

// The rows of one traced run, `point` its point's number, under no header.
// O(visits).
std::string TraceRows(const TNetworkModel& network, std::uint64_t run, std::size_t point,
                      const std::vector<TVisit>& visits);

} // namespace mm1sim
