/*
 * Works out steady-state waits and times for each class at a single station. ClassTheory first
 * turns away models the formulas do not cover, then reduces each class to an arrival rate and two
 * service moments and merges classes of equal priority into levels. The discipline, the number of
 * servers and preemption choose the formula, which fills either the waits or the times of the
 * classes. The closing loop derives the other quantity where it can and adds up the station's
 * figures.
 */
#include "theory/class_theory.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "sim/law_sampler.hpp"
#include "theory/priority_classes.hpp"

namespace mm1sim {

namespace {

// Builds a fresh result holding only the reason, so a refusal late in ClassTheory discards
// whatever was already filled in.
TClassTheory Absent(std::string reason)
{
    TClassTheory t;
    t.Reason = std::move(reason);
    return t;
}

// One class as the priority formulas see it at the station.
struct TClassLoad {
    double Rate = 0;
    double MeanService = 0;
    double SecondMoment = 0;
    TLaw Service;
};

} // namespace

TClassTheory ClassTheory(const TNetworkModel& network)
{
    if (network.Classes.empty())
        return Absent("the model has no classes");
    // Must come before front() below, which needs a station to exist.
    if (network.Stations.size() != 1 || network.Closed())
        return Absent("theory of classes is for one station only");
    const TStation& s = network.Stations.front();
    if (s.Capacity)
        return Absent("station " + s.Name + " has a limited line, which turns clients away");
    if (network.Impatient(0))
        return Absent("station " + s.Name + " has impatient clients");
    if (s.Delay())
        return Absent("station " + s.Name + " is a delay station, where nobody waits");
    for (std::size_t c = 0; c < network.Classes.size(); ++c)
        if (network.RoutingOf(c, 0)[0] > 0)
            return Absent("clients are sent back to the station they left");
    const std::size_t k = network.Classes.size();
    std::vector<TClassLoad> loads(k);
    for (std::size_t c = 0; c < k; ++c) {
        const TClientClass& own = network.Classes[c];
        // A class's own service at the station replaces both the law and the mean of the
        // station's; the two are always taken from the same place.
        const bool given = !own.Service.empty() && own.Service[0];
        loads[c].Service = given ? own.Service[0]->Service : s.Service;
        loads[c].MeanService = given ? own.Service[0]->MeanService : s.MeanService;
        const double cs2 = SquaredCv(loads[c].Service);
        if (!std::isfinite(cs2))
            return Absent("a service law has no finite variance");
        // E[S^2] = mean^2 (1 + cv^2): an exponential service of mean 2 has a squared cv of 1 and
        // gives 8.
        loads[c].SecondMoment = loads[c].MeanService * loads[c].MeanService * (1 + cs2);
    }
    for (const TSource& source : network.Sources) {
        if (source.Interarrival.Kind != TLawKind::Exponential)
            return Absent("the arrivals of class " + network.Classes[source.Class].Name + " are not Poisson");
        // A class may have several sources; independent Poisson streams merge into one whose rate
        // is their sum.
        loads[source.Class].Rate += 1 / source.MeanInterarrival;
    }
    double load = 0;
    for (const TClassLoad& l : loads)
        load += l.Rate * l.MeanService;
    const double servers = static_cast<double>(s.Servers);
    // The load is the mean number of busy servers. Every branch below relies on it being under the
    // server count; with one server this keeps 1 - load positive.
    if (load >= servers)
        return Absent("the classes together load the servers fully or more: no steady state");

    // The priority levels, highest first, each the mixture of its classes.
    std::map<std::int64_t, std::vector<std::size_t>> byPriority;
    // The map iterates in ascending order, so the smallest Priority number becomes level 0, the
    // one served first.
    for (std::size_t c = 0; c < k; ++c)
        byPriority[network.Classes[c].Priority].push_back(c);
    std::vector<TPriorityClass> levels;
    std::vector<std::size_t> levelOf(k);
    for (const auto& [priority, members] : byPriority) {
        TPriorityClass level;
        for (const std::size_t c : members) {
            level.Rate += loads[c].Rate;
            // The level is pushed only after its members are handled, so the current size is the
            // index it will get.
            levelOf[c] = levels.size();
        }
        // A second pass, because the shares need the level's complete rate. Rates 1 and 3 with
        // means 2 and 1 give a level mean of 0.25 * 2 + 0.75 * 1 = 1.25.
        for (const std::size_t c : members) {
            // Classes without arrivals can make up a whole level; the test avoids 0 / 0 there.
            const double share = level.Rate > 0 ? loads[c].Rate / level.Rate : 0;
            level.MeanService += share * loads[c].MeanService;
            level.SecondMoment += share * loads[c].SecondMoment;
        }
        levels.push_back(level);
    }

    TClassTheory t;
    t.Classes.resize(k);
    // Waits in line where the rule gives them; times in system where it
    // gives those alone.
    std::vector<std::optional<double>> waits(k), times(k);
    // With a single level nobody can be preempted, so such a model takes the non-preemptive
    // branches, which also yield waits.
    const bool preemptive = s.PriorityRule == TPriorityRule::PreemptiveResume && levels.size() > 1;
    if (s.Discipline == TDiscipline::Ps) {
        if (s.Servers != 1)
            return Absent("processor sharing among classes has theory for one server only");
        t.Method = "processor sharing";
        // The time depends on the service law only through its mean: mean 2 at load 0.5 gives 4.
        for (std::size_t c = 0; c < k; ++c)
            times[c] = loads[c].MeanService / (1 - load);
    } else if (s.Servers == 1 && preemptive) {
        t.Method = "preemptive-resume priority";
        const std::vector<std::optional<double>> levelTimes = PreemptiveResumeTimes(levels);
        // A level's time is its mean service stretched by the higher
        // levels' load, plus a wait that all its classes share.
        double higher = 0;
        std::vector<double> above(levels.size());
        for (std::size_t l = 0; l < levels.size(); ++l) {
            // Stored before the level's own load is added, so it covers strictly higher levels
            // only.
            above[l] = higher;
            higher += levels[l].Rate * levels[l].MeanService;
        }
        for (std::size_t c = 0; c < k; ++c) {
            const std::size_t l = levelOf[c];
            // Swaps the level's mean stretched service for the class's own. With 0.5 of load
            // above, a level time of 5, a level mean of 1 and a class mean of 2, the class gets 5
            // - 2 + 4 = 7. A level without a time leaves its classes unset, and the closing loop
            // then refuses the model.
            if (levelTimes[l])
                times[c] = *levelTimes[l] - levels[l].MeanService / (1 - above[l]) +
                           loads[c].MeanService / (1 - above[l]);
        }
    } else if (s.Servers == 1) {
        t.Method = levels.size() > 1 ? "Cobham" : "Pollaczek-Khinchine";
        const std::vector<std::optional<double>> levelWaits = NonPreemptiveWaits(levels);
        for (std::size_t c = 0; c < k; ++c)
            waits[c] = levelWaits[levelOf[c]];
    } else {
        if (preemptive)
            return Absent("preemptive-resume priority has theory for one server only");
        // The means are compared exactly, as the formula takes a single service mean for all the
        // levels.
        for (const TClassLoad& l : loads)
            if (l.Service.Kind != TLawKind::Exponential || l.MeanService != loads.front().MeanService)
                return Absent("several servers have theory with priorities only for one exponential service "
                              "mean shared by every class");
        t.Method = "Erlang C with priorities";
        std::vector<double> rates;
        for (const TPriorityClass& level : levels)
            rates.push_back(level.Rate);
        const std::vector<std::optional<double>> levelWaits =
            MultiServerNonPreemptiveWaits(s.Servers, loads.front().MeanService, rates);
        for (std::size_t c = 0; c < k; ++c)
            waits[c] = levelWaits[levelOf[c]];
    }

    double rate = 0, number = 0, waiting = 0;
    bool allWaits = true;
    for (std::size_t c = 0; c < k; ++c) {
        // Non-preemptive branches give waits, so the time is the wait plus the class's own
        // service; the ps and preemptive branches have set times already.
        if (waits[c])
            times[c] = *waits[c] + loads[c].MeanService;
        if (!times[c])
            return Absent("a class's load leaves it no steady state");
        TTheoryFigures& f = t.Classes[c];
        f.Served = loads[c].Rate;
        f.Utilisation = loads[c].Rate * loads[c].MeanService / servers;
        f.Lost = 0;
        f.TimeInSystem = times[c];
        // Under ps nobody stands in line, so the wait is the time beyond the bare service: 4 - 2 =
        // 2 in a class of mean 2 at load 0.5. For the same reason no queue length is set below.
        if (s.Discipline == TDiscipline::Ps)
            waits[c] = *times[c] - loads[c].MeanService;
        if (waits[c]) {
            f.AverageWait = waits[c];
            if (s.Discipline != TDiscipline::Ps)
                f.AverageQueueLength = loads[c].Rate * *waits[c];
        } else {
            // Reached under preemptive-resume, where only times are known; the station's own wait
            // and queue length then stay unset too.
            allWaits = false;
        }
        rate += loads[c].Rate;
        // By Little's law a class's rate times its mean time is its mean number at the station,
        // and likewise its rate times its wait is the mean number waiting.
        number += loads[c].Rate * *times[c];
        waiting += loads[c].Rate * waits[c].value_or(0);
    }
    t.Throughput = rate;
    // Dividing the total number by the total rate weights each class by its arrivals; without any
    // arrivals the mean is reported as 0.
    t.MeanTime = rate > 0 ? number / rate : 0;
    t.Station.Served = rate;
    t.Station.Utilisation = load / servers;
    t.Station.Lost = 0;
    t.Station.TimeInSystem = t.MeanTime;
    if (allWaits) {
        t.Station.AverageWait = rate > 0 ? waiting / rate : 0;
        if (s.Discipline != TDiscipline::Ps)
            t.Station.AverageQueueLength = waiting;
    }
    return t;
}

} // namespace mm1sim
