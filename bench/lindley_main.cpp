// mm1sim-lindley [--naive | --draws] --seed S --runs N: the runs of
// mm1sim-cli's seeded experiment by the Lindley yardstick, printed as
// mm1sim-cli --format lines prints them; with --naive, the same experiment by
// the naive recursion, on its own random numbers; with --draws, the runs'
// draws alone, whose sum it prints. It exists to time the whole process
// against mm1sim-cli's.

#include <charconv>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string_view>

#include "bench/lindley.hpp"
#include "bench/naive_lindley.hpp"
#include "cli/report.hpp"
#include "experiment/summary.hpp"

using namespace mm1sim;

namespace {

bool ReadCount(std::string_view text, std::uint64_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

int main(int argc, char** argv)
{
    TExperimentPlan plan;
    plan.Runs = 100;
    bool naive = false;
    bool draws = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--naive" || option == "--draws") {
            (option == "--naive" ? naive : draws) = true;
            --i;
            continue;
        }
        std::uint64_t* target = option == "--seed" ? &plan.Seed : option == "--runs" ? &plan.Runs : nullptr;
        if (target == nullptr || i + 1 == argc || !ReadCount(argv[i + 1], *target) || plan.Runs == 0) {
            std::cerr << "usage: mm1sim-lindley [--naive | --draws] [--seed S] [--runs N]\n";
            return 2;
        }
    }
    if (naive && draws) {
        std::cerr << "usage: mm1sim-lindley [--naive | --draws] [--seed S] [--runs N]\n";
        return 2;
    }
    try {
        if (draws) {
            std::cout << "draws_sum\t" << RoundTripText(DrawsOnly(plan.Parameters, plan.Seed, 0, plan.Runs)) << '\n';
            return 0;
        }
        if (naive) {
            const TNaiveLindley::TFigures f = TNaiveLindley().Experiment(plan.Parameters, plan.Seed, plan.Runs);
            for (std::size_t q = 0; q < DesignedQuantityCount; ++q)
                std::cout << Quantities()[q].Key << "_mean\t" << RoundTripText(f.Mean[q]) << '\n'
                          << Quantities()[q].Key << "_variance\t" << RoundTripText(f.Variance[q]) << '\n';
            return 0;
        }
        const TPartialResult result = TLindley().Experiment(plan);
        // The designed model's ten lines, as mm1sim-cli prints them for M/M/1.
        for (std::size_t q = 0; q < DesignedQuantityCount; ++q) {
            const TSummary s = Summarize(result.Moments[q], 0.95);
            std::cout << Quantities()[q].Key << "_mean\t" << RoundTripText(s.Mean) << '\n'
                      << Quantities()[q].Key << "_variance\t" << RoundTripText(s.Variance) << '\n';
        }
    } catch (const std::exception& e) {
        std::cerr << "mm1sim-lindley: " << e.what() << '\n';
        return 1;
    }
}
