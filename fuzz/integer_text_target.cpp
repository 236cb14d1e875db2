#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/integer_text.hpp"
#include "fuzz/escape.hpp"
#include "fuzz/targets.hpp"

namespace mm1sim {

namespace {

// The run-count field's reading rules, applied one after another on a copy of
// the text, with no attention to speed: blanks, one sign, a hexadecimal prefix
// ("$", "x" or "0x", the x in either case) or none, then nothing but digits of
// that base, and the value within the signed 32-bit range.
std::optional<std::int32_t> PlainReading(std::string_view text)
{
    std::string rest(text);
    rest.erase(0, std::min(rest.find_first_not_of(' '), rest.size()));

    bool negative = false;
    if (rest.starts_with('+') || rest.starts_with('-')) {
        negative = rest.starts_with('-');
        rest.erase(0, 1);
    }

    int base = 10;
    for (const std::string_view prefix : {"$", "x", "X", "0x", "0X"}) {
        if (rest.starts_with(prefix)) {
            base = 16;
            rest.erase(0, prefix.size());
            break;
        }
    }
    if (rest.empty())
        return std::nullopt;

    // Saturate far above the range, so that long runs of digits cannot wrap.
    constexpr std::int64_t ceiling = std::int64_t{1} << 40;
    constexpr std::string_view lowerDigits = "0123456789abcdef";
    constexpr std::string_view upperDigits = "0123456789ABCDEF";
    std::int64_t value = 0;
    for (const char c : rest) {
        std::size_t digit = lowerDigits.find(c);
        if (digit == std::string_view::npos)
            digit = upperDigits.find(c);
        if (digit >= static_cast<std::size_t>(base))
            return std::nullopt;
        value = std::min(value * base + static_cast<std::int64_t>(digit), ceiling);
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string Describe(const std::optional<std::int32_t>& value)
{
    return value ? std::to_string(*value) : "no number";
}

} // namespace

void FuzzIntegerText(std::span<const std::uint8_t> data)
{
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const std::optional<std::int32_t> got = ParseInteger(text);
    const std::optional<std::int32_t> expected = PlainReading(text);
    if (got != expected)
        throw TFuzzFinding("ParseInteger(" + Quoted(data) + ") gave " + Describe(got) + ", the rules give " +
                           Describe(expected));
    if (got && ParseInteger(std::to_string(*got)) != got)
        throw TFuzzFinding("ParseInteger does not read back " + std::to_string(*got));
}

} // namespace mm1sim
