#include "mpi/mpi_driver.hpp"

#include <chrono>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include <mpi.h>

#include <CLI/CLI.hpp>
#include <oneapi/tbb/info.h>

#include "cli/cli.hpp"
#include "cli/command_line.hpp"
#include "cli/interrupt.hpp"
#include "cli/options.hpp"
#include "cli/report.hpp"
#include "experiment/part_file.hpp"

namespace mm1sim {

namespace {

constexpr const char* Program = "mm1sim-mpi";

// A stream buffer that takes every character and keeps none.
class TDiscard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

struct TRank {
    int Index = 0;
    int Count = 1;
};

// Every rank's `mine` gathered on rank 0, in rank order; empty elsewhere.
std::vector<std::string> GatherStrings(const TRank& rank, const std::string& mine)
{
    const int length = static_cast<int>(mine.size());
    std::vector<int> lengths(static_cast<std::size_t>(rank.Count));
    MPI_Gather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    std::vector<int> offsets(static_cast<std::size_t>(rank.Count));
    int total = 0;
    for (int r = 0; r < rank.Count; ++r) {
        offsets[static_cast<std::size_t>(r)] = total;
        total += lengths[static_cast<std::size_t>(r)];
    }
    std::string all(static_cast<std::size_t>(rank.Index == 0 ? total : 0), '\0');
    MPI_Gatherv(mine.data(), length, MPI_CHAR, all.data(), lengths.data(), offsets.data(), MPI_CHAR, 0,
                MPI_COMM_WORLD);
    std::vector<std::string> strings;
    if (rank.Index == 0)
        for (int r = 0; r < rank.Count; ++r)
            strings.push_back(all.substr(static_cast<std::size_t>(offsets[static_cast<std::size_t>(r)]),
                                         static_cast<std::size_t>(lengths[static_cast<std::size_t>(r)])));
    return strings;
}

// Every rank's code and message; rank 0 learns all of them, and every rank
// the worst code, so they all exit alike.
int AgreeOnExit(const TRank& rank, int code, const std::string& message)
{
    int worst = 0;
    MPI_Allreduce(&code, &worst, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (worst == ExitOk)
        return ExitOk;
    // Rank 0 prints the message of the first rank that failed with the worst code.
    std::vector<int> codes(static_cast<std::size_t>(rank.Count));
    MPI_Gather(&code, 1, MPI_INT, codes.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    const std::vector<std::string> messages = GatherStrings(rank, message);
    if (rank.Index == 0)
        for (std::size_t r = 0; r < codes.size(); ++r)
            if (codes[r] == worst) {
                std::cerr << messages[r];
                break;
            }
    return worst;
}

} // namespace

int RunMpiDriver(int argc, char** argv)
{
    TRank rank;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank.Index);
    MPI_Comm_size(MPI_COMM_WORLD, &rank.Count);
    const bool printer = rank.Index == 0;

    // Every rank reads the same arguments the same way, so all of them reach
    // the same verdict on the options without talking.
    CLI::App app("Run the seeded M/M/1 experiment of mm1sim-cli across the ranks of an MPI job; rank 0 "
                 "prints. Takes the options of mm1sim-cli except --per-run and --merge.",
                 Program);
    SetUpApp(app);
    TCliOptions options;
    TCliOptionTable table(app, options);
    const auto read = [&] {
        table.Read();
        if (options.PerRunPath)
            throw CLI::ValidationError("--per-run: not available under MPI; run parts with mm1sim-cli "
                                       "--first-run and --per-run instead");
        if (!options.MergePaths.empty())
            throw CLI::ValidationError("--merge: merge part files with mm1sim-cli --merge");
    };
    // Only rank 0 speaks; the others read the line to reach the same verdict,
    // writing what they would say to a stream that takes it all and keeps
    // nothing, so that their writes succeed as rank 0's do.
    TDiscard discard;
    std::ostream silent(&discard);
    std::ostream& out = printer ? std::cout : silent;
    std::ostream& err = printer ? std::cerr : silent;
    if (const std::optional<int> code =
            ParseCommandLine(app, std::vector<std::string_view>(argv + 1, argv + argc), read, out, err))
        return *code;

    const auto start = std::chrono::steady_clock::now();
    // One seed for all ranks: rank 0's clock when none was given.
    std::uint64_t seed = 0;
    if (options.Seed) {
        seed = *options.Seed;
    } else if (printer) {
        seed = ClockSeed();
    }
    MPI_Bcast(&seed, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    WarnIfNoSteadyState(Program, err, options.Parameters);

    // Rank r takes the r-th of Count near-equal consecutive shares; ranks
    // beyond the run count take none.
    const std::uint64_t share = options.Runs / static_cast<std::uint64_t>(rank.Count);
    const std::uint64_t extra = options.Runs % static_cast<std::uint64_t>(rank.Count);
    const auto index = static_cast<std::uint64_t>(rank.Index);
    const std::uint64_t myRuns = share + (index < extra ? 1 : 0);
    const std::uint64_t myFirst = options.FirstRun + index * share + std::min(index, extra);

    int code = ExitOk;
    std::string message, part;
    try {
        TInterruptWatch interrupts;
        if (myRuns > 0) {
            TRunOptions run;
            run.Jobs = options.Jobs ? *options.Jobs : tbb::info::default_concurrency();
            run.Stop = &interrupts.Flag();
            try {
                part = PartText(RunSeededExperiment({options.Parameters, seed, myFirst, myRuns}, run));
            } catch (const ECancelled&) {
                code = interrupts.ExitCode();
                message = std::string(Program) + ": interrupted by " + interrupts.SignalName() + "\n";
            }
        }
    } catch (const std::bad_alloc&) {
        code = ExitFailure;
        message = std::string(Program) + ": Out of memory\n";
    } catch (const std::exception& e) {
        code = ExitFailure;
        message = std::string(Program) + ": " + e.what() + "\n";
    }
    code = AgreeOnExit(rank, code, message);
    if (code != ExitOk)
        return code;

    const std::vector<std::string> parts = GatherStrings(rank, part);
    // Rank 0's printing decides the exit code of every rank.
    int final = ExitOk;
    if (printer) {
        try {
            std::optional<TPartialResult> whole;
            for (const std::string& text : parts)
                if (!text.empty())
                    whole = whole ? Join(*whole, ReadPart(text)) : ReadPart(text);
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            PrintReport(std::cout, options.Format, MakeReport(*whole, options.Confidence, elapsed));
            final = Written(Program, std::cout, std::cerr);
        } catch (const std::bad_alloc&) {
            std::cerr << Program << ": Out of memory\n";
            final = ExitFailure;
        } catch (const std::exception& e) {
            std::cerr << Program << ": " << e.what() << '\n';
            final = ExitFailure;
        }
    }
    MPI_Bcast(&final, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return final;
}

} // namespace mm1sim
