#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <boost/math/distributions/exponential.hpp>
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/uniform.hpp>
#include <gtest/gtest.h>

#include "sim/law_sampler.hpp"
#include "sim/run_stream.hpp"
#include "support/sample_moments.hpp"
#include "support/models.hpp"

using namespace mm1sim;

// 10^7 draws of each law from a fixed seed against the law's distribution
// function from Boost.Math, a library apart from Boost.Random's samplers, with
// the parameters worked out here from the textbook formulas. Every threshold
// has a false-alarm probability near 10^-6 or below, so the test does not
// flake, and a fixed seed makes it repeat.

namespace {

constexpr std::size_t DrawCount = 10'000'000;
constexpr double Mean = 45;

struct FitCase {
    const char* name;
    TLaw law;
    double squaredCv;
    std::function<double(double)> cdf;
    friend void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }
};

// Kolmogorov's limiting tail P(sqrt(n) D > lambda), with Stephens' correction
// of lambda for finite n; the series converges within a few terms.
double KolmogorovPValue(double d, double n)
{
    const double lambda = (std::sqrt(n) + 0.12 + 0.11 / std::sqrt(n)) * d;
    double sum = 0;
    for (int k = 1; k <= 100; ++k)
        sum += (k % 2 == 1 ? 2 : -2) * std::exp(-2.0 * k * k * lambda * lambda);
    return std::clamp(sum, 0.0, 1.0);
}

class LawFit : public testing::TestWithParam<FitCase> {
protected:
    static std::vector<double> Draws(const TLaw& law)
    {
        TLawSampler sample(law, Mean);
        TRunEngine engine = RunEngine(20260101, 0);
        std::vector<double> draws(DrawCount);
        for (double& x : draws)
            x = sample(engine);
        return draws;
    }
};

TEST_P(LawFit, MatchesTheDistributionFunction)
{
    const FitCase& c = GetParam();
    std::vector<double> draws = Draws(c.law);
    const double n = static_cast<double>(draws.size());

    const auto [mean, m2, m4] = MomentsOf(draws);
    // 5.5 standard errors: a two-sided false alarm of 4e-8.
    EXPECT_NEAR(mean, Mean, 5.5 * Mean * std::sqrt(c.squaredCv / n)) << "mean";
    EXPECT_NEAR(m2, c.squaredCv * Mean * Mean, 5.5 * std::sqrt((m4 - m2 * m2) / n)) << "variance";

    for (const double q : {0.1, 0.5, 1.0, 2.0, 4.0}) {
        const double p = 1 - c.cdf(q * Mean);
        const double seen = static_cast<double>(std::count_if(draws.begin(), draws.end(),
                                                              [&](double x) { return x > q * Mean; })) / n;
        EXPECT_NEAR(seen, p, 5.5 * std::sqrt(std::max(p * (1 - p), 1 / n) / n)) << "P(X > " << q << " mean)";
    }

    std::sort(draws.begin(), draws.end());
    double d = 0;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const double f = c.cdf(draws[i]);
        d = std::max({d, f - static_cast<double>(i) / n, static_cast<double>(i + 1) / n - f});
    }
    EXPECT_GT(KolmogorovPValue(d, n), 1e-6) << "Kolmogorov-Smirnov distance " << d;
}


std::function<double(double)> Gamma(double shape)
{
    return [g = boost::math::gamma_distribution<double>(shape, Mean / shape)](double x) { return cdf(g, x); };
}

std::function<double(double)> Lognormal(double cv)
{
    const double s2 = std::log(1 + cv * cv);
    return [l = boost::math::lognormal_distribution<double>(std::log(Mean) - s2 / 2, std::sqrt(s2))](double x) {
        return cdf(l, x);
    };
}

std::function<double(double)> Uniform(double cv)
{
    const double half = std::sqrt(3.0) * cv * Mean;
    return [u = boost::math::uniform_distribution<double>(Mean - half, Mean + half)](double x) { return cdf(u, x); };
}

// Two exponential phases with balanced means: probabilities
// (1 +- sqrt((c^2 - 1) / (c^2 + 1))) / 2, each phase's mean Mean / (2 p).
std::function<double(double)> Hyperexponential(double cv)
{
    const double s = std::sqrt((cv * cv - 1) / (cv * cv + 1));
    const double p1 = (1 + s) / 2, p2 = (1 - s) / 2;
    const double m1 = Mean / (2 * p1), m2 = Mean / (2 * p2);
    return [=](double x) { return p1 * -std::expm1(-x / m1) + p2 * -std::expm1(-x / m2); };
}

INSTANTIATE_TEST_SUITE_P(
    Laws, LawFit,
    testing::Values(
        FitCase{"exponential", Law(TLawKind::Exponential), 1,
                [e = boost::math::exponential_distribution<double>(1 / Mean)](double x) { return cdf(e, x); }},
        FitCase{"erlang_3", Law(TLawKind::Erlang, 3), 1.0 / 3, Gamma(3)},
        FitCase{"gamma_half", Law(TLawKind::Gamma, 0.5), 0.25, Gamma(4)},
        FitCase{"gamma_two", Law(TLawKind::Gamma, 2), 4, Gamma(0.25)},
        // Marsaglia and Tsang's sampler at a large shape, and just below 1,
        // where it draws shape + 1 and scales down; and many phases.
        FitCase{"gamma_tenth", Law(TLawKind::Gamma, 0.1), 0.01, Gamma(100)},
        FitCase{"gamma_one_and_a_fifth", Law(TLawKind::Gamma, 1.2), 1.44, Gamma(1 / 1.44)},
        FitCase{"erlang_40", Law(TLawKind::Erlang, 40), 1.0 / 40, Gamma(40)},
        FitCase{"lognormal_half", Law(TLawKind::Lognormal, 0.5), 0.25, Lognormal(0.5)},
        FitCase{"lognormal_one_and_a_half", Law(TLawKind::Lognormal, 1.5), 2.25, Lognormal(1.5)},
        FitCase{"uniform", Law(TLawKind::Uniform, 0.3), 0.09, Uniform(0.3)},
        FitCase{"hyperexponential", Law(TLawKind::Hyperexponential, 3), 9, Hyperexponential(3)}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

} // namespace
