#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mm1sim {

// The families of laws that gaps between arrivals and service times follow.
enum class TLawKind : std::uint8_t {
    Exponential,
    Deterministic,
    Erlang,
    Gamma,
    Lognormal,
    Uniform,
    Hyperexponential,
    Empirical,
};

// The shape of a law of positive times; its mean is set apart (the model's
// MeanInterarrival or MeanService), so that one shape serves any mean. An
// empirical law carries its values, and its mean is theirs.
struct TLaw {
    TLawKind Kind = TLawKind::Exponential;
    // Erlang: the number of phases K (whole, at least 1). Gamma, lognormal,
    // uniform and hyperexponential: the coefficient of variation. Else 0.
    double Parameter = 0;
    // Empirical: the values drawn from with replacement, shared by every copy
    // of the law and never changed once read. Else null.
    std::shared_ptr<const std::vector<double>> Values;
    // Empirical: the file the values came from, as given. Else empty.
    std::string Source;

    // Same kind, parameter and values (compared by content, not by file name).
    // O(number of values).
    bool operator==(const TLaw& other) const
    {
        if (Kind != other.Kind || Parameter != other.Parameter)
            return false;
        if (Values == other.Values)
            return true;
        return Values != nullptr && other.Values != nullptr && *Values == *other.Values;
    }
};

} // namespace mm1sim
