#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "experiment/seeded_experiment.hpp"
#include "sim/errors.hpp"

namespace mm1sim {

// A checkpoint could not be written; the message names the file and why.
class ECheckpoint : public Exception {
public:
    using Exception::Exception;
};

// The part file of an experiment's runs finished so far from its first run
// without a gap, kept at one path and replaced whole each time: the text is
// written to PATH.writing beside it, flushed to the disk and renamed over
// PATH, so that the file is always a whole part, the last or the one before.
class TCheckpoint {
public:
    // Save to `path` when Due, every `every`. Raises ECheckpoint when the
    // folder cannot take the scratch file, before any run. O(1).
    TCheckpoint(std::string path, std::chrono::duration<double> every);

    // Whether `every` has passed since the last save, or since construction. O(1).
    bool Due() const;
    // Replace the file with the part text of `done`. Raises ECheckpoint, the
    // file left as it was and no scratch file behind. O(size of the text).
    void Save(const TPartialResult& done);
    // The path, as given.
    const std::string& Path() const { return File; }
    // The runs of the part last saved; 0 before the first save.
    std::uint64_t SavedRuns() const { return Saved; }

private:
    std::string File;
    std::uint64_t Saved = 0;
    std::chrono::steady_clock::duration Every;
    std::chrono::steady_clock::time_point Last;
};

// `part` as the first runs of `plan`, to resume it: the same model, sweep
// and seed, from plan.FirstRun on and no further than its last run; a grid of
// states that the plan does not keep is dropped. Raises std::invalid_argument,
// saying why, for another experiment's part or one without the grid the plan
// keeps. O(points).
TPartialResult ResumedPart(TPartialResult part, const TExperimentPlan& plan);

} // namespace mm1sim
