#include "theory/theory.hpp"

#include <cmath>
#include <cstdint>
#include <variant>

#include "theory/birth_death.hpp"
#include "theory/erlang_a.hpp"
#include "theory/erlang_c.hpp"
#include "theory/processor_sharing.hpp"
#include "sim/law_sampler.hpp"
#include "sim/errors.hpp"

namespace mm1sim {

namespace {

const char* const NoSteadyState = "load of 1 or more per server: no steady state";
const char* const LimitedNotMarkovian = "no theory for a limited line unless gaps and services are exponential";

// Erlang C for p, whose load per server is below 1.
double WaitProbability(const TModelParameters& p)
{
    return ErlangWaitProbability(p.Servers, p.MeanInterarrival, p.MeanService);
}

// (1 - y / (e^y - 1)) / y for y >= 0: smooth, 1/2 at 0, about 1/y for large
// y. The series where the closed form would cancel.
double BernoulliRest(double y)
{
    if (y < 0.1)
        return 0.5 + y * (-1.0 / 12 + y * y * (1.0 / 720 + y * y * (-1.0 / 30240 + y * y / 1209600)));
    if (y > 40)
        return 1 / y;
    const double e = std::expm1(y);
    return (e - y) / (y * e);
}

// Sum of q^i over i = 0..count-1, q = e^-beta in [0, 1].
double GeometricSum(double beta, double count)
{
    if (count == 0)
        return 0;
    if (beta == 0)
        return count;
    return std::expm1(-count * beta) / std::expm1(-beta);
}

// Mean of i under weights q^i, i = 0..m, q = e^-beta in [0, 1]: 1/(e^beta - 1)
// - M/(e^(M beta) - 1) with M = m + 1, which for beta below 1 is rewritten
// M h(M beta) - h(beta) (h = BernoulliRest) so that nothing cancels.
double GeometricMeanIndex(double beta, double m)
{
    if (m == 0)
        return 0;
    if (beta == 0)
        return m / 2;
    const double count = m + 1;
    if (beta >= 1)
        return 1 / std::expm1(beta) - count / std::expm1(count * beta);
    return count * BernoulliRest(count * beta) - BernoulliRest(beta);
}

// The block of `figures`, with each client's time in system, W_q + E[S],
// wherever the wait has its figure.
TTheoryBlock Block(const TModelParameters& p, TTheoryFigures figures)
{
    TTheoryBlock block;
    if (figures.AverageWait)
        figures.TimeInSystem = *figures.AverageWait + p.MeanService;
    for (std::optional<double>* figure : {&figures.Served, &figures.AverageWait, &figures.AverageQueueLength,
                                          &figures.Utilisation, &figures.Lost, &figures.TimeInSystem,
                                          &figures.Abandoned, &figures.AbandonedShare, &figures.AbandonedWait,
                                          &figures.ServedWithin})
        if (*figure && !std::isfinite(**figure)) {
            figure->reset();
            block.Reason = "some figures overflow double precision";
        }
    block.Figures = figures;
    return block;
}

TTheoryBlock Absent(std::string reason)
{
    return TTheoryBlock{std::nullopt, std::move(reason)};
}

// M/M/C with rho < 1: Erlang C.
TTheoryBlock UnlimitedMarkovian(const TModelParameters& p)
{
    const double rho = p.Load();
    const double wait = WaitProbability(p);
    return Block(p, {.Served = p.Horizon / p.MeanInterarrival,
                  .AverageWait = ErlangWait(p.Servers, p.MeanInterarrival, p.MeanService),
                  .AverageQueueLength = wait * rho / (1 - rho),
                  .Utilisation = rho,
                  .Lost = 0,
                  .TimeInSystem = std::nullopt});
}

// M/M/C/K, any load. With m = K - C, pi(C + j) = pi(C) rho^j for j <= m and
// pi(n < C) / pi(C) = X as for Erlang C. At a load of 1 or less the
// distribution is taken relative to pi(C), above 1 relative to pi(K), so that
// the geometric part is always in powers of q = min(rho, 1/rho) <= 1 and
// nothing overflows.
TTheoryBlock LimitedMarkovian(const TModelParameters& p)
{
    const double rho = p.Load();
    const double c = static_cast<double>(p.Servers);
    const double m = static_cast<double>(*p.Capacity - p.Servers);
    const double a = p.MeanService / p.MeanInterarrival;
    const TErlangInverse inverse = ErlangInverse(p.Servers, a);
    const double below = c / a * inverse.BelowC; // X
    const double q = rho <= 1 ? rho : 1 / rho;
    const double beta = -std::log(q);
    const double qm = std::pow(q, m);
    const double top = GeometricSum(beta, m + 1); // sum over j = 0..m of q^j
    const double meanIndex = GeometricMeanIndex(beta, m);
    double full;        // P(N = K)
    double admitted;    // 1 - P(N = K)
    double waiting;     // L_q
    double utilisation; // E[min(N, C)] / C
    if (rho <= 1) {
        const double total = below + top;
        full = qm / total;
        admitted = 1 - full;
        waiting = top * meanIndex / total;
        utilisation = rho * admitted;
    } else {
        // rho X = I(C - 1), and rho (sum of q^j, j = 1..m) = sum of q^j, j = 0..m-1.
        const double total = qm * below + top;
        full = 1 / total;
        admitted = (qm * below + q * GeometricSum(beta, m)) / total;
        waiting = top * (m - meanIndex) / total;
        utilisation = (qm * inverse.BelowC + GeometricSum(beta, m)) / total;
    }
    const double arrivals = p.Horizon / p.MeanInterarrival;
    return Block(p, {.Served = arrivals * admitted,
                  .AverageWait = waiting * p.MeanInterarrival / admitted,
                  .AverageQueueLength = waiting,
                  .Utilisation = utilisation,
                  .Lost = arrivals * full,
                  .TimeInSystem = std::nullopt});
}

// M/G/1: Pollaczek-Khinchine, W_q = lambda E[S^2] / (2 (1 - rho))
// = rho E[S] (1 + cs^2) / (2 (1 - rho)).
TTheoryBlock PollaczekKhinchine(const TModelParameters& p)
{
    const double rho = p.Load();
    const double cs2 = SquaredCv(p.Service);
    if (!std::isfinite(cs2))
        return Absent("the service law has no finite variance");
    const double wait = rho * p.MeanService * (1 + cs2) / (2 * (1 - rho));
    return Block(p, {.Served = p.Horizon / p.MeanInterarrival,
                  .AverageWait = wait,
                  .AverageQueueLength = wait / p.MeanInterarrival,
                  .Utilisation = rho,
                  .Lost = 0,
                  .TimeInSystem = std::nullopt});
}

// Kingman (one server) and Allen-Cunneen (more): the M/M/C wait scaled by
// (ca^2 + cs^2) / 2. With one server P(wait) = rho and the two agree.
TTheoryBlock AllenCunneen(const TModelParameters& p)
{
    const double rho = p.Load();
    const double ca2 = SquaredCv(p.Interarrival);
    const double cs2 = SquaredCv(p.Service);
    if (!std::isfinite(ca2) || !std::isfinite(cs2))
        return Absent("a law has no finite variance");
    const double wait = TwoMomentWait(p.Servers, p.MeanInterarrival, p.MeanService, ca2, cs2);
    return Block(p, {.Served = p.Horizon / p.MeanInterarrival,
                  .AverageWait = wait,
                  .AverageQueueLength = wait / p.MeanInterarrival,
                  .Utilisation = rho,
                  .Lost = 0,
                  .TimeInSystem = std::nullopt});
}

// M/G/1 under processor sharing, insensitive to the service law: the mean
// time at the station E[S] / (1 - rho), of which the wait (the time beyond
// the client's own service) is rho E[S] / (1 - rho); the number present is
// geometric, so the line max(n - 1, 0) averages rho^2 / (1 - rho), the wait
// times the arrival rate, as Little's law has it.
TTheoryBlock SharedSingleServer(const TModelParameters& p)
{
    const std::optional<double> time = ProcessorSharingTime(1, p.MeanInterarrival, p.MeanService, false);
    MM1_ASSERT(time.has_value());
    const double wait = *time - p.MeanService;
    return Block(p, {.Served = p.Horizon / p.MeanInterarrival,
                     .AverageWait = wait,
                     .AverageQueueLength = wait / p.MeanInterarrival,
                     .Utilisation = p.Load(),
                     .Lost = 0,
                     .TimeInSystem = std::nullopt});
}

// The theory of a first-come-first-served station, `fcfs`, made that of
// p's discipline.
//
// lcfs and siro choose whom to serve without looking at service times, and
// a freed server never idles while clients wait: the number at the station
// is the same process as under fcfs (exactly, with exponential services; in
// law, with any, as each service is a fresh draw of the same law), so every
// figure stands, the mean wait by Little's law.
//
// ps: with exponential services the number present is the same chain as
// under fcfs, rates min(n, C) mu, so the line max(n - C, 0), the busy
// servers and the losses are as fcfs's; the mean wait as defined, the time
// at the station less the client's own service, is L / lambda' - E[S] =
// L_q / lambda', fcfs's mean wait. In the steady state the services ending
// run at the rate of those starting, so Served stands; over a finite window
// they do not, and Served goes. M/G/1 has its own insensitive figures; no
// other law has exact ones, and the approximations are fcfs's alone.
void ApplyDiscipline(const TModelParameters& p, TTheory& theory)
{
    if (p.Discipline != TDiscipline::Ps)
        return;
    const bool exponentialGaps = p.Interarrival.Kind == TLawKind::Exponential;
    if (!p.Markovian() && exponentialGaps && p.Servers == 1 && !p.Capacity && p.Load() < 1)
        theory.SteadyState = SharedSingleServer(p);
    else if (!p.Markovian() && theory.SteadyState.Figures)
        theory.SteadyState = Absent("no exact steady state for processor sharing with these laws");
    if (theory.Approximation.Figures) {
        theory.Approximation = Absent("the approximations are those of first come first served");
        theory.ApproximationMethod.clear();
    }
    if (theory.FiniteHorizon.Figures && theory.FiniteHorizon.Figures->Served) {
        theory.FiniteHorizon.Figures->Served.reset();
        theory.FiniteHorizon.Reason = "under processor sharing a run's served are the services ended in the "
                                      "window, whose finite-horizon mean the chain does not give; nor is there "
                                      "one of the ratio that is a run's average wait";
    }
}

// The station of p for the Erlang A chain: exponential patience of p's
// mean, or none.
TImpatientStation ImpatientOf(const TModelParameters& p)
{
    return TImpatientStation{.ArrivalRate = p.ArrivalRate(),
                             .ServiceRate = p.ServiceRate(),
                             .Servers = p.Servers,
                             .AbandonRate = p.Patience ? 1 / p.MeanPatience : 0.0,
                             .Capacity = p.Capacity};
}

// The theory of a station with patience: the steady state of M/M/C+M (and
// M/M/C/K+M) under fcfs, nothing else; no other law, discipline or kind of
// figure has an exact one here.
TTheory ImpatientTheory(const TModelParameters& p)
{
    TTheory theory;
    const char* const none = "no theory with patience unless gaps, services and patience are exponential and "
                             "the line first come first served";
    theory.Approximation = Absent(none);
    theory.FiniteHorizon = Absent("no finite-horizon theory with patience");
    if (!p.Markovian() || p.Patience->Kind != TLawKind::Exponential || p.Discipline != TDiscipline::Fcfs) {
        theory.SteadyState = Absent(none);
        return theory;
    }
    const TImpatientStation station = ImpatientOf(p);
    const std::optional<TImpatientSteadyState> s = ImpatientSteadyState(station);
    MM1_ASSERT(s.has_value());
    const double accepted = p.ArrivalRate() * (1 - s->LossProbability) * p.Horizon;
    TTheoryFigures figures{.Served = accepted * (1 - s->AbandonProbability),
                           .AverageWait = s->MeanWaitServed,
                           .AverageQueueLength = s->QueueLength,
                           .Utilisation = s->Utilisation,
                           .Lost = p.ArrivalRate() * s->LossProbability * p.Horizon,
                           .TimeInSystem = std::nullopt,
                           .Abandoned = accepted * s->AbandonProbability,
                           .AbandonedShare = s->AbandonProbability,
                           .AbandonedWait = s->MeanWaitAbandoned.value_or(0.0),
                           .ServedWithin = std::nullopt};
    if (p.ServiceLevel)
        figures.ServedWithin = ServedWithin(station, *p.ServiceLevel);
    theory.SteadyState = Block(p, figures);
    return theory;
}

// The share served within TAU of a first-come-first-served M/M/C or
// M/M/C/K with a steady state, beside its other exact figures.
void AddServiceLevel(const TModelParameters& p, TTheory& theory)
{
    if (!p.ServiceLevel || !theory.SteadyState.Figures || !p.Markovian() || p.Discipline != TDiscipline::Fcfs)
        return;
    theory.SteadyState.Figures->ServedWithin =
        p.Capacity ? ServedWithin(ImpatientOf(p), *p.ServiceLevel)
                   : ErlangServedWithin(p.Servers, p.MeanInterarrival, p.MeanService, *p.ServiceLevel);
}

} // namespace

TTheory Theory(const TModelParameters& p, double tolerance, double maxWork)
{
    MM1_ASSERT(tolerance > 0 && tolerance <= 1e-3);
    MM1_ASSERT(maxWork > 0 && std::isfinite(maxWork));
    if (p.Patience)
        return ImpatientTheory(p);
    TTheory theory;
    const bool limited = p.Capacity.has_value();
    const bool stable = p.Load() < 1;
    const bool exponentialGaps = p.Interarrival.Kind == TLawKind::Exponential;

    if (p.Markovian())
        theory.SteadyState = limited ? LimitedMarkovian(p) : stable ? UnlimitedMarkovian(p) : Absent(NoSteadyState);
    else if (limited)
        theory.SteadyState = Absent(LimitedNotMarkovian);
    else if (!stable)
        theory.SteadyState = Absent(NoSteadyState);
    else if (exponentialGaps && p.Servers == 1)
        theory.SteadyState = PollaczekKhinchine(p);
    else
        theory.SteadyState = Absent("no exact steady state for these laws");

    if (!limited && !stable)
        theory.Approximation = Absent(NoSteadyState);
    else if (p.Markovian() || (exponentialGaps && p.Servers == 1 && !limited))
        theory.Approximation = Absent("the exact steady state applies");
    else if (limited)
        theory.Approximation = Absent(LimitedNotMarkovian);
    else {
        theory.Approximation = AllenCunneen(p);
        theory.ApproximationMethod = p.Servers == 1 ? "Kingman" : "Allen-Cunneen";
    }

    if (!p.Markovian()) {
        theory.FiniteHorizon = Absent("exact finite-horizon theory needs exponential gaps and services");
    } else {
        auto window = BirthDeathWindow(p, tolerance, maxWork);
        if (auto* reason = std::get_if<std::string>(&window)) {
            theory.FiniteHorizon = Absent(std::move(*reason));
        } else {
            auto& result = std::get<TFiniteHorizonResult>(window);
            theory.FiniteHorizon = Block(p, result.Figures);
            if (!theory.FiniteHorizon.Figures->AverageWait && theory.FiniteHorizon.Reason.empty())
                theory.FiniteHorizon.Reason =
                    "a run's average wait is its total wait over its clients served, a ratio whose mean over "
                    "finite runs has no closed form";
            theory.FiniteHorizonDetail = result.Detail;
        }
    }
    ApplyDiscipline(p, theory);
    AddServiceLevel(p, theory);
    return theory;
}

} // namespace mm1sim
