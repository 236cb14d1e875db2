#include "text/general_format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace mm1sim {

namespace {

constexpr int Precision = 15;

// Decimal digits of a positive finite value, rounded half-up at the fifteenth
// significant digit, with trailing zeros dropped; `exponent` is the power of ten
// of the first digit.
std::string RoundedDigits(double value, int& exponent)
{
    // 770 digits after the point print every finite double exactly, so the
    // sixteenth digit seen here is the true one, not a rounded one.
    char buffer[800];
    std::snprintf(buffer, sizeof buffer, "%.770e", value);
    std::string digits;
    const char* p = buffer;
    for (; *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    exponent = std::atoi(p + 1);

    const bool roundUp = digits[Precision] >= '5';
    digits.resize(Precision);
    if (roundUp) {
        int i = Precision - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        }
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return digits;
}

} // namespace

std::string FormatGeneral(double value, char separator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    int exponent = 0;
    const std::string digits = RoundedDigits(std::fabs(value), exponent);
    std::string text = value < 0 ? "-" : "";
    const int count = static_cast<int>(digits.size());

    if (exponent < -4 || exponent >= Precision) {
        text += digits[0];
        if (count > 1) {
            text += separator;
            text.append(digits, 1);
        }
        text += 'E';
        text += std::to_string(exponent);
    } else if (exponent < 0) {
        text += '0';
        text += separator;
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    } else {
        const int whole = exponent + 1;
        if (count <= whole) {
            text += digits;
            text.append(static_cast<std::size_t>(whole - count), '0');
        } else {
            text.append(digits, 0, static_cast<std::size_t>(whole));
            text += separator;
            text.append(digits, static_cast<std::size_t>(whole));
        }
    }
    return text;
}

} // namespace mm1sim
