/*
 * Checks the text FormatGeneral gives for a double and a decimal separator. Each row of one table
 * becomes a named test that compares the whole text. The rows sit mostly at the borders: between
 * fixed and scientific notation, at the fifteenth significant digit, and at the ends of the double
 * range.
 */
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "text/general_format.hpp"

using namespace mm1sim;

namespace {

struct TFormatCase {
    // Also becomes the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* Name;
    double Value;
    char Separator;
    const char* Text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TFormatCase; failures then show the case name instead of raw bytes.
void PrintTo(const TFormatCase& c, std::ostream* os) { *os << c.Name; }

class GeneralFormat : public testing::TestWithParam<TFormatCase> {};

TEST_P(GeneralFormat, WritesTheGeneralFormat)
{
    const TFormatCase& c = GetParam();
    EXPECT_EQ(FormatGeneral(c.Value, c.Separator), c.Text);
}

constexpr double Inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralFormat,
    testing::Values(
        TFormatCase{"Zero", 0.0, '.', "0"},
        TFormatCase{"NegativeZero", -0.0, ',', "0"},
        TFormatCase{"WholeNumberHasNoSeparator", 480.0, ',', "480"},
        TFormatCase{"CommaSeparator", 480.5, ',', "480,5"},
        TFormatCase{"PointSeparator", 480.5, '.', "480.5"},
        TFormatCase{"Negative", -480.25, ',', "-480,25"},
        TFormatCase{"OneTenthShowsNoBinaryNoise", 0.1, '.', "0.1"},
        TFormatCase{"OneThirdKeepsFifteenDigits", 1.0 / 3.0, '.', "0.333333333333333"},
        TFormatCase{"TwoThirdsRoundsUp", 2.0 / 3.0, '.', "0.666666666666667"},
        TFormatCase{"SmallestFixed", 0.0001, '.', "0.0001"},
        TFormatCase{"FixedBelowOne", 0.000123, ',', "0,000123"},
        TFormatCase{"BelowTheFixedRangeIsScientific", 0.00001, '.', "1E-5"},
        TFormatCase{"ScientificMantissaTakesTheSeparator", 0.000015, ',', "1,5E-5"},
        TFormatCase{"RoundingUpIntoTheFixedRange", std::nextafter(0.0001, 0.0), '.', "0.0001"},
        TFormatCase{"FifteenWholeDigitsStayFixed", 999999999999999.0, '.', "999999999999999"},
        TFormatCase{"SixteenWholeDigitsAreScientific", 1e15, '.', "1E15"},
        TFormatCase{"RoundingUpOutOfTheFixedRange", 999999999999999.5, '.', "1E15"},
        TFormatCase{"FixedWithFraction", 123456789.125, ',', "123456789,125"},
        TFormatCase{"SixteenthDigitBelowFiveRoundsDown", 1000000000000004.0, '.', "1E15"},
        TFormatCase{"SixteenthDigitFiveRoundsUpFromOdd", 1000000000000015.0, '.', "1.00000000000002E15"},
        TFormatCase{"SixteenthDigitFiveRoundsUpFromEven", 1000000000000025.0, '.', "1.00000000000003E15"},
        TFormatCase{"LargeScientific", 1.5e20, ',', "1,5E20"},
        TFormatCase{"NegativeScientific", -2.5e-7, '.', "-2.5E-7"},
        TFormatCase{"Largest", std::numeric_limits<double>::max(), '.', "1.79769313486232E308"},
        TFormatCase{"SmallestSubnormal", std::numeric_limits<double>::denorm_min(), '.', "4.94065645841247E-324"},
        TFormatCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), '.', "NAN"},
        TFormatCase{"Infinity", Inf, '.', "INF"},
        TFormatCase{"NegativeInfinity", -Inf, '.', "-INF"}),
    [](const testing::TestParamInfo<TFormatCase>& info) { return std::string(info.param.Name); });

} // namespace
