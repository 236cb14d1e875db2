#include "experiment/moments.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace mm1sim {

namespace {

// The shortest text that reads back as x.
std::string Text(double x)
{
    char buffer[32];
    return {buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr};
}

// The rounded product of a and b, and the rounding error that completes it.
struct TSplitProduct {
    double Rounded;
    double Error;
};

TSplitProduct Multiply(double a, double b)
{
    const double rounded = a * b;
    return {rounded, std::fma(a, b, -rounded)};
}

} // namespace

bool TMoments::Takes(double x) noexcept
{
    // (x²)² is finite only if x is, and then so is every other term.
    const double square = x * x;
    return std::isfinite(square * square);
}

void TMoments::Add(double x)
{
    // x² = a + b; x³ = a·x + b·x; x⁴ = a² + 2a·b + b², each product split again.
    const TSplitProduct square = Multiply(x, x);
    const double a = square.Rounded;
    const double b = square.Error;
    const TSplitProduct cubeHigh = Multiply(a, x);
    const TSplitProduct cubeLow = Multiply(b, x);
    const TSplitProduct fourthHigh = Multiply(a, a);
    const TSplitProduct fourthMiddle = Multiply(2 * a, b);
    const TSplitProduct fourthLow = Multiply(b, b);
    if (!Takes(x))
        throw std::invalid_argument(
            "moments take values whose fourth power is a finite double, not " + Text(x));
    Sums[0].Add(x);
    Sums[1].Add(a);
    Sums[1].Add(b);
    for (const TSplitProduct& p : {cubeHigh, cubeLow}) {
        Sums[2].Add(p.Rounded);
        Sums[2].Add(p.Error);
    }
    for (const TSplitProduct& p : {fourthHigh, fourthMiddle, fourthLow}) {
        Sums[3].Add(p.Rounded);
        Sums[3].Add(p.Error);
    }
    ++N;
}

TMoments& TMoments::operator+=(const TMoments& other)
{
    N += other.N;
    for (std::size_t k = 0; k < Sums.size(); ++k)
        Sums[k] += other.Sums[k];
    return *this;
}

std::int64_t TMoments::Count() const
{
    return N;
}

const TExactSum& TMoments::PowerSum(int k) const
{
    if (k < 1 || k > 4)
        throw std::invalid_argument("power sums run from k = 1 to 4, not k = " + std::to_string(k));
    return Sums[static_cast<std::size_t>(k - 1)];
}

TMoments TMoments::FromParts(std::int64_t count, std::array<TExactSum, 4> powerSums)
{
    if (count < 0)
        throw std::invalid_argument("a count of values cannot be negative: " +
                                    std::to_string(count));
    TMoments m;
    m.N = count;
    m.Sums = powerSums;
    return m;
}

} // namespace mm1sim
