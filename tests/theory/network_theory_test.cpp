#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "network/network_model.hpp"
#include "support/models.hpp"
#include "theory/network_theory.hpp"

using namespace mm1sim;
using ::testing::HasSubstr;

namespace {

TStation Station(std::string name, std::int64_t servers, double meanService, TLaw service = {})
{
    return TStation{.Name = std::move(name), .Servers = servers, .Capacity = std::nullopt,
                    .Service = std::move(service), .MeanService = meanService};
}

TSource Source(std::size_t station, double meanInterarrival, TLaw gaps = {})
{
    return TSource{.Station = station, .Interarrival = std::move(gaps), .MeanInterarrival = meanInterarrival};
}

TNetworkModel Open(std::vector<TStation> stations, std::vector<TSource> sources,
                   std::vector<std::vector<double>> routing)
{
    TNetworkModel network;
    network.Stations = std::move(stations);
    network.Sources = std::move(sources);
    network.Routing = std::move(routing);
    return network;
}

TNetworkModel Closed(std::vector<TStation> stations, std::vector<std::vector<double>> routing,
                     std::int64_t population, std::size_t start)
{
    TNetworkModel network = Open(std::move(stations), {}, std::move(routing));
    network.Population = population;
    network.Start = start;
    return network;
}

// The clinic: reception (1 server, mean 2), doctor (3 servers, mean
// `doctorMean`), lab (1 server, mean 8); reception -> doctor, doctor -> lab
// 0.3, lab -> doctor; arrivals mean 4 at reception; every law `law`.
TNetworkModel Clinic(double doctorMean, const TLaw& law = {})
{
    return Open({Station("reception", 1, 2, law), Station("doctor", 3, doctorMean, law), Station("lab", 1, 8, law)},
                {Source(0, 4, law)}, {{0, 1, 0}, {0, 0, 0.3}, {0, 1, 0}});
}

const TLaw ErlangOne = Law(TLawKind::Erlang, 1); // exponential, under another name

// Expected station figures: throughput, W_q, L_q, utilisation, L, W.
struct TExpectedStation {
    double Throughput, AverageWait, AverageQueueLength, Utilisation, MeanNumber, MeanTime;
};

void ExpectStations(const TNetworkTheoryBlock& block, const std::vector<TExpectedStation>& expected,
                    double tolerance)
{
    ASSERT_EQ(block.Stations.size(), expected.size()) << block.Reason;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("station " + std::to_string(i));
        const TStationTheory& got = block.Stations[i];
        const TExpectedStation& want = expected[i];
        EXPECT_NEAR(got.Throughput, want.Throughput, tolerance * want.Throughput);
        EXPECT_NEAR(got.AverageWait, want.AverageWait, tolerance * (want.AverageWait + 1));
        EXPECT_NEAR(got.AverageQueueLength, want.AverageQueueLength, tolerance * (want.AverageQueueLength + 1));
        EXPECT_NEAR(got.Utilisation, want.Utilisation, tolerance * want.Utilisation);
        EXPECT_NEAR(got.MeanNumber, want.MeanNumber, tolerance * want.MeanNumber);
        EXPECT_NEAR(got.MeanTime, want.MeanTime, tolerance * want.MeanTime);
    }
}

// ---------------------------------------------------------------------------
// Open networks.

struct TOpenCase {
    std::string Name;
    TNetworkModel Network;
    bool Exact; // the figures are in the exact block, else in the approximation
    std::string Method;
    std::vector<TExpectedStation> Stations;
    double Throughput, NumberInNetwork, TimeInNetwork;
};

void PrintTo(const TOpenCase& c, std::ostream* out) { *out << c.Name; }

// The clinic with a doctor of mean 6, worked by hand (network_reference.py
// gives the same in exact fractions):
//   traffic: l_rec = 1/4; l_doc = 1/4 + l_lab, l_lab = 0.3 l_doc, so
//   l_doc = 0.25/0.7 = 5/14, l_lab = 3/28.
//   reception, M/M/1: rho = 1/2, W_q = rho S/(1 - rho) = 2, L_q = 1/2, L = 1, W = 4.
//   doctor, M/M/3: a = 5/14 * 6 = 15/7, rho = 5/7; Erlang C
//   P(wait) = (a^3/3! * 3/(3 - a)) / (1 + a + a^2/2 + a^3/3! * 3/(3 - a))
//           = 0.4313099041533546, W_q = P(wait) S/(3 (1 - rho)) = 3.594249201277955,
//   L_q = l W_q = 1.283660429027841, L = L_q + a = 3.426517571884984, W = W_q + 6.
//   lab, M/M/1: rho = 6/7, W_q = rho S/(1 - rho) = 48, L_q = 36/7, L = 6, W = 56.
//   network: L = 10.426517571884984, T = L / (1/4) = 41.70607028753994.
const std::vector<TExpectedStation> ClinicFigures = {
    {0.25, 2, 0.5, 0.5, 1, 4},
    {5.0 / 14, 3.5942492012779552, 1.2836604290278413, 5.0 / 7, 3.4265175718849838, 9.5942492012779557},
    {3.0 / 28, 48, 36.0 / 7, 6.0 / 7, 6, 56},
};

// Two M/M/1 in a row, source mean 10, services 5 and 8:
//   W_q = rho S/(1 - rho): 5 and 32; L_q = 0.5 and 3.2; L = 1 and 4; W = 10 and 40; network L = 5, T = 50.
const std::vector<TExpectedStation> TandemFigures = {{0.1, 5, 0.5, 0.5, 1, 10}, {0.1, 32, 3.2, 0.8, 4, 40}};

// Whitt's equations in his a_j, b_ij form, worked by network_reference.py
// (qna()): l = (0.15, 0.2), rho = (0.6, 0.6), x_1 = max(0, 0.2) = 0.2,
// x_2 = 1 + (2.25 - 1)/sqrt(2); c_a^2 = (0.78254180693878073, 0.58787577119264067);
// W_q,1 = (c_a^2 + 0)/2 rho/(1 - rho) S (Kingman), W_q,2 = (c_a^2 + 2.25)/2
// ErlangC(2, 1.2) S/(2 (1 - rho)) (Allen-Cunneen), ErlangC(2, 1.2) = 0.45.
const std::vector<TExpectedStation> MergedFigures = {
    {0.15, 2.3476254208163421, 0.3521438131224513, 0.6, 0.95214381312245133, 6.3476254208163421},
    {0.2, 4.7889153638875808, 0.95778307277751618, 0.6, 2.1577830727775162, 10.7889153638875808},
};

class NetworkTheoryOpen : public ::testing::TestWithParam<TOpenCase> {};

TEST_P(NetworkTheoryOpen, MatchesIndependentValues)
{
    const TOpenCase& c = GetParam();
    const TNetworkTheory theory = NetworkTheory(c.Network);
    const TNetworkTheoryBlock& block = c.Exact ? theory.Exact : theory.Approximation;
    const TNetworkTheoryBlock& other = c.Exact ? theory.Approximation : theory.Exact;
    EXPECT_EQ(block.Method, c.Method);
    EXPECT_TRUE(block.Reason.empty()) << block.Reason;
    EXPECT_TRUE(other.Stations.empty());
    EXPECT_FALSE(other.Reason.empty());
    EXPECT_TRUE(theory.Warnings.empty());
    ExpectStations(block, c.Stations, 1e-12);
    ASSERT_TRUE(block.Network);
    EXPECT_NEAR(block.Network->Throughput, c.Throughput, 1e-12 * c.Throughput);
    EXPECT_NEAR(block.Network->NumberInNetwork, c.NumberInNetwork, 1e-12 * c.NumberInNetwork);
    EXPECT_NEAR(block.Network->TimeInNetwork.value(), c.TimeInNetwork, 1e-12 * c.TimeInNetwork);
    EXPECT_FALSE(block.Network->CycleTime);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkTheoryOpen,
    ::testing::Values(
        TOpenCase{"ClinicByJackson", Clinic(6), true, "Jackson", ClinicFigures, 0.25, 10.426517571884984,
                  41.706070287539937},
        // Every law exponential but named erlang:1, which only QNA takes:
        // its variability equations keep every flow Poisson (c^2 = 1), so it
        // gives the exact figures, through splitting, merging and feedback.
        TOpenCase{"ClinicByQnaIsExact", Clinic(6, ErlangOne), false, "QNA", ClinicFigures, 0.25,
                  10.426517571884984, 41.706070287539937},
        TOpenCase{"TandemByQnaIsExactMM1",
                  Open({Station("first", 1, 5, ErlangOne), Station("second", 1, 8, ErlangOne)},
                       {Source(0, 10, ErlangOne)}, {{0, 1}, {0, 0}}),
                  false, "QNA", TandemFigures, 0.1, 5, 50},
        TOpenCase{"TandemByJackson",
                  Open({Station("first", 1, 5), Station("second", 1, 8)}, {Source(0, 10)}, {{0, 1}, {0, 0}}),
                  true, "Jackson", TandemFigures, 0.1, 5, 50},
        // Sources erlang:2 mean 10 at s1 and deterministic mean 20 at s2;
        // s1 one deterministic server mean 4, s2 two gamma (CV 1.5) servers
        // mean 6; s1 -> s2, s2 -> s1 0.25.
        TOpenCase{"MergedFeedbackByQna",
                  Open({Station("s1", 1, 4, Law(TLawKind::Deterministic)),
                        Station("s2", 2, 6, Law(TLawKind::Gamma, 1.5))},
                       {Source(0, 10, Law(TLawKind::Erlang, 2)), Source(1, 20, Law(TLawKind::Deterministic))},
                       {{0, 1}, {0.25, 0}}),
                  false, "QNA", MergedFigures, 0.15, 3.1099268858999674, 20.732845905999785},
        // A delay station between two M/M/1: nobody waits there and
        // L = l S = 0.1 * 30 = 3 (M/G/infinity), whatever its law.
        TOpenCase{"DelayStationByJackson",
                  Open({Station("first", 1, 5), Station("walk", InfiniteServers, 30, Law(TLawKind::Uniform, 0.5)),
                        Station("second", 1, 8)},
                       {Source(0, 10)}, {{0, 1, 0}, {0, 0, 1}, {0, 0, 0}}),
                  true, "Jackson",
                  {TandemFigures[0], {0.1, 0, 0, 3, 3, 30}, TandemFigures[1]}, 0.1, 8, 80}),
    [](const auto& info) { return info.param.Name; });

// ---------------------------------------------------------------------------
// Closed networks.

struct TClosedCase {
    std::string Name;
    TNetworkModel Network;
    std::string Method;
    std::vector<TExpectedStation> Stations;
    double Throughput, CycleTime;
};

void PrintTo(const TClosedCase& c, std::ostream* out) { *out << c.Name; }

// Machine repair, M/M/1//5: machines work for a mean 40 (a delay station),
// one repairer takes a mean 10. Closed form with r = l/mu = 1/4:
//   p0 = [sum over n = 0..5 of 5!/(5 - n)! r^n]^-1 = 0.19906687402799378,
//   X = mu (1 - p0) = 0.080093312597200622, L = N - (1 - p0)/r = 1.7962674961119751,
//   L_q = N - (l + mu)/l (1 - p0) = 0.99533437013996895, W = L/X, W_q = L_q/X;
//   working: L = 5 - 1.79627 = 3.2037325038880247, W = 40; cycle = 5/X = 40 + W.
// Two single servers in a cycle, means 2 and 3, three clients, by hand:
//   n=1: R = (2, 3), X = 1/5, Q = (2/5, 3/5); n=2: R = (2.8, 4.8), X = 5/19,
//   Q = (14/19, 24/19); n=3: R = (66/19, 129/19), X = 19/65, Q = (66/65, 129/65);
//   the chain of network_reference.py agrees.
// Think (delay, mean 10) -> cpu (2 servers, mean 4) -> disk 0.5 (1 server,
// mean 3) -> cpu, cpu -> think 0.5; four clients: the exact chain of
// network_reference.py; visits (1, 2, 1), cycle = 10 + 2 W_cpu + W_disk.
class NetworkTheoryClosed : public ::testing::TestWithParam<TClosedCase> {};

TEST_P(NetworkTheoryClosed, MatchesIndependentValues)
{
    const TClosedCase& c = GetParam();
    const TNetworkTheory theory = NetworkTheory(c.Network);
    EXPECT_EQ(theory.Exact.Method, c.Method);
    EXPECT_TRUE(theory.Exact.Reason.empty()) << theory.Exact.Reason;
    EXPECT_TRUE(theory.Approximation.Stations.empty());
    ExpectStations(theory.Exact, c.Stations, 1e-12);
    ASSERT_TRUE(theory.Exact.Network);
    const TNetworkFigures& network = *theory.Exact.Network;
    EXPECT_NEAR(network.Throughput, c.Throughput, 1e-12 * c.Throughput);
    EXPECT_NEAR(network.CycleTime.value(), c.CycleTime, 1e-12 * c.CycleTime);
    EXPECT_EQ(network.NumberInNetwork, static_cast<double>(c.Network.Population));
    EXPECT_FALSE(network.TimeInNetwork);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkTheoryClosed,
    ::testing::Values(
        TClosedCase{"MachineRepair",
                    Closed({Station("working", InfiniteServers, 40), Station("repair", 1, 10)}, {{0, 1}, {1, 0}},
                           5, 0),
                    "MVA",
                    {{0.080093312597200622, 0, 0, 3.2037325038880247, 3.2037325038880247, 40},
                     {0.080093312597200622, 12.427184466019417, 0.99533437013996895, 0.80093312597200617,
                      1.7962674961119751, 22.427184466019419}},
                    0.080093312597200622, 62.427184466019419},
        TClosedCase{"TwoStationsThreeClients",
                    Closed({Station("a", 1, 2), Station("b", 1, 3)}, {{0, 1}, {1, 0}}, 3, 0), "MVA",
                    {{19.0 / 65, 28.0 / 19, 28.0 / 65, 38.0 / 65, 66.0 / 65, 66.0 / 19},
                     {19.0 / 65, 72.0 / 19, 72.0 / 65, 57.0 / 65, 129.0 / 65, 129.0 / 19}},
                    19.0 / 65, 195.0 / 19},
        TClosedCase{"ThinkCpuDiskLoadDependent",
                    Closed({Station("think", InfiniteServers, 10), Station("cpu", 2, 4), Station("disk", 1, 3)},
                           {{0, 1, 0}, {0.5, 0, 0.5}, {0, 1, 0}}, 4, 0),
                    "load-dependent MVA",
                    {{0.16547514118760814, 0, 0, 1.6547514118760813, 1.6547514118760813, 10},
                     {0.33095028237521629, 0.79542316038666405, 0.26324551953775338, 0.66190056475043257,
                      1.5870466490386186, 4.7954231603866644},
                     {0.16547514118760814, 1.5819688301440127, 0.26177651552247577, 0.49642542356282443,
                      0.7582019390853002, 4.5819688301440129}},
                    0.16547514118760814, 4 / 0.16547514118760814},
        // Counted from the cpu, visited twice a cycle of the think station:
        // the throughput is the cpu's and the cycle between two of a
        // client's cpu starts is half as long, (10 + 2 W_cpu + W_disk) / 2.
        TClosedCase{"ThinkCpuDiskFromTheCpu",
                    Closed({Station("think", InfiniteServers, 10), Station("cpu", 2, 4), Station("disk", 1, 3)},
                           {{0, 1, 0}, {0.5, 0, 0.5}, {0, 1, 0}}, 4, 1),
                    "load-dependent MVA",
                    {{0.16547514118760814, 0, 0, 1.6547514118760813, 1.6547514118760813, 10},
                     {0.33095028237521629, 0.79542316038666405, 0.26324551953775338, 0.66190056475043257,
                      1.5870466490386186, 4.7954231603866644},
                     {0.16547514118760814, 1.5819688301440127, 0.26177651552247577, 0.49642542356282443,
                      0.7582019390853002, 4.5819688301440129}},
                    0.33095028237521629, 4 / 0.33095028237521629}),
    [](const auto& info) { return info.param.Name; });

// ---------------------------------------------------------------------------
// Overload: a warning per station, in the single station's words, and no
// figures at all, since an overloaded station passes on fewer clients than
// the traffic equations send downstream.

struct TOverloadCase {
    std::string Name;
    TNetworkModel Network;
    std::vector<std::string> Warnings; // each warning's start, in station order
};

void PrintTo(const TOverloadCase& c, std::ostream* out) { *out << c.Name; }

class NetworkTheoryOverload : public ::testing::TestWithParam<TOverloadCase> {};

TEST_P(NetworkTheoryOverload, WarnsNamingTheStation)
{
    const TOverloadCase& c = GetParam();
    const TNetworkTheory theory = NetworkTheory(c.Network);
    ASSERT_EQ(theory.Warnings.size(), c.Warnings.size());
    for (std::size_t i = 0; i < c.Warnings.size(); ++i) {
        EXPECT_EQ(theory.Warnings[i].rfind(c.Warnings[i], 0), 0u) << theory.Warnings[i];
        EXPECT_THAT(theory.Warnings[i],
                    HasSubstr("is 1 or more, so the line grows without bound and there is no steady state"));
    }
    for (const TNetworkTheoryBlock* block : {&theory.Exact, &theory.Approximation}) {
        EXPECT_TRUE(block->Stations.empty());
        EXPECT_FALSE(block->Network);
        EXPECT_THAT(block->Reason, HasSubstr("no steady state"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkTheoryOverload,
    ::testing::Values(
        // The doctor of mean 12 gets 5/14 clients a unit: load 5/14 * 12 / 3 = 10/7.
        TOverloadCase{"ClinicDoctor", Clinic(12), {"station doctor: the load 1.42857142857142"}},
        TOverloadCase{"ClinicDoctorByQna", Clinic(12, Law(TLawKind::Deterministic)),
                      {"station doctor: the load 1.42857142857142"}},
        // Exactly 1 counts; one server says no "per server".
        TOverloadCase{"TandemSecondAtOne",
                      Open({Station("first", 1, 5), Station("second", 1, 10)}, {Source(0, 10)}, {{0, 1}, {0, 0}}),
                      {"station second: the load 1 is 1 or more"}},
        TOverloadCase{"BothOfTwo",
                      Open({Station("a", 2, 24), Station("b", 1, 10)}, {Source(0, 8)}, {{0, 1}, {0, 0}}),
                      {"station a: the load 1.5 per server is", "station b: the load 1.25 is"}}),
    [](const auto& info) { return info.param.Name; });

// ---------------------------------------------------------------------------
// No figures, with the reason.

struct TAbsentCase {
    std::string Name;
    TNetworkModel Network;
    std::string ExactReason;         // part of the exact block's reason
    std::string ApproximationReason; // part of the approximation's, or empty when it has figures
};

void PrintTo(const TAbsentCase& c, std::ostream* out) { *out << c.Name; }

TNetworkModel WithCapacity(TNetworkModel network, std::size_t station, std::int64_t capacity)
{
    network.Stations[station].Capacity = capacity;
    return network;
}

class NetworkTheoryAbsent : public ::testing::TestWithParam<TAbsentCase> {};

TEST_P(NetworkTheoryAbsent, SaysWhy)
{
    const TAbsentCase& c = GetParam();
    const TNetworkTheory theory = NetworkTheory(c.Network, 1e4);
    EXPECT_TRUE(theory.Exact.Stations.empty());
    EXPECT_TRUE(theory.Exact.Method.empty());
    EXPECT_THAT(theory.Exact.Reason, HasSubstr(c.ExactReason));
    if (c.ApproximationReason.empty()) {
        EXPECT_EQ(theory.Approximation.Method, "QNA");
        EXPECT_FALSE(theory.Approximation.Stations.empty());
    } else {
        EXPECT_TRUE(theory.Approximation.Stations.empty());
        EXPECT_THAT(theory.Approximation.Reason, HasSubstr(c.ApproximationReason));
    }
}

const TNetworkModel TwoInCycle = Closed({Station("a", 1, 2), Station("b", 2, 3)}, {{0, 1}, {1, 0}}, 3, 0);

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkTheoryAbsent,
    ::testing::Values(
        TAbsentCase{"OpenLimitedLine", WithCapacity(Clinic(6), 2, 4),
                    "station lab has a limited line, which turns clients away and breaks the product form",
                    "limited line"},
        TAbsentCase{"ClosedLimitedLine", WithCapacity(TwoInCycle, 1, 2), "station b has a limited line",
                    "limited line"},
        TAbsentCase{"OpenGapsNotExponential",
                    Open({Station("first", 1, 5)}, {Source(0, 10, Law(TLawKind::Erlang, 2))}, {{0}}),
                    "the arrivals at station first are not exponential", ""},
        TAbsentCase{"OpenServicesNotExponential",
                    Open({Station("first", 1, 5), Station("second", 1, 8, Law(TLawKind::Lognormal, 2))},
                         {Source(0, 10)}, {{0, 1}, {0, 0}}),
                    "the services at station second are not exponential", ""},
        TAbsentCase{"ClosedServicesNotExponential",
                    Closed({Station("a", 1, 2), Station("b", 1, 3, Law(TLawKind::Deterministic))}, {{0, 1}, {1, 0}},
                           3, 0),
                    "the services at station b are not exponential", "no approximation for a closed network"},
        // 10^4 clients at 3 station-steps each pass the limit of 10^4.
        TAbsentCase{"ClosedTooMuchWork",
                    Closed({Station("a", 1, 2), Station("b", 2, 3)}, {{0, 1}, {1, 0}}, 10000, 0),
                    "would take more than 1e+04 station-steps", "no approximation for a closed network"},
        // Clients who reach b and c never leave them.
        TAbsentCase{"OpenClientsNeverLeave",
                    Open({Station("a", 1, 2), Station("b", 1, 1), Station("c", 1, 1)}, {Source(0, 10)},
                         {{0, 1, 0}, {0, 0, 1}, {0, 1, 0}}),
                    "the routing keeps clients among some stations for ever", "for ever"},
        // b and c keep their own clients, apart from a's.
        TAbsentCase{"ClosedVisitsUndetermined",
                    Closed({Station("a", 1, 2), Station("b", 1, 1), Station("c", 1, 1)},
                           {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, 3, 0),
                    "visits to some stations undetermined", "no approximation for a closed network"}),
    [](const auto& info) { return info.param.Name; });

// ---------------------------------------------------------------------------
// The single station's terms, beside a run's measured quantities.

TEST(NetworkTheoryStationFigures, ServeThroughputTimesTheHorizonAndLoseNobody)
{
    const TNetworkTheory theory = NetworkTheory(Clinic(6));
    const TTheoryFigures lab = StationTheoryFigures(theory.Exact, 2, 28000);
    EXPECT_NEAR(lab.Served.value(), 3000, 1e-9);
    EXPECT_NEAR(lab.AverageWait.value(), 48, 1e-12);
    EXPECT_NEAR(lab.AverageQueueLength.value(), 36.0 / 7, 1e-12);
    EXPECT_NEAR(lab.Utilisation.value(), 6.0 / 7, 1e-15);
    EXPECT_EQ(lab.Lost, 0.0);
    const TTheoryFigures none = StationTheoryFigures(theory.Approximation, 2, 28000);
    EXPECT_FALSE(none.Served || none.AverageWait || none.AverageQueueLength || none.Utilisation || none.Lost);
}

// One station alone agrees with the single station's theory: Erlang C
// exactly, and QNA with the single station's approximation.
TEST(NetworkTheoryStationFigures, OneStationAgreesWithTheSingleStation)
{
    for (const TLaw& law : {TLaw{}, Law(TLawKind::Gamma, 0.5)}) {
        TModelParameters p = FamilyModel(60, 100, 28800, 2);
        p.Service = law;
        const TTheory single = Theory(p);
        const TNetworkTheory network = NetworkTheory(SingleStation(p));
        const bool exact = law.Kind == TLawKind::Exponential;
        const TTheoryFigures want = exact ? single.SteadyState.Figures.value() : single.Approximation.Figures.value();
        const TTheoryFigures got = StationTheoryFigures(exact ? network.Exact : network.Approximation, 0, p.Horizon);
        EXPECT_NEAR(got.Served.value(), want.Served.value(), 1e-9);
        EXPECT_DOUBLE_EQ(got.AverageWait.value(), want.AverageWait.value());
        EXPECT_DOUBLE_EQ(got.AverageQueueLength.value(), want.AverageQueueLength.value());
        EXPECT_DOUBLE_EQ(got.Utilisation.value(), want.Utilisation.value());
    }
}

} // namespace
