/*
 * Searches by simulation for the number of servers at which one quantity meets a threshold with
 * its whole confidence interval. A target read from text goes to FindStaffing, which bounds the
 * search by offered load and capacity, lets queueing theory pick where to start, and then
 * simulates one staffing at a time through the caller's compute function. Theory never decides the
 * outcome; only simulated intervals do. For servers on a schedule, FindScheduleStaffing repeats
 * that search piece by piece, each piece building on the servers found for the earlier ones. Plans
 * are copied and never changed in place, and a plan with a network needs the target's Station set.
 */
#include "cli/staffing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <variant>

#include "sim/errors.hpp"
#include "sim/option_values.hpp"
#include "theory/network_theory.hpp"
#include "theory/scheduled_day.hpp"
#include "theory/theory.hpp"
#include "theory/traffic_equations.hpp"

namespace mm1sim {

namespace {

// The work theory may take for one staffing: the steady state alone, never
// the finite horizon, whose figures the target does not judge.
constexpr double SingleTheoryWork = 1;
constexpr double NetworkTheoryWork = 1e6;
constexpr double ScheduledDayWork = 1e8;

// Matches the key exactly. The pointer is into the list that Quantities() gives, and is null when
// no key matches.
const TQuantityInfo* QuantityNamed(std::string_view key)
{
    const auto known = std::find_if(Quantities().begin(), Quantities().end(),
                                    [key](const TQuantityInfo& q) { return q.Key == key; });
    return known == Quantities().end() ? nullptr : &*known;
}

std::string QuantityKeys()
{
    std::string keys;
    for (const TQuantityInfo& q : Quantities())
        keys.append(keys.empty() ? "" : ", ").append(q.Key);
    return keys;
}

// A finite decimal with an optional sign in front.
double ReadThreshold(std::string_view text)
{
    // The sign is taken off for the IsPlainDecimal check alone; from_chars still reads a '-'
    // itself, so the value keeps its sign.
    const bool sign = !text.empty() && (text[0] == '-' || text[0] == '+');
    const std::string_view digits = sign ? text.substr(1) : text;
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes a '-' but no '+'.
    const auto r = std::from_chars(text.data() + (sign && text[0] == '+' ? 1 : 0), end, value);
    // from_chars must consume the text to its end, so trailing characters as in '0.8x' are
    // refused, and a number too large for a double is refused through r.ec.
    if (!IsPlainDecimal(digits) || r.ec != std::errc() || r.ptr != end || !std::isfinite(value))
        throw EOptionValue("needs a finite decimal after the comparison, such as 0.8, not '" + std::string(text) + "'");
    return value;
}

// The staffed station's figure of the target's quantity in theory of one
// block, none where the block has none.
std::optional<double> Figure(const std::optional<TTheoryFigures>& figures, TQuantity q)
{
    // Theory is a pointer to a member of TTheoryFigures, null for a quantity that theory has no
    // field for, so it must be checked before it is applied.
    const auto member = Info(q).Theory;
    if (!figures || member == nullptr)
        return std::nullopt;
    return (*figures).*member;
}

// Where the day's chain has no figure of the quantity (the waits): the
// steady state of the staffed piece's servers at the highest arrival rate
// of its window, as a single station. It only starts the search, which
// simulation confirms. None where the day is not one station theory solves.
std::optional<double> SteadyPieceFigure(const TNetworkModel& n, const TStaffingTarget& target)
{
    // Piece is dereferenced below as an index into the server schedule, so a target without one
    // has to leave here.
    if (!ScheduledDayUnfit(n).empty() || !target.Piece)
        return std::nullopt;
    const TStation& s = n.Stations.front();
    const TSource& source = n.Sources.front();
    TModelParameters p;
    // TheoryFigure has already put the servers on trial into the plan, so the piece's entry in the
    // schedule is the number being tried.
    p.Servers = s.ServersSchedule.Empty() ? s.Servers
                                          : static_cast<std::int64_t>(s.ServersSchedule.Values[*target.Piece]);
    p.Capacity = s.Capacity;
    // A mean service that the first class sets for this station takes precedence over the
    // station's own.
    p.MeanService = n.Classes.empty() || n.Classes.front().Service.empty() || !n.Classes.front().Service.front()
                        ? s.MeanService
                        : n.Classes.front().Service.front()->MeanService;
    // The highest arrival rate is the shortest mean time between arrivals, hence the smallest
    // value in the window. During a schedule search that window is the piece's own, since
    // FindScheduleStaffing sets WarmUp and Horizon to it.
    p.MeanInterarrival = source.Schedule.Empty() ? source.MeanInterarrival
                                                 : source.Schedule.SmallestIn(n.WarmUp, n.WarmUp + n.Horizon);
    const auto [patience, meanPatience] = n.PatienceOf(0, 0);
    if (patience != nullptr) {
        p.Patience = *patience;
        p.MeanPatience = meanPatience;
    }
    p.ServiceLevel = s.ServiceLevel;
    p.Horizon = n.Horizon;
    const TTheory theory = Theory(p, 1e-12, SingleTheoryWork);
    return Figure(theory.SteadyState.Figures, target.Quantity);
}

// Theory's figure of the target's quantity with `servers`: the steady
// state's, or the approximation's where there is no exact one.
std::optional<double> TheoryFigure(const TExperimentPlan& plan, const TStaffingTarget& target, std::int64_t servers)
{
    const TExperimentPlan staffed = WithServers(plan, target, servers);
    if (!staffed.Network) {
        const TTheory theory = Theory(staffed.Parameters, 1e-12, SingleTheoryWork);
        if (const std::optional<double> exact = Figure(theory.SteadyState.Figures, target.Quantity))
            return exact;
        return Figure(theory.Approximation.Figures, target.Quantity);
    }
    const TNetworkModel& n = *staffed.Network;
    if (n.Scheduled()) {
        // The window's exact figures, where the day's chain has the
        // quantity; it is solved only then.
        const auto member = Info(target.Quantity).Theory;
        // ScheduledDayGives lists members of TTheoryFigures, so comparing pointers to members
        // tells whether the day's chain has the quantity before the work of solving it is spent.
        if (std::find(std::begin(ScheduledDayGives), std::end(ScheduledDayGives), member) ==
            std::end(ScheduledDayGives))
            return SteadyPieceFigure(n, target);
        const auto day = ScheduledDayFigures(n, ScheduledDayWork);
        const TTheoryFigures* figures = std::get_if<TTheoryFigures>(&day);
        return figures ? Figure(*figures, target.Quantity) : std::nullopt;
    }
    const TNetworkTheory theory = NetworkTheory(n, NetworkTheoryWork);
    // The exact block comes first, and the approximation is used when the exact one has no
    // stations or no figure of this quantity.
    for (const TNetworkTheoryBlock* block : {&theory.Exact, &theory.Approximation})
        if (!block->Stations.empty())
            if (const std::optional<double> v =
                    Figure(StationTheoryFigures(*block, *target.Station, n.Horizon), target.Quantity))
                return v;
    return std::nullopt;
}

// Judges theory's single value, which has no interval, so it is a looser test than Meets and
// serves only to choose the start. A value equal to the threshold passes.
bool PointMeets(const TStaffingTarget& target, double value)
{
    return target.AtLeast ? value >= target.Threshold : value <= target.Threshold;
}

} // namespace

TStaffingTarget ReadStaffingTarget(const std::string& text, const std::optional<TNetworkModel>& network)
{
    TStaffingTarget target;
    target.Text = text;
    const std::size_t atLeast = text.find(">="), atMost = text.find("<=");
    // npos is the largest size_t, so the minimum is the first comparison in the text, and is npos
    // only when neither is there.
    const std::size_t at = std::min(atLeast, atMost);
    // The example names a station that has servers, where there is one.
    std::string example = "served_within>=0.8";
    if (network) {
        const auto staffed = std::find_if(network->Stations.begin(), network->Stations.end(),
                                          [](const TStation& s) { return !s.Delay(); });
        example = (staffed == network->Stations.end() ? network->Stations[0] : *staffed).Name + ".average_wait<=30";
    }
    if (at == std::string::npos)
        throw EOptionValue(std::string("needs ") + (network ? "STATION.QUANTITY" : "QUANTITY") + ">=X or " +
                           (network ? "STATION.QUANTITY" : "QUANTITY") + "<=X, such as " + example);
    target.AtLeast = at == atLeast;
    std::string_view name(text.data(), at);
    if (network) {
        // The last dot separates station from quantity, so a station's name may itself have dots:
        // 'a.b.average_wait' gives station 'a.b' and quantity 'average_wait'.
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos)
            throw EOptionValue("needs STATION.QUANTITY with --model, such as " + example + ", not '" +
                               std::string(name) + "'");
        const std::string_view where = name.substr(0, dot);
        if (where == "network")
            throw EOptionValue("names the network as a whole, which has no servers; name the station staffed, "
                               "such as " + example);
        target.Station = network->StationIndex(where);
        if (!target.Station)
            throw EOptionValue("names no station of the model: '" + std::string(where) + "'");
        if (network->Stations[*target.Station].Delay())
            throw EOptionValue("names delay station '" + std::string(where) +
                               "', which has a server for every client; staff a station of servers");
        name = name.substr(dot + 1);
    }
    const TQuantityInfo* quantity = QuantityNamed(name);
    if (quantity == nullptr)
        throw EOptionValue("needs a quantity among " + QuantityKeys() + "; not '" + std::string(name) + "'");
    target.Quantity = quantity->Id;
    // Both comparisons are two characters long. In 'served_within>=0.8' the comparison is at 13,
    // so the threshold is read from 15 on.
    target.Threshold = ReadThreshold(std::string_view(text).substr(at + 2));
    return target;
}

bool Meets(const TStaffingTarget& target, const std::optional<TInterval>& interval)
{
    if (!interval)
        return false;
    return target.AtLeast ? interval->Lower >= target.Threshold : interval->Upper <= target.Threshold;
}

// Works on a copy, so the caller's plan can be staffed again with another number. With a piece
// set, the piece must be an index within the schedule's values.
TExperimentPlan WithServers(const TExperimentPlan& plan, const TStaffingTarget& target, std::int64_t servers)
{
    TExperimentPlan staffed = plan;
    if (!staffed.Network) {
        staffed.Parameters.Servers = servers;
        return staffed;
    }
    TStation& station = staffed.Network->Stations[*target.Station];
    if (target.Piece && !station.ServersSchedule.Empty()) {
        std::vector<double>& values = station.ServersSchedule.Values;
        // The later pieces get the same number as this one, while the earlier ones keep theirs:
        // values 2, 3, 4 with 5 servers at piece 1 become 2, 5, 5. Servers then holds the largest
        // of them, here 5.
        std::fill(values.begin() + static_cast<std::ptrdiff_t>(*target.Piece), values.end(),
                  static_cast<double>(servers));
        station.Servers = static_cast<std::int64_t>(station.ServersSchedule.Largest());
    } else {
        station.Servers = servers;
    }
    return staffed;
}

// For a station whose schedule was staffed by WithServers or WithScheduleStage, this is the most
// servers of any piece, not those of one piece.
std::int64_t StaffedServers(const TExperimentPlan& plan, const TStaffingTarget& target)
{
    return plan.Network ? plan.Network->Stations[*target.Station].Servers : plan.Parameters.Servers;
}

std::int64_t LeastServers(const TExperimentPlan& plan, const TStaffingTarget& target)
{
    // Offered load: arrival rate x mean service, in servers' worth of work.
    double offered = 0;
    if (!plan.Network) {
        const TModelParameters& p = plan.Parameters;
        // Impatient clients leave and a full system turns clients away, so the queue cannot grow
        // without bound even with one server, and the load sets no lower limit.
        if (p.Patience || p.Capacity)
            return 1;
        offered = p.MeanService / p.MeanInterarrival;
    } else {
        const TNetworkModel& n = *plan.Network;
        const TStation& s = n.Stations[*target.Station];
        if (n.Closed() || s.Patience || s.Capacity)
            return 1;
        // Arrivals on a schedule count at their highest rate in the window.
        TNetworkModel peak = n;
        // Each source is set to its own peak, even if the peaks fall at different times, and the
        // traffic equations then carry those rates through the routing to the staffed station.
        for (TSource& source : peak.Sources)
            if (!source.Schedule.Empty())
                source.MeanInterarrival = source.Schedule.SmallestIn(n.WarmUp, n.WarmUp + n.Horizon);
        const std::optional<std::vector<double>> rates = ArrivalRates(peak);
        if (!rates)
            return 1;
        offered = (*rates)[*target.Station] * s.MeanService;
    }
    // Written as a negation so that a NaN load also ends here, as does an infinite one; neither
    // could be converted to an integer below.
    if (!(offered < static_cast<double>(MaxServers)))
        return MaxServers;
    // The servers must exceed the load, not just equal it, for a steady state. A mean service of 5
    // with arrivals every 2 is a load of 2.5 and gives 3; a load of exactly 2 also gives 3.
    return static_cast<std::int64_t>(std::floor(offered)) + 1;
}

// A station's capacity caps the search when it is below the target's own limit: capacity 12 with
// MaxServers 100 gives 12.
std::int64_t MostServers(const TExperimentPlan& plan, const TStaffingTarget& target)
{
    const std::optional<std::int64_t> capacity =
        plan.Network ? plan.Network->Stations[*target.Station].Capacity : plan.Parameters.Capacity;
    return capacity ? std::min(*capacity, target.MaxServers) : target.MaxServers;
}

// Scans upward and returns the first number whose figure passes. It returns `most` when none does,
// and nothing when theory has no figure even for `least`, which leaves the choice of start to the
// caller.
std::optional<std::int64_t> TheoryServers(const TExperimentPlan& plan, const TStaffingTarget& target,
                                          std::int64_t least, std::int64_t most)
{
    bool any = false;
    for (std::int64_t c = least; c <= most; ++c) {
        const std::optional<double> figure = TheoryFigure(plan, target, c);
        // Once one number has had a figure, later numbers without one are passed over rather than
        // ending the scan.
        any = any || figure.has_value();
        if (figure && PointMeets(target, *figure))
            return c;
        // Theory that has no figure for the fewest servers has none for the
        // quantity at all.
        if (!any)
            return std::nullopt;
    }
    return most;
}

TStaffingOutcome FindStaffing(const TExperimentPlan& plan, const TStaffingTarget& target, double confidence,
                              const TStaffingExperiment& compute)
{
    const std::int64_t most = MostServers(plan, target);
    // The load may ask for more servers than are allowed, say 8 where the most is 5. Capping at
    // `most` keeps the range non-empty, so at least one staffing is simulated.
    const std::int64_t least = std::min(LeastServers(plan, target), most);
    const std::int64_t start = TheoryServers(plan, target, least, most).value_or(least);
    TStaffingOutcome outcome;
    // Simulate `servers`, and keep its experiment as the outcome's when
    // `keep` says so of its try.
    const auto simulate = [&](std::int64_t servers, const std::function<bool(const TStaffingTry&)>& keep) {
        TPartialResult result = compute(WithServers(plan, target, servers));
        const std::size_t q = static_cast<std::size_t>(target.Quantity);
        // The first station's moments are in the result itself and station i's are in Stations[i -
        // 1], so a single station, with no index, reads the same place as station 0.
        const std::size_t station = target.Station.value_or(0);
        const TSummary summary =
            Summarize(station == 0 ? result.Moments[q] : result.Stations[station - 1].Moments[q], confidence);
        const TStaffingTry tried{servers, summary.Mean, summary.MeanInterval, Meets(target, summary.MeanInterval)};
        // The first try is kept whatever it shows, so the outcome has a result even when nothing
        // meets the target. `keep` runs before this try is added to Tried, so it compares it with
        // the earlier ones only.
        if (outcome.Tried.empty() || keep(tried)) {
            outcome.Servers = servers;
            outcome.Met = tried.Met;
            outcome.Result = std::move(result);
        }
        outcome.Tried.push_back(tried);
        return tried.Met;
    };
    const auto met = [](const TStaffingTry& t) { return t.Met; };
    if (simulate(start, met)) {
        // The loop's condition does the simulating, and the first failure ends it. If 6 and 5 meet
        // and 4 does not, the outcome keeps 5 and its result, while Tried lists 6, 5 and 4.
        for (std::int64_t c = start - 1; c >= least && simulate(c, met);)
            --c;
        return outcome;
    }
    // Up until one meets; while none does, the nearest to the threshold is
    // kept, the fewer servers on a tie.
    const auto nearer = [&](const TStaffingTry& t) {
        // Distance is taken from the mean on either side of the threshold, so a mean of 0.81 whose
        // interval still reaches below 0.8 counts as 0.01 away.
        double best = std::abs(outcome.Tried.front().Mean - target.Threshold);
        for (const TStaffingTry& before : outcome.Tried)
            best = std::min(best, std::abs(before.Mean - target.Threshold));
        return t.Met || std::abs(t.Mean - target.Threshold) < best;
    };
    // Numbers below `start` are not tried once `start` has failed. When `start` is already `most`,
    // nothing more is simulated and the first try stands.
    for (std::int64_t c = start + 1; c <= most && !simulate(c, nearer);)
        ++c;
    return outcome;
}

// Packs a scheduled staffing into one list of numbers: the warm-up, the horizon, then the servers
// of each piece. A warm-up of 60, a horizon of 120 and pieces of 2 and 3 servers give 60, 120, 2,
// 3. It is empty without a schedule to staff.
std::vector<double> ScheduleStage(const TExperimentPlan& plan, const TStaffingTarget& target)
{
    if (!plan.Network || !target.Station)
        return {};
    const TSchedule& schedule = plan.Network->Stations[*target.Station].ServersSchedule;
    if (schedule.Empty())
        return {};
    std::vector<double> stage{plan.Network->WarmUp, plan.Network->Horizon};
    stage.insert(stage.end(), schedule.Values.begin(), schedule.Values.end());
    return stage;
}

// The inverse of ScheduleStage, so the order of the list must stay the same in both. The plan must
// have a network and the target a station, as neither is checked here.
TExperimentPlan WithScheduleStage(const TExperimentPlan& plan, const TStaffingTarget& target,
                                  const std::vector<double>& stage)
{
    TExperimentPlan staffed = plan;
    TStation& station = staffed.Network->Stations[*target.Station];
    MM1_ASSERT(stage.size() == station.ServersSchedule.Values.size() + 2);
    // The plan holds the window twice, in the network and in Parameters, and both copies have to
    // change together.
    staffed.Network->WarmUp = staffed.Parameters.WarmUp = stage[0];
    staffed.Network->Horizon = staffed.Parameters.Horizon = stage[1];
    std::copy(stage.begin() + 2, stage.end(), station.ServersSchedule.Values.begin());
    station.Servers = static_cast<std::int64_t>(station.ServersSchedule.Largest());
    return staffed;
}

// Staffs the pieces in the order of the day, because the queue a piece inherits depends on the
// servers before it. Each piece's search has the time before the piece as its warm-up, so the
// earlier pieces run with the servers found for them but only the piece's own window is judged.
TScheduleStaffing FindScheduleStaffing(const TExperimentPlan& plan, const TStaffingTarget& target, double confidence,
                                       const std::function<TPartialResult(const TExperimentPlan&)>& compute)
{
    MM1_ASSERT(plan.Network && target.Station);
    const TSchedule& schedule = plan.Network->Stations[*target.Station].ServersSchedule;
    MM1_ASSERT(!schedule.Empty());
    const double end = plan.Network->WarmUp + plan.Network->Horizon;
    TScheduleStaffing staffing;
    staffing.Met = true;
    TExperimentPlan day = plan;
    for (std::size_t k = 0; k < schedule.Ends.size(); ++k) {
        const double from = k == 0 ? 0 : schedule.Ends[k - 1];
        // Pieces that begin after the simulated time are not searched; they keep the servers that
        // WithServers carried forward from the last piece found.
        if (from >= end)
            break;
        const bool last = k + 1 == schedule.Ends.size() || schedule.Ends[k] >= end;
        // Without a period, the final piece lasts until the run ends. With ends at 480 and 960 and
        // a run to 1200, the second piece is judged from 480 to 1200, but only to 960 if the
        // schedule repeats.
        const double until = last && schedule.Period == 0 ? end : std::min(schedule.Ends[k], end);
        TExperimentPlan piece = day;
        piece.Network->WarmUp = piece.Parameters.WarmUp = from;
        piece.Network->Horizon = piece.Parameters.Horizon = until - from;
        TStaffingTarget judged = target;
        // The index makes WithServers leave the earlier pieces alone while this one is searched.
        judged.Piece = k;
        TStaffingOutcome outcome = FindStaffing(piece, judged, confidence, compute);
        staffing.Pieces.push_back({from, until, outcome.Servers, outcome.Met, std::move(outcome.Tried)});
        // One piece short of the target makes the whole day unmet, yet the search goes on from the
        // nearest staffing that piece found.
        staffing.Met = staffing.Met && outcome.Met;
        // The pieces after it start from the servers found, until their own
        // are found.
        day = WithServers(day, judged, outcome.Servers);
    }
    // `day` still has the plan's own warm-up and horizon, as only the copies in `piece` were
    // narrowed, so this last experiment reports the full window with every servers' number in
    // place. It does not alter Met.
    staffing.Result = compute(day);
    return staffing;
}

} // namespace mm1sim
