#include "cli/checkpoint.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "experiment/part_file.hpp"

namespace mm1sim {

namespace {

std::string ScratchOf(const std::string& path) { return path + ".writing"; }

[[noreturn]] void Refuse(const std::string& path, const std::string& what, int error)
{
    throw ECheckpoint("--checkpoint: '" + path + "' " + what + ": " + std::strerror(error));
}

} // namespace

TCheckpoint::TCheckpoint(std::string path, std::chrono::duration<double> every)
    : File(std::move(path)), Every(std::chrono::duration_cast<std::chrono::steady_clock::duration>(every)),
      Last(std::chrono::steady_clock::now())
{
    // A folder that takes no file, found before the runs rather than after the
    // first interval.
    const std::string scratch = ScratchOf(File);
    const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        Refuse(File, "cannot be written", errno);
    ::close(fd);
    ::unlink(scratch.c_str());
}

bool TCheckpoint::Due() const { return std::chrono::steady_clock::now() - Last >= Every; }

void TCheckpoint::Save(const TPartialResult& done)
{
    const std::string text = PartText(done);
    const std::string scratch = ScratchOf(File);
    const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        Refuse(File, "cannot be written", errno);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(scratch.c_str());
            Refuse(File, "could not be written", error);
        }
        written += static_cast<std::size_t>(n);
    }
    // On the disk before the rename makes it the checkpoint: a crash of the
    // machine then leaves the old part or the new, never a torn one.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(scratch.c_str());
        Refuse(File, "could not be written", error);
    }
    if (std::rename(scratch.c_str(), File.c_str()) != 0) {
        const int error = errno;
        ::unlink(scratch.c_str());
        Refuse(File, "could not replace the last one", error);
    }
    Saved = done.Plan.Runs;
    Last = std::chrono::steady_clock::now();
}

TPartialResult ResumedPart(TPartialResult part, const TExperimentPlan& plan)
{
    if (part.Plan.FirstRun != plan.FirstRun)
        throw std::invalid_argument("it starts at run " + std::to_string(part.Plan.FirstRun) +
                                    ", the experiment at run " + std::to_string(plan.FirstRun));
    if (part.Plan.Runs > plan.Runs)
        throw std::invalid_argument("it holds " + std::to_string(part.Plan.Runs) + " runs, more than the " +
                                    std::to_string(plan.Runs) + " of the experiment");
    if (plan.Grid && !part.Plan.Grid)
        throw std::invalid_argument("it was written for --format lines, which keeps no grid of states, and the "
                                    "table, JSON, TSV and part file need one; resume it with --format lines");
    // The bare lines show nothing of the grid.
    if (!plan.Grid && part.Plan.Grid) {
        part.Plan.Grid = false;
        part.Grid = {};
        part.StationGrids.clear();
    }
    // The rest of the plan, or one run past it, must join the part as the
    // next range of one experiment.
    TPartialResult rest = EmptyResult(plan);
    rest.Plan.FirstRun = part.Plan.FirstRun + part.Plan.Runs;
    rest.Plan.Runs = 1;
    CheckJoinable(part, rest);
    return part;
}

} // namespace mm1sim
