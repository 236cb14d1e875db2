#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/escape.hpp"
#include "fuzz/targets.hpp"
#include "sim/option_values.hpp"

namespace mm1sim {

namespace {

__extension__ typedef unsigned __int128 TWide;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view t) { return std::all_of(t.begin(), t.end(), IsDigit); }

// The value of a non-empty run of digits in `base`, saturated far above
// 2^64 so that long runs cannot wrap; none for any other character.
std::optional<TWide> Whole(std::string_view digits, int base)
{
    if (digits.empty())
        return std::nullopt;
    constexpr TWide ceiling = TWide{1} << 66;
    TWide value = 0;
    for (const char c : digits) {
        int digit = 16;
        if (IsDigit(c))
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit >= base)
            return std::nullopt;
        value = std::min(value * static_cast<unsigned>(base) + static_cast<unsigned>(digit), ceiling);
    }
    return value;
}

std::optional<std::uint64_t> Fits(std::optional<TWide> value)
{
    if (!value || *value > UINT64_MAX)
        return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

// Digits with at most one point and at least one digit, then optionally 'e'
// or 'E', an optional sign and one or more digits: split at the exponent
// letter and each side checked alone.
bool DecimalShape(std::string_view t)
{
    const std::size_t e = t.find_first_of("eE");
    const std::string_view mantissa = t.substr(0, e);
    if (e != std::string_view::npos) {
        std::string_view exponent = t.substr(e + 1);
        if (exponent.starts_with('+') || exponent.starts_with('-'))
            exponent.remove_prefix(1);
        if (exponent.empty() || !AllDigits(exponent))
            return false;
    }
    const auto points = std::count(mantissa.begin(), mantissa.end(), '.');
    const auto digits = std::count_if(mantissa.begin(), mantissa.end(), IsDigit);
    return points <= 1 && digits > 0 && static_cast<std::size_t>(points + digits) == mantissa.size();
}

// strtod in the "C" locale, whatever the process's locale is.
std::optional<double> CValue(std::string_view t)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string text(t);
    char* end = nullptr;
    const double v = strtod_l(text.c_str(), &end, c);
    if (end != text.c_str() + text.size())
        return std::nullopt;
    return v;
}

std::optional<double> ReferencePositiveDecimal(std::string_view t)
{
    if (!DecimalShape(t))
        return std::nullopt;
    const std::optional<double> v = CValue(t);
    if (!v || !std::isfinite(*v) || !(*v > 0))
        return std::nullopt;
    return v;
}

std::optional<double> ReferenceConfidence(std::string_view t)
{
    if (!DecimalShape(t))
        return std::nullopt;
    const std::optional<double> v = CValue(t);
    if (!v || !(*v > 0 && *v < 1))
        return std::nullopt;
    return v;
}

// "0x" or "0X" and 1 to 16 hex digits, or a decimal up to 2^64 - 1.
std::optional<std::uint64_t> ReferenceSeed(std::string_view t)
{
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        const std::string_view hex = t.substr(2);
        if (hex.size() > 16)
            return std::nullopt;
        return Fits(Whole(hex, 16));
    }
    return Fits(Whole(t, 10));
}

std::optional<std::uint64_t> ReferenceCount(std::string_view t, std::uint64_t least, std::uint64_t most)
{
    const std::optional<std::uint64_t> v = Fits(Whole(t, 10));
    if (!v || *v < least || *v > most)
        return std::nullopt;
    return v;
}

std::string Describe(const std::optional<std::uint64_t>& v)
{
    return v ? std::to_string(*v) : "a refusal";
}

std::string Describe(const std::optional<double>& v)
{
    if (!v)
        return "a refusal";
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (%a)", *v, *v);
    return text;
}

// What the reader makes of the text: its value, or none when it refuses with
// a message.
template <class F>
auto Outcome(F read, std::string_view text) -> std::optional<decltype(read(text))>
{
    try {
        return read(text);
    } catch (const EOptionValue& e) {
        if (std::string_view(e.what()).empty())
            throw TFuzzFinding("a refusal of " + Quoted({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) +
                               " without a message");
        return std::nullopt;
    }
}

template <class T>
void Compare(const std::string& reader, std::string_view text, const std::optional<T>& got, const std::optional<T>& expected)
{
    if (got != expected)
        throw TFuzzFinding(std::string(reader) + "(" +
                           Quoted({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) + ") gave " +
                           Describe(got) + ", the reference gives " + Describe(expected));
}

// A bound of the count range: digits up to a blank, taken off the front of
// `rest`; none if it is not a whole number up to 2^64 - 1.
std::optional<std::uint64_t> TakeBound(std::string_view& rest)
{
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint64_t> bound = Fits(Whole(rest.substr(0, blank), 10));
    rest.remove_prefix(blank + 1);
    return bound;
}

} // namespace

void FuzzOptionValues(std::span<const std::uint8_t> data)
{
    if (data.empty())
        return;
    const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
    switch (data[0]) {
    case 'd':
        Compare("ReadPositiveDecimal", text, Outcome(ReadPositiveDecimal, text), ReferencePositiveDecimal(text));
        break;
    case 'c':
        Compare("ReadConfidence", text, Outcome(ReadConfidence, text), ReferenceConfidence(text));
        break;
    case 's':
        Compare("ReadSeed", text, Outcome(ReadSeed, text), ReferenceSeed(text));
        break;
    case 'n': {
        // "n<least> <most> <value>": the bounds are part of the input.
        std::string_view rest = text;
        const std::optional<std::uint64_t> least = TakeBound(rest);
        const std::optional<std::uint64_t> most = TakeBound(rest);
        if (!least || !most)
            return;
        const auto read = [&](std::string_view t) { return ReadCount(t, *least, *most); };
        Compare("ReadCount from " + std::to_string(*least) + " to " + std::to_string(*most), rest, Outcome(read, rest), ReferenceCount(rest, *least, *most));
        break;
    }
    default:
        break;
    }
}

} // namespace mm1sim
