/*
 * Checks StaffedDay, which follows a queue with several servers and impatient clients through a
 * day whose arrival rate and staff change at given times. A day goes in as rates, capacity,
 * stretches and a starting distribution; out comes a variant holding either per-stretch figures or
 * a string with the reason for giving none, and a malformed day throws instead. The tests unwrap
 * that variant and hold the figures against tabulated references, closed forms derived by hand,
 * the steady state of ImpatientSteadyState, or the same day cut into other stretches. Stretches
 * depend on one another, since the state at the end of one is the start of the next.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "sim/errors.hpp"
#include "theory/erlang_a.hpp"
#include "theory/staffed_day.hpp"

namespace mm1sim {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// The allowance is relative to the expected value. With an expected 0 the floor leaves 1e-10 *
// 1e-300 = 1e-310, so in effect only an exact 0 passes, as for Lost in the unlimited case.
void ExpectClose(double actual, double expected, double relative, const char* what)
{
    EXPECT_NEAR(actual, expected, relative * std::max(std::abs(expected), 1e-300)) << what;
}

// The figures of one stretch from callcentre_reference.py.
struct TStretchReference {
    // Number waiting, integrated over the stretch, so it is client-time and not a mean. Times the
    // abandonment rate it gives Abandoned: 0.3 * 3.2904 = 0.9871 in the first case.
    double Waiting;
    double Busy;
    // Servers present, integrated over the stretch. After a cut it exceeds staff times length
    // while cut servers finish: 7.237 against 2 * 3 = 6 in the second stretch of
    // StaffFallsAndRises.
    double Staff;
    double Accepted;
    // Starts balance the other counts. From an empty system, accepted = starts + abandoned +
    // waiting at the end, or 9.9717 = 7.5790 + 0.9871 + 1.4056 in the first case, and starts =
    // completions + busy at the end.
    double Starts;
    double Completions;
    double Abandoned;
    double Lost;
    double WaitingAtEnd;
    double BusyAtEnd;
    // P(N = n) at the end of the stretch, indexed by n from 0. It may stop early; the mass left
    // over is then compared as one tail.
    std::vector<double> End;
};

struct TDayCase {
    std::string Name;
    TStaffedDay Day;
    // One entry for each stretch of Day, in the same order, because the test pairs them by index.
    std::vector<TStretchReference> Stretches;
};

class StaffedDays : public testing::TestWithParam<TDayCase> {};

// Every figure is compared stretch by stretch to 1e-10 relative, the probabilities to 1e-12
// absolute because many of them are tiny.
TEST_P(StaffedDays, MatchTheGeneratorsExponential)
{
    const TDayCase& c = GetParam();
    const auto outcome = StaffedDay(c.Day);
    // The message is evaluated only when the assertion fails, so the std::get of the string does
    // not throw on a day that has figures.
    ASSERT_TRUE(std::holds_alternative<TStaffedDayResult>(outcome)) << std::get<std::string>(outcome);
    const TStaffedDayResult& r = std::get<TStaffedDayResult>(outcome);
    EXPECT_LT(r.TruncatedMass, 1e-12);
    // An ASSERT and not an EXPECT, since the loop below indexes both vectors with the same i.
    ASSERT_EQ(r.Stretches.size(), c.Stretches.size());
    constexpr double tight = 1e-10;
    for (std::size_t i = 0; i < c.Stretches.size(); ++i) {
        SCOPED_TRACE(i);
        const TStretchFigures& got = r.Stretches[i];
        const TStretchReference& want = c.Stretches[i];
        ExpectClose(got.WaitingTime, want.Waiting, tight, "waiting");
        ExpectClose(got.BusyTime, want.Busy, tight, "busy");
        ExpectClose(got.StaffTime, want.Staff, tight, "staff");
        ExpectClose(got.Accepted, want.Accepted, tight, "accepted");
        ExpectClose(got.ServiceStarts, want.Starts, tight, "starts");
        ExpectClose(got.Completions, want.Completions, tight, "completions");
        ExpectClose(got.Abandoned, want.Abandoned, tight, "abandoned");
        ExpectClose(got.Lost, want.Lost, tight, "lost");
        ExpectClose(got.WaitingAtEnd, want.WaitingAtEnd, tight, "waiting at end");
        ExpectClose(got.BusyAtEnd, want.BusyAtEnd, tight, "busy at end");
        // The reference lists integrals only, so the two ratios are formed here: 3.2904 / 5 =
        // 0.658 waiting on average and 9.9536 / 15 = 0.664 utilisation in the first case.
        ExpectClose(got.MeanWaiting, want.Waiting / (got.Until - got.From), tight, "mean waiting");
        ExpectClose(got.Utilisation, want.Busy / want.Staff, tight, "utilisation");
        // The reference may list only the head, the program only up to its
        // top: each lacking level is 0, and past the head only the tail's
        // mass is compared.
        double wantTail = 1;
        double gotTail = 0;
        // Runs to the longer of the two lists, so a level that only one side holds is still looked
        // at.
        for (std::size_t n = 0; n < std::max(got.Distribution.size(), want.End.size()); ++n) {
            const double p = n < got.Distribution.size() ? got.Distribution[n] : 0;
            if (n < want.End.size()) {
                EXPECT_NEAR(p, want.End[n], 1e-12) << "P(N = " << n << ")";
                // Starting from 1 and taking off each listed level leaves the probability the
                // reference does not list; with a complete list that is 0 but for rounding.
                wantTail -= want.End[n];
            } else {
                gotTail += p;
            }
        }
        EXPECT_NEAR(gotTail, wantTail, 1e-12) << "P(N >= " << want.End.size() << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reference, StaffedDays,
    testing::Values(
        TDayCase{"ConstantFromEmpty",
                 {0.5, 0.3, 10, {{5.0, 2.0, 3}}, {}},
                 {{3.290358911095619, 9.953557331464495, 15.0, 9.971736750429564, 7.579013547126366,
                   4.9767786657322475, 0.9871076733286857, 0.028263249570434808, 1.4056155299745077,
                   2.6022348813941094,
                   {0.02389685644854371, 0.08607055935993915, 0.15393343054037528, 0.1816472108551295,
                    0.17572833243537753, 0.14418241735863954, 0.1028247496500613, 0.06501627623019104,
                    0.03714680083794428, 0.019624559225396694, 0.009928807058400211}}}},
        // Four servers, then two (the two cut finish their clients), then three.
        TDayCase{"StaffFallsAndRises",
                 {0.5, 0.3, 12, {{2.0, 3.0, 4}, {5.0, 1.0, 2}, {7.0, 2.0, 3}}, {0.1, 0.2, 0.3, 0.2, 0.1, 0.1}},
                 {{1.4088941742815633, 6.063671112692925, 7.9999999999999964, 5.992351162853863, 4.30847227419464,
                   3.0318355563464623, 0.42266825228446897, 0.007648837146135571, 1.3612106363747551,
                   3.476636717848178,
                   {0.00944448154973994, 0.0437277840517332, 0.10067679830618204, 0.1530484071852978,
                    0.171591630055632, 0.1622958600356377, 0.13274321279121917, 0.09557246099835554,
                    0.06141917906547476, 0.035680371122470064, 0.019048320427823173, 0.00966948196305219,
                    0.005082012447382314}},
                  {4.604386933485287, 6.701919525952146, 7.237255243302322, 2.9968582932704444, 1.6192080990493136,
                   3.350959762976073, 1.3813160800455861, 0.0031417067295535983, 1.3575447505502989,
                   1.7448850539214174,
                   {0.06296479555968632, 0.15824820475754825, 0.2002409168865133, 0.19785020040513937,
                    0.1585326760363839, 0.10650777419730022, 0.06159544217801399, 0.03126639516334639,
                    0.0141197104807905, 0.005719093747929703, 0.0020831122522665143, 0.0006786197391236364,
                    0.0001930585959551381}},
                  {2.2267682462674894, 4.940759383789641, 6.000843281298015, 3.9967688072163274, 3.308060064270623,
                   2.4703796918948204, 0.6680304738802468, 0.0032311927836653053, 1.3782230196157566,
                   2.5825654262972244,
                   {0.025884847348791987, 0.09067508894673107, 0.15846132056906598, 0.18338717741381988,
                    0.1743744934080589, 0.14095249242688485, 0.09915624105835898, 0.06176198872142296,
                    0.0345282645945111, 0.017531162873079847, 0.008185963438161784, 0.0035803469888843974,
                    0.0015206122122274957}}}},
        // Unlimited, over full load for 37 time units: the chain's top moves
        // with the mass, piece by piece. The reference's capacity of 60
        // stands for none; it turns away under 1e-20, written as 0.
        TDayCase{"UnlimitedOverload",
                 {0.5, 0.3, std::nullopt, {{3.0, 4.0, 2}, {40.0, 4.0, 6}, {45.0, 0.5, 3}}, {}},
                 {{7.505912128759149, 5.078129489589687, 5.999999999999987, 11.999999999999973, 4.527056527137551,
                   2.5390647447948433, 2.2517736386277445, 0, 5.2211698342346295, 1.9879917823426927,
                   {0.0015532678596516451, 0.008901681937987646, 0.024845627085876364, 0.051385777087611835,
                    0.08471185381084248, 0.11617727076986802, 0.13640359913349223, 0.1399819482883242,
                    0.12756076562967095, 0.10451181367616069, 0.07776624109624242, 0.052991953546394834,
                    0.033301341953809564, 0.0194150571997928, 0.010555471579561732, 0.005375622842241896}},
                  {131.51354984835882, 212.5339856351991, 222.00000000000756, 148.000000000005, 110.0468196470004,
                   106.26699281759954, 39.45406495450764, 0, 3.720285232732432, 5.76781861174412,
                   {0.0002223114852016217, 0.0017784904589795523, 0.007113955889197097, 0.018970532380617203,
                    0.03794102954727414, 0.06070558725708315, 0.08094069693117376, 0.09810982205357088,
                    0.10901078004038675, 0.1118057861419503, 0.1064815618528119, 0.09465015067714684,
                    0.07887501823556463, 0.061862673971769526, 0.04582413886619414, 0.032157244979176436}},
                  {8.684606158188338, 14.590754641060883, 17.106122462057236, 2.500000000000172, 3.2890454980213812,
                   7.2953773205304415, 2.6053818474565014, 0, 0.32585788725467024, 1.7614867892349662,
                   {0.15396425773708447, 0.26719781482280985, 0.2427773507375151, 0.15691598973083984,
                    0.0926609256068315, 0.0487180927619823, 0.02278060546814477, 0.009548258077244492,
                    0.0036216220714822022, 0.0012541724099852443, 0.000399614539038158, 0.00011793173081836171,
                    3.24186752149453e-05, 8.34203466029802e-06, 2.0180174190606626e-06,
                    4.6067298943917763e-07}}}}),
    [](const auto& info) { return info.param.Name; });

// No arrivals, two clients in service, one post cut at time 1: the cut
// server finishes its own client, so both services run out undisturbed,
// E[busy at 3] = 2 e^-3mu and nobody ever waits. The plain chain with the
// new staff would make one of them wait.
TEST(StaffedDayChanges, ACutServerFinishesItsClient)
{
    const double mu = 0.7;
    // The start {0, 0, 1} puts all mass on two clients. The abandonment rate stays at 0.4 so that
    // a client wrongly sent back to wait would also show up in Abandoned.
    const TStaffedDay day{mu, 0.4, std::nullopt, {{1.0, 0.0, 2}, {3.0, 0.0, 1}}, {0, 0, 1}};
    const TStaffedDayResult r = std::get<TStaffedDayResult>(StaffedDay(day));
    const TStretchFigures& last = r.Stretches.back();
    // Each client is still in service at 3 with probability e^-2.1 = 0.1225, independently of the
    // staff change, so 0.2449 are expected.
    ExpectClose(last.BusyAtEnd, 2 * std::exp(-3 * mu), 1e-12, "busy at 3");
    // Absolute allowances here, because a relative one has no meaning at an expected 0.
    EXPECT_NEAR(last.WaitingTime, 0, 1e-15);
    EXPECT_NEAR(last.Abandoned, 0, 1e-15);
    EXPECT_NEAR(last.ServiceStarts, 0, 1e-15);
    // What is no longer in service has been completed, in whichever stretch, so the two counts are
    // added: 2 - 0.2449 = 1.7551.
    ExpectClose(r.Stretches[0].Completions + last.Completions, 2 * (1 - std::exp(-3 * mu)), 1e-12, "completed");
    // One server stays; a second is present over [1, 3] while both are
    // busy: 2 + integral of e^-2mu t dt.
    ExpectClose(last.StaffTime, 2 + (std::exp(-2 * mu) - std::exp(-6 * mu)) / (2 * mu),
                1e-12, "staff time");
}

// Staff rising at a change takes waiting clients into service at that
// instant; with no time for anything else the jump is all of the starts.
TEST(StaffedDayChanges, RisingStaffStartsTheWaitingAtOnce)
{
    // Five clients at one server leave four waiting. Stretches of 1e-300 leave no room for a
    // service to end, and there are no arrivals or abandonments, so only the change from 1 to 4
    // servers acts.
    const TStaffedDay day{1.0, 0.0, 10, {{1e-300, 0.0, 1}, {2e-300, 0.0, 4}}, {0, 0, 0, 0, 0, 1}};
    const TStaffedDayResult r = std::get<TStaffedDayResult>(StaffedDay(day));
    // Three added servers take three of the four waiting clients, and one remains.
    ExpectClose(r.Stretches[1].ServiceStarts, 3, 1e-12, "starts");
    EXPECT_NEAR(r.Stretches[1].WaitingAtEnd, 1, 1e-12);
}

// Cutting a day into short stretches, the staff falling at one cut, changes
// none of its figures: a state the cuts' tops keep without mass must move
// nowhere at the change (it once indexed past the layers kept).
TEST(StaffedDayChanges, CuttingTheDayChangesNothing)
{
    // Builds the same day for any list of ends, as long as 3600 and 7200 are among them: the rates
    // are picked by a stretch's end, so one that straddled a change would get the later rates for
    // its whole length.
    const auto day = [](std::vector<double> ends) {
        TStaffedDay d{1.0 / 240, 1.0 / 300, std::nullopt, {}, {0, 1}};
        for (double t : ends)
            d.Intervals.push_back({t, t <= 3600 ? 1.0 / 40 : t <= 7200 ? 1.0 / 22 : 1.0 / 30,
                                   t <= 3600 ? 8 : t <= 7200 ? 12 : 9});
        // Throws std::bad_variant_access if StaffedDay gives a reason instead of figures, which
        // fails the test.
        return std::get<TStaffedDayResult>(StaffedDay(d));
    };
    std::vector<double> cuts;
    // 144 * 25 = 3600, 144 * 50 = 7200 and 144 * 200 = 28800, so the cuts hit both changes and the
    // end of the whole day. Staff falls from 12 to 9 at the second.
    for (int j = 1; j <= 200; ++j)
        cuts.push_back(144.0 * j);
    const TStaffedDayResult cut = day(cuts), whole = day({3600, 7200, 28800});
    // Integrals and counts add up over stretches while means do not, so WaitingTime is summed and
    // not MeanWaiting.
    double waiting = 0, abandoned = 0, staff = 0;
    for (const TStretchFigures& f : cut.Stretches) {
        waiting += f.WaitingTime;
        abandoned += f.Abandoned;
        staff += f.StaffTime;
    }
    double wholeWaiting = 0, wholeAbandoned = 0, wholeStaff = 0;
    for (const TStretchFigures& f : whole.Stretches) {
        wholeWaiting += f.WaitingTime;
        wholeAbandoned += f.Abandoned;
        wholeStaff += f.StaffTime;
    }
    ExpectClose(waiting, wholeWaiting, 1e-9, "waiting");
    ExpectClose(abandoned, wholeAbandoned, 1e-9, "abandoned");
    ExpectClose(staff, wholeStaff, 1e-9, "staff");
    // The state at the end must agree too; sums alone could hide errors that cancel between
    // stretches.
    ExpectClose(cut.Stretches.back().WaitingAtEnd, whole.Stretches.back().WaitingAtEnd, 1e-9, "waiting at the end");
}

// 1.5e5 expected jumps at a capacity of 30: the weights neither underflow
// nor drift, and the last stretch sits in the steady state.
TEST(StaffedDayLongHorizon, ReachesTheSteadyState)
{
    // Arrival rate first here, then service rate, servers, abandonment rate and capacity, an order
    // unlike that of TStaffedDay below.
    const TImpatientStation station{1.0, 0.25, 5, 0.5, 30};
    const auto steady = ImpatientSteadyState(station);
    ASSERT_TRUE(steady);
    // Two stretches with equal rates: the first lets the empty start fade, and the second, 1000
    // long, is the one measured.
    const TStaffedDay day{0.25, 0.5, 30, {{9000, 1.0, 5}, {10000, 1.0, 5}}, {}};
    const auto outcome = StaffedDay(day);
    ASSERT_TRUE(std::holds_alternative<TStaffedDayResult>(outcome)) << std::get<std::string>(outcome);
    const TStaffedDayResult& r = std::get<TStaffedDayResult>(outcome);
    // With a full system the rates add up to 1 + 5 * 0.25 + 25 * 0.5 = 14.75, about 147,500 jumps
    // over 10,000 time units. The floor makes sure that the long sum is really exercised.
    EXPECT_GT(r.Steps, 140000);
    const TStretchFigures& last = r.Stretches.back();
    ExpectClose(last.MeanWaiting, steady->QueueLength, 1e-10, "L_q");
    ExpectClose(last.Utilisation, steady->Utilisation, 1e-10, "utilisation");
    // Divided by the stretch's length it is a rate, which is the abandonment rate times the mean
    // number waiting.
    ExpectClose(last.Abandoned / 1000, 0.5 * steady->QueueLength, 1e-10, "abandonment rate");
    // A level beyond the end of the computed distribution counts as 0, since that list may be
    // shorter than the steady state's.
    for (std::size_t n = 0; n < steady->Distribution.size(); ++n)
        EXPECT_NEAR(n < last.Distribution.size() ? last.Distribution[n] : 0, steady->Distribution[n], 1e-12) << n;
    // From the steady state the chain stays put.
    const auto again = ImpatientTransient(station, 50, steady->Distribution);
    // The reference points into the named variant above, which outlives it; taken from a temporary
    // it would dangle.
    const auto& kept = std::get<TStaffedDayResult>(again).Stretches.front();
    ExpectClose(kept.MeanWaiting, steady->QueueLength, 1e-11, "L_q from the steady state");
}

// Unlimited: 2000 expected arrivals in 32 pieces, each with its own top,
// must end in the unlimited steady state.
TEST(StaffedDayLongHorizon, UnlimitedReachesTheSteadyState)
{
    const TImpatientStation station{1.0, 0.25, 5, 0.5, std::nullopt};
    const auto steady = ImpatientSteadyState(station);
    ASSERT_TRUE(steady);
    // The first 1500 time units settle the system, the last 500 are compared.
    const TStaffedDay day{0.25, 0.5, std::nullopt, {{1500, 1.0, 5}, {2000, 1.0, 5}}, {}};
    const auto outcome = StaffedDay(day);
    ASSERT_TRUE(std::holds_alternative<TStaffedDayResult>(outcome)) << std::get<std::string>(outcome);
    const TStaffedDayResult& r = std::get<TStaffedDayResult>(outcome);
    // The bound is on the whole day, so what the pieces leave out must stay below it together.
    EXPECT_LT(r.TruncatedMass, 1e-12);
    const TStretchFigures& last = r.Stretches.back();
    ExpectClose(last.MeanWaiting, steady->QueueLength, 1e-10, "L_q");
    ExpectClose(last.Utilisation, steady->Utilisation, 1e-10, "utilisation");
    for (std::size_t n = 0; n < steady->Distribution.size(); ++n)
        EXPECT_NEAR(n < last.Distribution.size() ? last.Distribution[n] : 0, steady->Distribution[n], 1e-12) << n;
}

// A valid day that costs too much comes back as a string, in contrast to the exception for a
// malformed one below.
TEST(StaffedDayLimits, TooMuchWorkIsAReasonNotAHalfResult)
{
    const TStaffedDay day{0.25, 0.5, 30, {{1e6, 1.0, 5}}, {}};
    // The last argument caps the work. At up to 14.75 jumps per time unit the horizon of 1e6 asks
    // for some 1.5e7 steps, past the cap before the number of states is even counted.
    const auto outcome = StaffedDay(day, 1e-12, 1e6);
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_EQ(std::get<std::string>(outcome), "would take more than 1e+06 state-steps");
}

struct TBadDay {
    std::string Name;
    TStaffedDay Day;
    // Defaulted so that a case about the day has nothing else wrong with it; only LooseTolerance
    // sets its own.
    double Tolerance = 1e-12;
};

class StaffedDayBadInput : public testing::TestWithParam<TBadDay> {};

TEST_P(StaffedDayBadInput, RaisesNamingTheFault)
{
    EXPECT_THROW(StaffedDay(GetParam().Day, GetParam().Tolerance), EAssertionFailed);
}

// Each case spoils one thing in an otherwise plain day: a start that sums to 0.9, six servers in a
// room for five, mass on two clients with room for one. The abandonment rate of 0 is not the
// fault, as RisingStaffStartsTheWaitingAtOnce runs with it.
INSTANTIATE_TEST_SUITE_P(
    Rejected, StaffedDayBadInput,
    testing::Values(TBadDay{"NoStretches", {1, 0, 5, {}, {}}},
                    TBadDay{"EndsOutOfOrder", {1, 0, 5, {{2, 1, 1}, {1, 1, 1}}, {}}},
                    TBadDay{"InfiniteEnd", {1, 0, 5, {{Inf, 1, 1}}, {}}},
                    TBadDay{"NegativeArrivals", {1, 0, 5, {{1, -1, 1}}, {}}},
                    TBadDay{"StaffPastCapacity", {1, 0, 5, {{1, 1, 6}}, {}}},
                    TBadDay{"StartNotADistribution", {1, 0, 5, {{1, 1, 1}}, {0.5, 0.4}}},
                    TBadDay{"StartPastCapacity", {1, 0, 1, {{1, 1, 1}}, {0, 0, 1}}},
                    TBadDay{"NoService", {0, 0, 5, {{1, 1, 1}}, {}}},
                    TBadDay{"LooseTolerance", {1, 0, 5, {{1, 1, 1}}, {}}, 0.1}),
    [](const auto& info) { return info.param.Name; });

} // namespace
} // namespace mm1sim
