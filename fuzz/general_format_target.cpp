/*
 * Checks FormatGeneral against an independent reference that works from the exact decimal
 * expansion. The first input byte picks the separator and how the rest becomes a double, and
 * inputs that give no finite value are ignored. FuzzGeneralFormat rounds the value itself, then
 * takes the formatted text apart from the left: sign, notation, mantissa, exponent, digits, and
 * finally the value read back. The first mismatch throws TFuzzFinding, so each check may rely on
 * the ones before it.
 */
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "text/general_format.hpp"
#include "fuzz/escape.hpp"
#include "fuzz/targets.hpp"

namespace mm1sim {

namespace {

constexpr int Precision = 15;

// A positive value rounded to 15 significant digits: the digits with trailing
// zeros dropped, and the power of ten of the first one.
struct TRounded {
    std::string Digits;
    int Exponent = 0;
};

// Round |value| half-up at the sixteenth significant digit. The exact decimal
// expansion comes from std::to_chars (800 digits hold every double exactly),
// and the carry is done on the fifteen digits as one integer.
TRounded RoundTo15(double value)
{
    // Scientific form with 800 decimals needs at most 807 characters: the first digit, the point,
    // the decimals, the letter e, a sign and three exponent digits.
    char buffer[1024];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                   std::chars_format::scientific, 800).ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = text.find('e');
    // Drops the point, so that exact[0] is the first significant digit and exact[15] the
    // sixteenth.
    const std::string exact = std::string(1, text[0]) + std::string(text.substr(2, e - 2));
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

    std::uint64_t leading = std::stoull(exact.substr(0, Precision));
    if (exact[Precision] >= '5')
        ++leading;
    // The carry ran through all fifteen digits: 999999999999999 followed by a 7 becomes 10^15,
    // which has sixteen digits, so one zero moves into the exponent.
    if (leading == 1'000'000'000'000'000u) {
        leading /= 10;
        ++exponent;
    }
    std::string digits = std::to_string(leading);
    // Relies on a non-zero value, whose first digit is not 0; zero would leave no digits at all,
    // and the caller deals with it beforehand.
    digits.erase(digits.find_last_not_of('0') + 1);
    return {digits, exponent};
}

// The value that digits and exponent stand for, read with the C library.
double ValueOf(bool negative, const TRounded& r)
{
    // With the point before the first digit the power is one higher: digits 125 with exponent 2
    // give 0.125e3, which is 125.
    const std::string text = (negative ? "-0." : "0.") + r.Digits + "e" + std::to_string(r.Exponent + 1);
    return std::strtod(text.c_str(), nullptr);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The double to format: either eight raw bytes, or a short decimal text that
// lets the fuzzer reach values with a chosen sixteenth digit.
bool TakeValue(std::span<const std::uint8_t> data, double& value)
{
    // Reads data[0] unchecked, so the caller must rule out empty input. Bit 1 selects the form
    // here, while bit 0 is left for the separator.
    if ((data[0] & 2) == 0) {
        if (data.size() < 9)
            return false;
        std::uint64_t bits = 0;
        std::memcpy(&bits, data.data() + 1, sizeof bits);
        value = std::bit_cast<double>(bits);
    } else {
        std::string text;
        // Skips other bytes instead of refusing the input, so more mutated inputs still yield a
        // number. strtod then reads the longest valid prefix, and gives 0 if there is none.
        for (const std::uint8_t b : data.subspan(1))
            if (text.size() < 40 && std::string_view("0123456789.eE+-").find(static_cast<char>(b)) != std::string_view::npos)
                text += static_cast<char>(b);
        value = std::strtod(text.c_str(), nullptr);
    }
    return std::isfinite(value);
}

} // namespace

void FuzzGeneralFormat(std::span<const std::uint8_t> data)
{
    double value = 0;
    if (data.empty() || !TakeValue(data, value))
        return;
    const char separator = (data[0] & 1) != 0 ? ',' : '.';
    const std::string text = FormatGeneral(value, separator);
    const std::string input = Quoted(data);
    const auto fail = [&](const std::string& what) {
        throw TFuzzFinding("FormatGeneral of " + input + " with '" + separator + "' gave \"" + text + "\": " + what);
    };

    // Negative zero compares equal to 0 as well, so it too must read "0" without a sign. Zero has
    // no first significant digit and cannot go through RoundTo15.
    if (value == 0) {
        if (text != "0")
            fail("zero must read \"0\"");
        return;
    }

    const TRounded r = RoundTo15(value);
    // Uses the exponent after rounding: 999999999999999.75 has exponent 14, but rounds to 10^15
    // and so must be in scientific notation.
    const bool scientific = r.Exponent < -4 || r.Exponent >= Precision;

    std::string_view rest = text;
    if ((value < 0) != rest.starts_with('-'))
        fail("wrong sign");
    if (value < 0)
        rest.remove_prefix(1);

    const std::size_t ePos = rest.find('E');
    if ((ePos != std::string_view::npos) != scientific)
        fail(scientific ? "scientific notation expected" : "fixed notation expected");
    // Without an E, ePos is npos and the mantissa is all of rest.
    const std::string_view mantissa = rest.substr(0, ePos);

    const std::size_t sepPos = mantissa.find(separator);
    const std::string_view whole = mantissa.substr(0, sepPos);
    const std::string_view fraction =
        sepPos == std::string_view::npos ? std::string_view() : mantissa.substr(sepPos + 1);
    // Only the first separator was split off, so a second one ends up in the fraction and is
    // caught here.
    for (const std::string_view part : {whole, fraction})
        for (const char c : part)
            if (!IsDigit(c))
                fail("stray character in the mantissa");
    if (whole.empty() || (sepPos != std::string_view::npos && fraction.empty()))
        fail("a separator without digits on both sides");
    // Only the fraction is tested, because zeros that end a whole number such as 1500 hold its
    // place value.
    if (!fraction.empty() && fraction.back() == '0')
        fail("trailing zero");
    if (whole.size() > 1 && whole[0] == '0')
        fail("leading zero");

    if (scientific) {
        if (whole.size() != 1 || whole[0] == '0')
            fail("the mantissa must have one non-zero digit before the separator");
        std::string_view exponent = rest.substr(ePos + 1);
        const bool negativeExponent = exponent.starts_with('-');
        if (negativeExponent)
            exponent.remove_prefix(1);
        // A plus sign fails the digit test. Refusing a leading 0 cannot hit a valid exponent,
        // since here it is below -4 or at least 15.
        if (exponent.empty() || exponent[0] == '0' || !std::all_of(exponent.begin(), exponent.end(), IsDigit))
            fail("the exponent must be an optional minus and digits without leading zeros");
        if ((negativeExponent ? "-" : "") + std::string(exponent) != std::to_string(r.Exponent))
            fail("exponent " + std::to_string(r.Exponent) + " expected");
    }

    // Reduces both notations to bare significant digits: 0.00125 gives 000125 and then 125, and
    // 1500 gives 15, the form that RoundTo15 returns.
    std::string digits = std::string(whole) + std::string(fraction);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits != r.Digits)
        fail("significant digits " + r.Digits + " expected");

    std::string readable = text;
    // sepPos counts from after the sign, so the sign's length is added back: in "-1,5" it is 4 - 3
    // + 1 = 2.
    if (sepPos != std::string_view::npos)
        readable[text.size() - rest.size() + sepPos] = '.';
    if (readable.find(',') != std::string::npos)
        fail("a comma that is not the separator");
    // The digit check cannot tell 12.5 from 1.25, but this one can. Both sides go through strtod,
    // so exact equality is fair, even for the largest double, which rounds up beyond the range and
    // reads as infinity on both sides.
    const double expected = ValueOf(value < 0, r);
    if (std::strtod(readable.c_str(), nullptr) != expected)
        fail("does not read back to the rounded value");
}

} // namespace mm1sim
