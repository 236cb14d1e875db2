#include "experiment/summary.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

namespace mm1sim {

namespace {

// The shortest text that reads back as x.
std::string Text(double x)
{
    char buffer[32];
    return {buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr};
}

__extension__ typedef unsigned __int128 TUInt128;
using TQuad = __float128;

// binary128: 112 stored significand bits, exponent biased by 16383.
constexpr int QuadFractionBits = 112;
constexpr int QuadBias = 16383;

TQuad PowerOfTwo(int k)
{
    return std::bit_cast<TQuad>(TUInt128(static_cast<unsigned>(k + QuadBias)) << QuadFractionBits);
}

// √v for v >= 0, good to about 2^-106 relative. libquadmath's sqrtq is out of
// clang's reach, so the hardware double root of v, scaled by an even power of
// two into double's range, is refined by one Newton step, which doubles its
// 53 good bits.
TQuad SquareRoot(TQuad v)
{
    if (v == 0)
        return 0;
    const int exponent =
        static_cast<int>(std::bit_cast<TUInt128>(v) >> QuadFractionBits & 0x7fff) - QuadBias;
    const int half = exponent / 2;
    const TQuad scaled = v * PowerOfTwo(-2 * half);
    const TQuad guess = std::sqrt(static_cast<double>(scaled));
    return (guess + (scaled - guess * guess) / (2 * guess)) * PowerOfTwo(half);
}

double Round(TQuad v)
{
    return static_cast<double>(v);
}

} // namespace

double StudentQuantile(std::int64_t count, double confidence)
{
    if (count < 2 || !(confidence > 0 && confidence < 1))
        throw std::invalid_argument("a t quantile needs two values or more and a level between 0 and 1");
    return boost::math::quantile(
        boost::math::complement(boost::math::students_t(static_cast<double>(count - 1)), (1 - confidence) / 2));
}

TSummary Summarize(const TMoments& m, double confidence)
{
    if (!(confidence > 0 && confidence < 1))
        throw std::invalid_argument("a confidence level lies strictly between 0 and 1, not " +
                                    Text(confidence));
    if (m.Count() < 1)
        throw std::invalid_argument("there is nothing to summarize without a value");
    const TQuad n = m.Count();
    const TQuad s1 = m.PowerSum(1).Value();
    const TQuad s2 = m.PowerSum(2).Value();
    const TQuad s3 = m.PowerSum(3).Value();
    const TQuad s4 = m.PowerSum(4).Value();
    const TQuad mean = s1 / n;
    // Sums of (x − mean)² and (x − mean)⁴ from the power sums, the first
    // grouped so that n equal values v come out as exactly 0: for n < 2^60,
    // s1 = n·v and mean = v exactly, so s2 and n·mean² are the same rounding
    // of n·v², 2·mean·s1 is twice it, and they cancel.
    const TQuad mean2 = mean * mean;
    const TQuad deviations2 = std::max<TQuad>((s2 - 2 * mean * s1) + n * mean2, 0);
    const TQuad deviations4 =
        s4 - 4 * mean * s3 + 6 * mean2 * s2 - 4 * mean2 * mean * s1 + n * mean2 * mean2;
    const TQuad m2 = deviations2 / n;

    TSummary summary{m.Count(), Round(mean), Round(m2), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    if (m.Count() < 2)
        return summary;

    // Quantiles of the upper tail, (1 − confidence) / 2, which is exact for
    // the usual levels near 1 where (1 + confidence) / 2 would round.
    const double tail = (1 - confidence) / 2;
    const TQuad sampleVariance = deviations2 / (n - 1);
    const TQuad standardError = SquareRoot(sampleVariance / n);
    const TQuad t = StudentQuantile(m.Count(), confidence);
    summary.StandardError = Round(standardError);
    summary.StandardDeviation = Round(SquareRoot(sampleVariance));
    summary.MeanInterval =
        TInterval{Round(mean - t * standardError), Round(mean + t * standardError)};
    if (m.Count() < 4)
        return summary;

    // Every sample has m₂² <= m₄ <= n·m₂². Held there against rounding, m₄ is
    // 0 when all values are equal, and the estimate of Var(s²) is at least
    // m₂²·(1 − (n − 3)·n² / (n − 1)³) > 0; only past n ≈ 2^56 is that margin
    // below __float128's rounding, hence the clamp at 0.
    const TQuad m4 = std::clamp<TQuad>(deviations4 / n, m2 * m2, n * m2 * m2);
    const TQuad varianceOfSampleVariance =
        std::max<TQuad>((m4 - (n - 3) / (n - 1) * sampleVariance * sampleVariance) / n, 0);
    const TQuad z =
        boost::math::quantile(boost::math::complement(boost::math::normal(), tail));
    const TQuad halfWidth = z * SquareRoot(varianceOfSampleVariance);
    summary.VarianceInterval = TInterval{Round(std::max<TQuad>(sampleVariance - halfWidth, 0)),
                                         Round(sampleVariance + halfWidth)};
    return summary;
}

} // namespace mm1sim
