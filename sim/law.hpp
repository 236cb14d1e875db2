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
    // Empirical: how many values, a fingerprint of them, their mean and their
    // squared coefficient of variation (population variance over the squared
    // mean). They stand for the values where those are not at hand: a law
    // read back from a part file compares and has its theory without them.
    std::uint64_t ValueCount = 0;
    std::uint64_t Fingerprint = 0;
    double ValuesMean = 0;
    double ValuesSquaredCv = 0;

    // Same kind and parameter, and for empirical laws the same values (by
    // count and fingerprint; the file name does not matter). O(1).
    bool operator==(const TLaw& other) const
    {
        return Kind == other.Kind && Parameter == other.Parameter && ValueCount == other.ValueCount &&
               Fingerprint == other.Fingerprint;
    }
};

// The empirical law of `values` read from `source`, with its count,
// fingerprint (FNV-1a over the values' bit patterns in order), mean and
// squared coefficient of variation, each computed once here. Raises
// std::invalid_argument if there are no values. O(number of values).
TLaw EmpiricalLaw(std::vector<double> values, std::string source);

} // namespace mm1sim
