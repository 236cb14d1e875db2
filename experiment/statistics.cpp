/*
 * Averages the first n elements of a series and measures their spread, with one pair of templates
 * doing the work for the three element types of the public overloads.
 */
#include "experiment/statistics.hpp"

#include <stdexcept>

namespace mm1sim {

namespace {

template <class T>
void CheckCount(std::span<const T> series, int n)
{
    // Testing n < 1 first means the cast sees only positive counts. An empty series is refused
    // whatever n is.
    if (n < 1 || static_cast<std::size_t>(n) > series.size())
        throw std::invalid_argument("element count " + std::to_string(n) +
                                    " is outside 1 to the series length " +
                                    std::to_string(series.size()));
}

template <class T>
double MeanOf(std::span<const T> series, int n)
{
    CheckCount(series, n);
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(series[i]);
    return sum / n;
}

template <class T>
double VarianceOf(std::span<const T> series, int n)
{
    // MeanOf also checks n, so the loop below stays in range. For 1, 2, 3, 4 the mean is 2.5, the
    // squares sum to 5 and the result is 1.25.
    const double m = MeanOf(series, n);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double d = static_cast<double>(series[i]) - m;
        sum += d * d;
    }
    return sum / n;
}

} // namespace

double Mean(std::span<const std::int32_t> series, int n) { return MeanOf(series, n); }

double Mean(std::span<const std::int64_t> series, int n) { return MeanOf(series, n); }
double Mean(std::span<const double> series, int n) { return MeanOf(series, n); }
double Variance(std::span<const std::int32_t> series, int n) { return VarianceOf(series, n); }

double Variance(std::span<const std::int64_t> series, int n) { return VarianceOf(series, n); }
double Variance(std::span<const double> series, int n) { return VarianceOf(series, n); }

} // namespace mm1sim
