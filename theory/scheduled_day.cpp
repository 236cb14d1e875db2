/*
 * Turns a one-station model with schedules into the piecewise-constant chain that StaffedDay
 * solves, then reads window totals or a curve off its stretches. Both readers test the model's
 * fitness first, because ModelDay asserts it and takes the first station and source directly.
 * ModelDay cuts the day wherever a rate, the staff or the measured window changes, so a reader
 * takes whole stretches and need not split one. ScheduledDayFigures sums the stretches past the
 * warm-up, while ScheduledDayCurve passes its read times as extra cuts and takes the state at
 * stretch ends.
 */
#include "theory/scheduled_day.hpp"

#include <algorithm>
#include <cmath>

#include "sim/errors.hpp"

namespace mm1sim {

namespace {

// The times inside (0, end) where `schedule` changes.
void AddChanges(const TSchedule& schedule, double end, std::vector<double>& times)
{
    if (schedule.Empty())
        return;
    // A change exactly at `end` is left out, as nothing of the day follows it.
    for (TSchedule::TPlace place = schedule.At(0); place.End < end; place = schedule.Next(place))
        times.push_back(place.End);
}

// The service law and mean the model's only clients get at its station.
TClassService ServiceOf(const TNetworkModel& model)
{
    const TStation& s = model.Stations.front();
    // A lone class with its own law for the station overrides the station's. The fitness test and
    // ModelDay both ask here, so the law judged is the law solved.
    if (model.Classes.size() == 1 && !model.Classes.front().Service.empty() && model.Classes.front().Service.front())
        return *model.Classes.front().Service.front();
    return {s.Service, s.MeanService};
}

} // namespace

std::string ScheduledDayUnfit(const TNetworkModel& model)
{
    // Must come first: the checks below read station 0 and the front source without testing that
    // they exist.
    if (model.Stations.size() != 1 || model.Sources.size() != 1 || model.Closed() || model.Classes.size() > 1)
        return "exact only for one station fed by one stream of arrivals";
    if (model.RoutingOf(0, 0).front() > 0)
        return "exact only where clients leave after one service";
    const TStation& s = model.Stations.front();
    if (s.Delay())
        return "exact only for a number of servers";
    if (s.Discipline == TDiscipline::Ps)
        return "exact only for a line apart from the servers, not under ps";
    const TLaw* patience = model.PatienceOf(0, 0).first;
    if (model.Sources.front().Interarrival.Kind != TLawKind::Exponential ||
        ServiceOf(model).Service.Kind != TLawKind::Exponential ||
        (patience != nullptr && patience->Kind != TLawKind::Exponential))
        return "exact only for exponential gaps, services and patience";
    return {};
}

TStaffedDay ModelDay(const TNetworkModel& model, std::span<const double> cuts)
{
    MM1_ASSERT(ScheduledDayUnfit(model).empty());
    const TStation& s = model.Stations.front();
    const TSource& source = model.Sources.front();
    const double end = model.WarmUp + model.Horizon;
    std::vector<double> times;
    AddChanges(s.ServersSchedule, end, times);
    AddChanges(source.Schedule, end, times);
    // Keeps any stretch from straddling the warm-up's end, which lets ScheduledDayFigures drop the
    // warm-up by comparing stretch starts.
    if (model.WarmUp > 0 && model.WarmUp < end)
        times.push_back(model.WarmUp);
    for (double t : cuts)
        if (t > 0 && t < end)
            times.push_back(t);
    times.push_back(end);
    std::sort(times.begin(), times.end());
    // Both schedules, the warm-up and a cut may share a time, and StaffedDay rejects a stretch of
    // no length.
    times.erase(std::unique(times.begin(), times.end()), times.end());

    TStaffedDay day;
    day.ServiceRate = 1 / ServiceOf(model).MeanService;
    const auto [patience, meanPatience] = model.PatienceOf(0, 0);
    day.AbandonRate = patience != nullptr ? 1 / meanPatience : 0;
    day.Capacity = s.Capacity;
    // The first client arrives at time 0 and starts at once.
    day.Start = {0.0, 1.0};
    double from = 0;
    for (double until : times) {
        // Each stretch's rates are those in force through it: the cuts hold
        // every change, so its start says.
        const double mean = source.Schedule.Empty() ? source.MeanInterarrival : source.Schedule.ValueAt(from);
        const auto servers = s.ServersSchedule.Empty() ? s.Servers
                                                       : static_cast<std::int64_t>(s.ServersSchedule.ValueAt(from));
        day.Intervals.push_back({.Until = until, .ArrivalRate = 1 / mean, .Servers = servers});
        from = until;
    }
    return day;
}

std::variant<TTheoryFigures, std::string> ScheduledDayFigures(const TNetworkModel& model, double maxWork)
{
    if (std::string unfit = ScheduledDayUnfit(model); !unfit.empty())
        return unfit;
    auto solved = StaffedDay(ModelDay(model), 1e-12, maxWork);
    if (auto* reason = std::get_if<std::string>(&solved))
        return *reason;
    const TStaffedDayResult& day = std::get<TStaffedDayResult>(solved);
    // Without a warm-up the first client's entry and start at time 0 belong to the window, yet the
    // chain begins with that client already in service and no stretch counts it, so both totals
    // begin at 1.
    double starts = model.WarmUp > 0 ? 0 : 1, waiting = 0, busy = 0, staff = 0, lost = 0, abandoned = 0,
           accepted = model.WarmUp > 0 ? 0 : 1;
    for (const TStretchFigures& f : day.Stretches) {
        if (f.From < model.WarmUp)
            continue;
        starts += f.ServiceStarts;
        waiting += f.WaitingTime;
        busy += f.BusyTime;
        staff += f.StaffTime;
        lost += f.Lost;
        abandoned += f.Abandoned;
        accepted += f.Accepted;
    }
    // The stretches kept span exactly the horizon: with a warm-up of 10 and a horizon of 50 they
    // run from 10 to 60, and waiting time is divided by 50.
    TTheoryFigures figures{.Served = starts,
                           .AverageWait = std::nullopt,
                           .AverageQueueLength = waiting / model.Horizon,
                           .Utilisation = busy / staff,
                           .Lost = lost,
                           .TimeInSystem = std::nullopt};
    if (model.Impatient(0)) {
        figures.Abandoned = abandoned;
        figures.AbandonedShare = abandoned / accepted;
    }
    return figures;
}

std::optional<std::vector<std::pair<double, double>>> ScheduledDayCurve(const TNetworkModel& model,
                                                                       std::span<const double> times, double maxWork)
{
    if (!ScheduledDayUnfit(model).empty())
        return std::nullopt;
    const double end = model.WarmUp + model.Horizon;
    // Written negated so that a NaN time is refused too; strict increase is what lets the curve be
    // read in one forward pass.
    for (std::size_t j = 0; j < times.size(); ++j)
        if (!(times[j] > 0 && times[j] <= end) || (j > 0 && !(times[j] > times[j - 1])))
            return std::nullopt;
    // The simulated state at a time is the one after every event at that
    // time, a change of the schedules included: at a change the curve is
    // read a hair after it, past the jump the change makes.
    std::vector<double> changes;
    AddChanges(model.Stations.front().ServersSchedule, end, changes);
    AddChanges(model.Sources.front().Schedule, end, changes);
    std::sort(changes.begin(), changes.end());
    std::vector<double> reads(times.begin(), times.end());
    for (std::size_t j = 0; j < reads.size(); ++j)
        if (std::binary_search(changes.begin(), changes.end(), reads[j])) {
            const double next = j + 1 < reads.size() ? reads[j + 1] : end;
            // Half the gap to the next read caps the shift, so reads stay increasing and within
            // the day: a read at a change at 8, with the next at 9, moves by min(8e-9, 0.5) =
            // 8e-9.
            reads[j] += std::min(1e-9 * std::max(reads[j], 1.0), (next - reads[j]) / 2);
        }
    auto solved = StaffedDay(ModelDay(model, reads), 1e-12, maxWork);
    if (std::holds_alternative<std::string>(solved))
        return std::nullopt;
    const TStaffedDayResult& day = std::get<TStaffedDayResult>(solved);
    std::vector<std::pair<double, double>> curve;
    std::size_t k = 0;
    for (double t : reads) {
        // Each read is a cut or the day's end, so the search stops at a stretch ending exactly at
        // `t`, and `k` need not go back.
        while (day.Stretches[k].Until < t)
            ++k;
        curve.emplace_back(day.Stretches[k].WaitingAtEnd, day.Stretches[k].BusyAtEnd);
    }
    return curve;
}

} // namespace mm1sim
