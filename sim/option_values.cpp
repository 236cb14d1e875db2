/*
 * Parses option text strictly, in two stages: a check of the characters first, then
 * std::from_chars for the value. The first stage keeps out forms from_chars would accept, such as
 * a minus sign or "inf"; the second finds overflow. A reader returns a value only if the whole
 * text was consumed, and otherwise raises EOptionValue with the sentence it builds in `need`.
 */
#include "sim/option_values.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace mm1sim {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Refuses empty digits, a digit outside `base`, trailing characters and overflow alike, with the
// caller's `need` as the message. A "0x" prefix must already be cut off, since from_chars does not
// skip it.
std::uint64_t ReadUnsigned(std::string_view digits, int base, const std::string& need)
{
    std::uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto r = std::from_chars(digits.data(), end, value, base);
    if (r.ec != std::errc() || r.ptr != end)
        throw EOptionValue(need);
    return value;
}

} // namespace

bool IsPlainDecimal(std::string_view t)
{
    // `digits` counts both sides of the point together, so "5." and ".5" pass while "." fails.
    std::size_t i = 0, digits = 0;
    while (i < t.size() && IsDigit(t[i]))
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigit(t[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        const std::size_t start = i;
        while (i < t.size() && IsDigit(t[i]))
            ++i;
        // An exponent mark needs digits of its own: "1e" and "1e+" stop here.
        if (i == start)
            return false;
    }
    return i == t.size();
}

double ReadPositiveDecimal(std::string_view text)
{
    const std::string need = "needs a positive finite decimal number such as 60 or 0.5";
    if (!IsPlainDecimal(text))
        throw EOptionValue(need);
    double value = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    // Tested before the general failure so that a well-formed number like "1e999" is told it is
    // out of range, not that it is malformed.
    if (r.ec == std::errc::result_out_of_range || (r.ec == std::errc() && !std::isfinite(value)))
        throw EOptionValue(need + "; this one is out of range");
    if (r.ec != std::errc() || r.ptr != end)
        throw EOptionValue(need);
    // Reached by zeros such as "0.0", which are plain decimals and parse without error.
    if (!(value > 0))
        throw EOptionValue(need + "; this one is not above zero");
    return value;
}

std::uint64_t ReadSeed(std::string_view text)
{
    const std::string need = "needs a whole number from 0 to 18446744073709551615, or 0x and hex digits";
    // A bare "0x" is too short for this branch and fails the decimal digit check on its 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string_view hex = text.substr(2);
        // Sixteen hex digits fill 64 bits exactly; a longer text is refused even if its extra
        // digits are leading zeros.
        if (hex.size() > 16)
            throw EOptionValue(need);
        for (char c : hex)
            if (!IsDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                throw EOptionValue(need);
        return ReadUnsigned(hex, 16, need);
    }
    for (char c : text)
        if (!IsDigit(c))
            throw EOptionValue(need);
    // The loop above passes an empty text, having no character to refuse.
    if (text.empty())
        throw EOptionValue(need);
    return ReadUnsigned(text, 10, need);
}

std::uint64_t ReadCount(std::string_view text, std::uint64_t least, std::uint64_t most)
{
    const std::string need =
        "needs a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    if (text.empty())
        throw EOptionValue(need);
    for (char c : text)
        if (!IsDigit(c))
            throw EOptionValue(need);
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    // A number past 2^64 - 1 sets r.ec instead of wrapping round, so it gets the same message as
    // one above `most`.
    if (r.ec != std::errc() || r.ptr != end || value < least || value > most)
        throw EOptionValue(need);
    return value;
}

double ReadConfidence(std::string_view text)
{
    const std::string need = "needs a level strictly between 0 and 1, such as 0.95";
    if (!IsPlainDecimal(text))
        throw EOptionValue(need);
    double value = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    // The bounds apply to the rounded double: 0.99999999999999999999 reads as 1 and is refused.
    if (r.ec != std::errc() || r.ptr != end || !(value > 0 && value < 1))
        throw EOptionValue(need);
    return value;
}

} // namespace mm1sim
