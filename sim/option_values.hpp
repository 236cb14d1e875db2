#pragma once

#include <cstdint>
#include <string_view>

#include "sim/errors.hpp"

namespace mm1sim {

// An option value that does not read as what the option needs; the message
// says what it needs, without the option's name.
class EOptionValue : public Exception {
public:
    using Exception::Exception;
};

// Whether `text` is a plain decimal: digits with at most one '.', at least
// one digit, then an optional exponent of 'e' or 'E', an optional sign and
// digits; no sign in front, no blanks, hex, "inf" or "nan", which
// std::from_chars alone would take. O(length).
bool IsPlainDecimal(std::string_view text);

// A positive finite decimal such as "60", "0.5", "1e3" or "2.5E-3", with '.'
// whatever the locale: no sign, blanks, hex, "inf" or "nan". Raises
// EOptionValue otherwise or when it overflows or rounds to zero. O(length).
double ReadPositiveDecimal(std::string_view text);

// A seed: a decimal 0 to 2^64 - 1 or "0x" (or "0X") and 1 to 16 hex digits
// of either case. Raises EOptionValue otherwise. O(length).
std::uint64_t ReadSeed(std::string_view text);

// A whole decimal number from `least` to `most`, digits only. Raises
// EOptionValue otherwise. O(length).
std::uint64_t ReadCount(std::string_view text, std::uint64_t least, std::uint64_t most);

// A confidence level strictly between 0 and 1, as a decimal ("0.95"). Raises
// EOptionValue otherwise. O(length).
double ReadConfidence(std::string_view text);

} // namespace mm1sim
