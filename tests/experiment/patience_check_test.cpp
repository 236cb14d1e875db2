// Long seeded runs of M/M/2+M held to the Erlang A steady state, whose
// figures callcentre_reference.py computes apart from the program. Release
// builds only, beside the family's checks.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "experiment/seeded_experiment.hpp"
#include "experiment/summary.hpp"
#include "theory/theory.hpp"

using namespace mm1sim;

namespace {

// At 99.9% a sound engine misses one interval in a thousand; the seed is
// fixed, so each check passes or fails the same way every time.
constexpr double Confidence = 0.999;

// lambda = 1, mu = 0.625 (mean service 1.6), two servers, exponential
// patience of mean 2 (theta = 0.5), TAU = 0.5: SimulatedTwoServers of
// callcentre_reference.py.
TModelParameters TwoImpatientServers()
{
    TModelParameters p(1, 1.6, 100000);
    p.Servers = 2;
    p.Patience = TLaw{};
    p.MeanPatience = 2;
    p.ServiceLevel = 0.5;
    p.WarmUp = 1000;
    return p;
}

struct TFigureCase {
    std::string Name;
    TQuantity Quantity;
    double Reference;
};

class ErlangAAgainstSimulation : public testing::TestWithParam<TFigureCase> {};

::testing::AssertionResult Contains(const TSummary& s, double value)
{
    const TInterval i = s.MeanInterval.value();
    if (i.Lower <= value && value <= i.Upper)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << value << " outside [" << i.Lower << ", " << i.Upper << "] (mean "
                                         << s.Mean << ")";
}

// Forty runs of 100000 after a warm-up of 1000: each figure within its
// 99.9% interval, and the program's theory column gives the same figure.
TEST_P(ErlangAAgainstSimulation, LongRunsMeetTheReference)
{
    static const TPartialResult result = RunSeededExperiment({TwoImpatientServers(), 2024, 0, 40});
    const TFigureCase& c = GetParam();
    EXPECT_TRUE(Contains(Summarize(result.Moments[static_cast<std::size_t>(c.Quantity)], Confidence), c.Reference));
    const TTheory theory = Theory(TwoImpatientServers());
    ASSERT_TRUE(theory.SteadyState.Figures) << theory.SteadyState.Reason;
    const std::optional<double> figure = (*theory.SteadyState.Figures).*Info(c.Quantity).Theory;
    ASSERT_TRUE(figure);
    EXPECT_NEAR(*figure, c.Reference, 1e-9 * c.Reference);
}

INSTANTIATE_TEST_SUITE_P(
    TwoServers, ErlangAAgainstSimulation,
    testing::Values(TFigureCase{"AbandonedShare", TQuantity::AbandonedShare, 0.19085978246049232},
                    TFigureCase{"WaitOfTheServed", TQuantity::AverageWait, 0.30209770444455303},
                    TFigureCase{"WaitOfTheAbandoned", TQuantity::AbandonedWait, 0.7192723414999724},
                    TFigureCase{"QueueLength", TQuantity::AverageQueueLength, 0.3817195650032391},
                    TFigureCase{"Utilisation", TQuantity::Utilisation, 0.6473121740321768},
                    TFigureCase{"ServedWithinHalf", TQuantity::ServedWithin, 0.6378624913758917}),
    [](const auto& info) { return info.param.Name; });

} // namespace
