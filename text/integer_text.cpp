/*
 * Parses in one pass from left to right: a single index moves past blanks, the sign and the base
 * prefix, and then each remaining character must be a digit of that base. The sign is applied only
 * at the end, to an unsigned 64-bit magnitude.
 */
#include "text/integer_text.hpp"

namespace mm1sim {

namespace {

int DigitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    // Letters get values from 10 up in either base, so this test is what rejects 'a' in decimal; a
    // -1 passes through unchanged.
    return v < base ? v : -1;
}

} // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < n && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }

    // The magnitude of the most negative 32-bit integer; anything above it is
    // out of range whatever the sign.
    constexpr std::uint64_t limit = 2147483648u;
    const std::size_t digitsStart = i;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const int d = DigitValue(text[i], base);
        if (d < 0)
            return std::nullopt;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        // Testing after each digit keeps the magnitude at or below 2^31 before the next
        // multiplication, so 64 bits cannot overflow however long the text is.
        if (magnitude > limit)
            return std::nullopt;
    }
    // Reached with no digits by "", "-", "$" and "0x".
    if (i == digitsStart)
        return std::nullopt;
    if (negative)
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    // 2147483648 fits only with a minus sign.
    if (magnitude == limit)
        return std::nullopt;
    return static_cast<std::int32_t>(magnitude);
}

} // namespace mm1sim
