#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/law.hpp"
#include "sim/option_values.hpp"

namespace mm1sim {

// The largest empirical file read: its values alone may take four times as
// much memory.
inline constexpr std::uint64_t MaxEmpiricalFileBytes = std::uint64_t{1} << 30;

// Each law by its name on the command line, and what follows the name after
// a colon: "K", "CV" or "FILE", or nothing for a law without a parameter.
struct TLawName {
    TLawKind Kind;
    std::string_view Name;
    std::string_view Parameter;
};
inline constexpr std::array<TLawName, 8> LawNames = {{
    {TLawKind::Exponential, "exponential", ""},
    {TLawKind::Deterministic, "deterministic", ""},
    {TLawKind::Erlang, "erlang", "K"},
    {TLawKind::Gamma, "gamma", "CV"},
    {TLawKind::Lognormal, "lognormal", "CV"},
    {TLawKind::Uniform, "uniform", "CV"},
    {TLawKind::Hyperexponential, "hyperexponential", "CV"},
    {TLawKind::Empirical, "empirical", "FILE"},
}};

// A law of gaps or services as the command line gives it: exponential,
// deterministic, erlang:K, gamma:CV, lognormal:CV, uniform:CV,
// hyperexponential:CV or empirical:FILE, with the ranges of LawRefusal. For
// empirical:FILE reads the file (ReadEmpiricalFile) into the law's Values,
// with Source = FILE; its mean is EmpiricalMean(law). Raises EOptionValue,
// with what the value needs, otherwise. O(length), plus the file's size.
TLaw ReadLaw(std::string_view text);

// The values of an empirical file: one positive finite decimal per line, as
// ReadPositiveDecimal takes them and at most MaxParameter, with blanks and
// tabs around it and a '\r' before the line's end allowed; blank lines and
// lines whose first non-blank is '#' are skipped. Raises EOptionValue, naming
// the file, when it cannot be read (with the system's reason), is larger than
// MaxEmpiricalFileBytes, does not fit in memory or holds no value, and naming
// the line for a bad value. O(size of the file).
std::vector<double> ReadEmpiricalFile(std::string_view path);

// The values of an empirical file's text, read as ReadEmpiricalFile does;
// `name` names the file in messages. O(text's length).
std::vector<double> ReadEmpiricalText(std::string_view text, std::string_view name);

// The mean of an empirical law's values: their exact sum (TExactSum) over
// their count in quadruple precision, rounded to a double, so that it does
// not depend on their order. Raises
// std::invalid_argument for a law without values. O(number of values).
double EmpiricalMean(const TLaw& law);

} // namespace mm1sim
