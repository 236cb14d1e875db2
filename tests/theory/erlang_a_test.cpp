#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/errors.hpp"
#include "theory/erlang_a.hpp"
#include "theory/erlang_c.hpp"

namespace mm1sim {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

void ExpectClose(double actual, double expected, double relative, const char* what)
{
    EXPECT_NEAR(actual, expected, relative * std::max(std::abs(expected), 1e-300)) << what;
}

struct TErlangACase {
    std::string Name;
    TImpatientStation Station;
    // From callcentre_reference.py: the generator solved, the tagged
    // arrival's absorbing chain and its matrix exponential.
    double WaitProbability;
    double AbandonProbability;
    double LossProbability;
    double MeanWait;
    double MeanWaitServed;
    std::optional<double> MeanWaitAbandoned;
    double QueueLength;
    double Utilisation;
    double WithinHalf;  // served within 0.5
    double WithinThree; // served within 3
};

class ErlangA : public testing::TestWithParam<TErlangACase> {};

TEST_P(ErlangA, MatchesTheGeneratorAndTheTaggedArrival)
{
    const TErlangACase& c = GetParam();
    const auto s = ImpatientSteadyState(c.Station);
    ASSERT_TRUE(s);
    // The reference's unlimited chains stop 400 places past C and its
    // linear solve is good to about 1e-11.
    constexpr double tight = 1e-9;
    ExpectClose(s->WaitProbability, c.WaitProbability, tight, "P(wait)");
    ExpectClose(s->AbandonProbability, c.AbandonProbability, tight, "P(abandon)");
    EXPECT_NEAR(s->LossProbability, c.LossProbability, 1e-12) << "P(loss)";
    ExpectClose(s->MeanWait, c.MeanWait, tight, "W_q");
    ExpectClose(s->MeanWaitServed, c.MeanWaitServed, tight, "W_q served");
    ASSERT_EQ(s->MeanWaitAbandoned.has_value(), c.MeanWaitAbandoned.has_value());
    if (c.MeanWaitAbandoned)
        ExpectClose(*s->MeanWaitAbandoned, *c.MeanWaitAbandoned, tight, "W_q abandoned");
    ExpectClose(s->QueueLength, c.QueueLength, tight, "L_q");
    ExpectClose(s->Utilisation, c.Utilisation, tight, "utilisation");
    EXPECT_LT(s->TruncatedMass, 1e-15);
    ExpectClose(*ServedWithin(c.Station, 0.5), c.WithinHalf, tight, "within 0.5");
    ExpectClose(*ServedWithin(c.Station, 3), c.WithinThree, tight, "within 3");
    // Nobody waits for nothing, and the race ends for everyone in time.
    ExpectClose(*ServedWithin(c.Station, 0), 1 - c.WaitProbability, tight, "within 0");
    ExpectClose(*ServedWithin(c.Station, Inf), 1 - c.AbandonProbability, tight, "within forever");
    ExpectClose(*ServedWithin(c.Station, 1e4), 1 - c.AbandonProbability, tight, "within 1e4");
}

INSTANTIATE_TEST_SUITE_P(
    Reference, ErlangA,
    testing::Values(
        TErlangACase{"ModerateLoadUnlimited", {1.0, 0.25, 5, 0.5, std::nullopt},
                     0.3271196244748854, 0.12727030763649885, 0.0, 0.25454061524794525, 0.18676871489852026,
                     0.71927234149495, 0.25454061524794525, 0.6981837538906738, 0.7585172133425235,
                     0.8694456448383201},
        TErlangACase{"OverloadUnlimited", {2.0, 0.25, 5, 0.2, std::nullopt},
                     0.9236698931471863, 0.39023817930042953, 0.0, 1.9511908964950226, 2.14559133692554,
                     1.647432902576811, 3.9023817929900453, 0.9756189131197612, 0.1259516474343703,
                     0.435423930639447},
        TErlangACase{"CapacityAndPatience", {1.5, 0.3, 4, 0.1, 8},
                     0.7538771849903598, 0.13004829111621102, 0.15885877886654654, 1.3004829111621106,
                     1.2881368131273259, 1.3830715325982106, 1.6408346759371293, 0.9146903034220562,
                     0.3481453619956909, 0.7621718316152872},
        TErlangACase{"PatientWithCapacity", {1.0, 0.3, 3, 0.0, 10},
                     0.8597046083526103, 0.0, 0.15476140005660582, 4.219805873646619, 4.219805873646622,
                     std::nullopt, 3.56674280867398, 0.9391539999371036, 0.1807060522159347,
                     0.41429121587683526},
        TErlangACase{"ManyServersShortPatience", {9.0, 0.1, 100, 2.0, std::nullopt},
                     0.07053013428578847, 0.020774686846515362, 0.0, 0.010387343422870232,
                     0.007829046574530815, 0.13097395208514928, 0.09348609080583209, 0.8813027818380541,
                     0.9780399029380915, 0.9792253131534899}),
    [](const auto& info) { return info.param.Name; });

// Without patience running out and without a capacity the chain is Erlang
// C's; a patience of 1e12 times the service is the same to nine digits
// (the wait moves by about theta E[W^2], 1e-8 already at theta = 1e-9).
TEST(ErlangALimits, PatienceWithoutEndIsErlangC)
{
    for (const double theta : {0.0, 1e-12}) {
        const TImpatientStation station{0.8, 0.2, 5, theta, std::nullopt};
        const auto s = ImpatientSteadyState(station);
        ASSERT_TRUE(s);
        const double pWait = ErlangWaitProbability(5, 1 / 0.8, 5);
        ExpectClose(s->WaitProbability, pWait, 1e-8, "P(wait)");
        ExpectClose(s->MeanWait, ErlangWait(5, 1 / 0.8, 5), 1e-8, "W_q");
        ExpectClose(s->MeanWaitServed, s->MeanWait, 1e-8, "every client is served");
        // 1 - P(wait) e^-(C mu - lambda) tau, tau = 2.
        ExpectClose(*ServedWithin(station, 2), 1 - pWait * std::exp(-0.2 * 2), 1e-8, "within 2");
    }
}

// Past full load only abandonment or a capacity gives a steady state.
TEST(ErlangALimits, PatientUnlimitedOverloadHasNoTheory)
{
    const TImpatientStation station{1.0, 0.2, 5, 0.0, std::nullopt};
    EXPECT_FALSE(ImpatientSteadyState(station));
    EXPECT_FALSE(ServedWithin(station, 1));
    EXPECT_FALSE(ErlangServedWithin(5, 1.0, 5.0, 1));
    EXPECT_TRUE(ImpatientSteadyState({1.0, 0.2, 5, 0.01, std::nullopt}));
    EXPECT_TRUE(ImpatientSteadyState({1.0, 0.2, 5, 0.0, 40}));
}

// One server and patience at the service rate: every client present leaves
// at rate mu, so N is Poisson(a), a = lambda / mu, as in M/M/infinity:
// P(wait) = 1 - e^-a, L_q = a - 1 + e^-a. The place-j race has b_i = (i + 1)
// mu and a_i = i mu, so q_j = 1 / (j + 1) for an arrival finding n = j, and
// P(served) = sum_n p_n / (n + 1) = (1 - e^-a) / a.
TEST(ErlangALimits, OneServerWithPatienceAsServiceIsPoisson)
{
    const double a = 2.5;
    const auto s = ImpatientSteadyState({a * 0.4, 0.4, 1, 0.4, std::nullopt});
    ASSERT_TRUE(s);
    double factorial = 1;
    // The chain stops where less than 1e-15 is left above it.
    ASSERT_GT(s->Distribution.size(), 20U);
    for (std::size_t n = 0; n < s->Distribution.size(); ++n) {
        if (n > 0)
            factorial *= static_cast<double>(n);
        const double pn = std::exp(-a) * std::pow(a, static_cast<double>(n)) / factorial;
        ExpectClose(s->Distribution[n], pn, 1e-12, "P(N = n)");
    }
    ExpectClose(s->WaitProbability, 1 - std::exp(-a), 1e-13, "P(wait)");
    ExpectClose(s->QueueLength, a - 1 + std::exp(-a), 1e-13, "L_q");
    ExpectClose(s->AbandonProbability, (a - 1 + std::exp(-a)) / a, 1e-13, "P(abandon)");
    ExpectClose(*ServedWithin({a * 0.4, 0.4, 1, 0.4, std::nullopt}, Inf), (1 - std::exp(-a)) / a, 1e-13,
                "served at all");
}

// Arrivals that find 1000 servers busy face phases of rates up to C mu +
// J theta with J in the hundreds: the closed-form sum over distinct rates
// would cancel to nothing here, the uniformized one stays between its
// limits and rises with tau.
TEST(ErlangALimits, ServiceLevelOfAThousandServersStaysOrdered)
{
    const TImpatientStation station{1100, 1, 1000, 0.5, std::nullopt};
    const auto s = ImpatientSteadyState(station);
    ASSERT_TRUE(s);
    double before = 1 - s->WaitProbability;
    for (const double tau : {0.001, 0.01, 0.1, 1.0, 10.0, 100.0}) {
        const double within = *ServedWithin(station, tau);
        EXPECT_GE(within, before) << tau;
        EXPECT_LE(within, 1 - s->AbandonProbability + 1e-12) << tau;
        before = within;
    }
    ExpectClose(before, 1 - s->AbandonProbability, 1e-9, "within 100");
}

struct TBadStation {
    std::string Name;
    TImpatientStation Station;
    double Tau;
};

class ErlangABadInput : public testing::TestWithParam<TBadStation> {};

TEST_P(ErlangABadInput, RaisesNamingTheFault)
{
    const TBadStation& c = GetParam();
    EXPECT_THROW(ServedWithin(c.Station, c.Tau), EAssertionFailed);
    if (c.Tau >= 0) {
        EXPECT_THROW(ImpatientSteadyState(c.Station), EAssertionFailed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rejected, ErlangABadInput,
    testing::Values(TBadStation{"NoArrivals", {0, 1, 1, 0, std::nullopt}, 1},
                    TBadStation{"NegativeService", {1, -1, 1, 0, std::nullopt}, 1},
                    TBadStation{"InfinitePatienceRate", {1, 1, 1, Inf, std::nullopt}, 1},
                    TBadStation{"NaNPatienceRate", {1, 1, 1, std::nan(""), std::nullopt}, 1},
                    TBadStation{"NoServers", {1, 1, 0, 0, std::nullopt}, 1},
                    TBadStation{"CapacityBelowServers", {1, 1, 3, 0, 2}, 1},
                    TBadStation{"NegativeTau", {1, 1, 1, 0, 4}, -1},
                    TBadStation{"NaNTau", {1, 1, 1, 0, 4}, std::nan("")}),
    [](const auto& info) { return info.param.Name; });

} // namespace
} // namespace mm1sim
