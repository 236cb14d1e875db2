/*
 * Checks which texts ParseInteger accepts as a 32-bit signed integer and what value it gives them.
 * One table holds both the accepted and the rejected texts, and a single parameterized test
 * compares the returned optional with the expected one. A rejected text is expected as an empty
 * optional, which keeps it distinct from a valid zero.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "text/integer_text.hpp"

using namespace mm1sim;

namespace {

struct TReadCase {
    const char* Name;
    const char* Text;
    std::optional<std::int32_t> Value;
};

// Labels a failing case by its name; without it GoogleTest would dump the struct's bytes.
void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.Name; }

class IntegerText : public testing::TestWithParam<TReadCase> {};

TEST_P(IntegerText, ReadsTheRunCountRules)
{
    const TReadCase& c = GetParam();
    EXPECT_EQ(ParseInteger(c.Text), c.Value);
}

constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();
// Default-constructed, hence empty: the text must be refused.
constexpr std::optional<std::int32_t> None;

// The sign counts in the range check, in hex too: $80000000 is 2147483648, one above Max32 and
// refused, while -$80000000 is exactly Min32. Hex is not read as a bit pattern, so it never turns
// negative by itself. Blanks may only lead, before the sign, and a tab is not one of them. $aF
// gives 10 * 16 + 15 = 175.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerText,
    testing::Values(
        TReadCase{"Decimal", "75", 75},
        TReadCase{"Zero", "0", 0},
        TReadCase{"LeadingZeros", "00050", 50},
        TReadCase{"LeadingBlanks", "   75", 75},
        TReadCase{"PlusSign", "+75", 75},
        TReadCase{"MinusSign", "-75", -75},
        TReadCase{"BlanksThenSign", "  -7", -7},
        TReadCase{"DollarHex", "$40", 64},
        TReadCase{"LowerXHex", "x40", 64},
        TReadCase{"UpperXHex", "X40", 64},
        TReadCase{"ZeroXHex", "0x40", 64},
        TReadCase{"ZeroUpperXHex", "0X40", 64},
        TReadCase{"HexDigitsInEitherCase", "$aF", 175},
        TReadCase{"SignedHex", "-$10", -16},
        TReadCase{"LargestDecimal", "2147483647", Max32},
        TReadCase{"SmallestDecimal", "-2147483648", Min32},
        TReadCase{"LargestHex", "$7FFFFFFF", Max32},
        TReadCase{"SmallestHex", "-$80000000", Min32},
        TReadCase{"AboveTheRange", "2147483648", None},
        TReadCase{"BelowTheRange", "-2147483649", None},
        TReadCase{"HexAboveTheRange", "$80000000", None},
        TReadCase{"FarAboveTheRangeDoesNotWrap", "99999999999999999999", None},
        TReadCase{"Empty", "", None},
        TReadCase{"BlanksOnly", "   ", None},
        TReadCase{"SignOnly", "-", None},
        TReadCase{"TwoSigns", "+-5", None},
        TReadCase{"HexMarkOnly", "$", None},
        TReadCase{"ZeroXOnly", "0x", None},
        TReadCase{"TrailingBlank", "75 ", None},
        TReadCase{"BlankInside", "7 5", None},
        TReadCase{"DecimalFraction", "60,5", None},
        TReadCase{"DecimalPoint", "60.5", None},
        TReadCase{"Exponent", "1e3", None},
        TReadCase{"HexDigitInDecimal", "7f", None},
        TReadCase{"NonHexDigitInHex", "$4g", None},
        TReadCase{"TabIsNoBlank", "\t75", None},
        TReadCase{"NonAsciiDigits", "\xD9\xA5\xD9\xA0", None}),
    [](const testing::TestParamInfo<TReadCase>& info) { return std::string(info.param.Name); });

} // namespace
