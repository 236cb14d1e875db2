#pragma once

#include <vector>

namespace mm1sim {

// The mean of draws and their second and fourth central moments (divided by
// n), what a test of a law's mean and variance needs, the variance's own
// standard error included.
struct SampleMoments {
    double mean = 0;
    double m2 = 0;
    double m4 = 0;
};

// The moments of `draws`, not empty, in two passes. O(n).
inline SampleMoments MomentsOf(const std::vector<double>& draws)
{
    const auto n = static_cast<double>(draws.size());
    SampleMoments m;
    double sum = 0;
    for (const double x : draws)
        sum += x;
    m.mean = sum / n;
    for (const double x : draws) {
        const double d = (x - m.mean) * (x - m.mean);
        m.m2 += d;
        m.m4 += d * d;
    }
    m.m2 /= n;
    m.m4 /= n;
    return m;
}

} // namespace mm1sim
