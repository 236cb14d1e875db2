#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "experiment/seeded_experiment.hpp"

namespace mm1sim {

// Why no experiment has `plan`, or "" when one can: positive finite
// parameters and a run range within 2^64 whose length a count can hold. O(1).
inline std::string PlanInconsistency(const TExperimentPlan& plan)
{
    for (const double v : {plan.Parameters.MeanInterarrival, plan.Parameters.MeanService, plan.Parameters.Horizon})
        if (!std::isfinite(v) || !(v > 0))
            return "a parameter is not positive and finite";
    constexpr std::uint64_t countMax = std::numeric_limits<std::int64_t>::max();
    if (plan.Runs == 0 || plan.Runs > countMax || plan.FirstRun > std::numeric_limits<std::uint64_t>::max() - plan.Runs)
        return "no experiment has runs " + std::to_string(plan.FirstRun) + " + " + std::to_string(plan.Runs);
    return "";
}

// Why the runs of part's plan could not have given its sums, or "" when they
// could: every count equal to the runs, no even power sum below zero, and no
// |Σx^k| above runs · 2^(256k), since a value whose fourth power is a finite
// double lies below 2^256. Worked out bit by bit from the limbs, apart from
// the reader's own arithmetic. O(LimbCount · 64).
inline std::string SumsInconsistency(const TPartialResult& part)
{
    const TExperimentPlan& plan = part.Plan;
    for (std::size_t q = 0; q < part.Moments.size(); ++q) {
        const TMoments& m = part.Moments[q];
        if (m.Count() < 0 || static_cast<std::uint64_t>(m.Count()) != plan.Runs)
            return "quantity " + std::to_string(q) + " counts " + std::to_string(m.Count()) + " values";
        if (part.Bins[q].Count() != plan.Runs)
            return "quantity " + std::to_string(q) + "'s bins count " + std::to_string(part.Bins[q].Count()) +
                   " values";
        for (int k = 1; k <= 4; ++k) {
            const std::string which = "quantity " + std::to_string(q) + ", power " + std::to_string(k);
            const std::span<const std::uint64_t> limbs = m.PowerSum(k).Limbs();
            std::vector<bool> bits;
            for (const std::uint64_t limb : limbs)
                for (int b = 0; b < 64; ++b)
                    bits.push_back(((limb >> b) & 1) != 0);
            const bool negative = bits.back();
            if (negative && k % 2 == 0)
                return which + ": a negative sum of even powers";
            if (negative) {
                // The magnitude of a two's-complement number: flip every bit, add one.
                bool carry = true;
                for (std::size_t i = 0; i < bits.size(); ++i) {
                    const bool flipped = !bits[i];
                    bits[i] = flipped != carry;
                    carry = flipped && carry;
                }
            }
            // The magnitude in units of 2^-1074 against runs · 2^(256k + 1074):
            // the 64 bits from that exponent up, then whether any lower bit is set.
            const std::size_t e = static_cast<std::size_t>(256 * k + 1074);
            std::uint64_t high = 0;
            bool beyond = false;
            for (std::size_t i = e; i < bits.size(); ++i) {
                if (i - e < 64)
                    high |= static_cast<std::uint64_t>(bits[i]) << (i - e);
                else
                    beyond = beyond || bits[i];
            }
            bool lower = false;
            for (std::size_t i = 0; i < e; ++i)
                lower = lower || bits[i];
            if (beyond || high > plan.Runs || (high == plan.Runs && lower))
                return which + ": more than " + std::to_string(plan.Runs) + " values could add up to";
        }
    }
    return "";
}

// Why no experiment could have given `part`, or "" when one could. O(LimbCount · 64).
inline std::string Inconsistency(const TPartialResult& part)
{
    const std::string plan = PlanInconsistency(part.Plan);
    return plan.empty() ? SumsInconsistency(part) : plan;
}

} // namespace mm1sim
