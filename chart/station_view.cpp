/*
 * Draws one station of a network by reducing the network's data to what the single-station views
 * take. For a sweep, StationReport rewrites the report around the station and MakeSweepView draws
 * it; for a single run, the station's trace goes to MakeDayView. Both take their heading from
 * StationSubject, which builds on StationFigures.
 */
#include "chart/station_view.hpp"

#include "chart/chart_style.hpp"
#include "chart/day_view.hpp"
#include "chart/sweep_view.hpp"
#include "experiment/station_day.hpp"
#include "sim/law_sampler.hpp"

namespace mm1sim {

namespace {

// The station as a heading names it, "the network clinic.yaml, station
// doctor: 3 servers, ...", with `gap` between the name and the figures.
QString StationSubject(const TNetworkModel& network, std::size_t station, const std::string& modelFile,
                       const QString& gap)
{
    // One arg call fills all four markers in a single pass, so a '%2' inside a file or station
    // name stays plain text.
    return QStringLiteral("the network %1, station %2:%3%4")
        .arg(QString::fromStdString(modelFile), QString::fromStdString(network.Stations[station].Name), gap,
             StationFigures(network, station));
}

} // namespace

QString StationFigures(const TNetworkModel& n, std::size_t i)
{
    const TStation& s = n.Stations[i];
    // The order matters: a delay station or one with a schedule is described as such before its
    // server count is considered.
    QString figures = s.Delay()                      ? QStringLiteral("infinite servers")
                      : !s.ServersSchedule.Empty()   ? QStringLiteral("up to %1 servers by schedule").arg(s.Servers)
                      : s.Servers == 1               ? QStringLiteral("1 server")
                                                     : QStringLiteral("%1 servers").arg(s.Servers);
    if (s.Capacity)
        figures += QStringLiteral(", capacity %1").arg(*s.Capacity);
    figures += QStringLiteral(", %1 service of mean %2, horizon %3")
                   .arg(QString::fromStdString(LawText(s.Service)), Figure(s.MeanService), Figure(n.Horizon));
    if (n.WarmUp > 0)
        figures += QStringLiteral(" after a warm-up of %1").arg(Figure(n.WarmUp));
    return figures;
}

TReport StationReport(const TReport& network, std::size_t i)
{
    // The copy keeps the plan's seed, runs and swept values, which the heading still needs.
    TReport r = network;
    r.Points.clear();
    for (const TNetworkPointReport& point : network.NetworkPoints) {
        r.Points.push_back(point.Stations[i]);
        r.Points.back().Value = point.Value;
    }
    // The report's own figures must agree with its first point, so the network report needs at
    // least one point.
    r.Result.Plan.Parameters = r.Points.front().Parameters;
    r.Summaries = r.Points.front().Summaries;
    r.Theory = r.Points.front().Theory;
    return r;
}

// The empty curve leaves theory at the sweep's own points, and the non-empty subject makes
// MakeSweepView word its key for a network. The plan must hold a network, as it is dereferenced
// here.
std::unique_ptr<QWidget> MakeStationSweepView(const TReport& report, std::size_t station,
                                              const std::string& modelFile)
{
    // The heading gives the first point's station, as a single station's
    // sweep gives its first point's model.
    return MakeSweepView(StationReport(report, station), {},
                         StationSubject(*report.Result.Plan.Network, station, modelFile, " "));
}

std::unique_ptr<QWidget> MakeStationDayView(const TNetworkModel& network, std::size_t station,
                                            const std::string& modelFile, std::uint64_t seed, std::uint64_t run)
{
    const TDayTrace day = TraceStationDay(network, station, seed, run);
    TDaySubject subject;
    // A chart's title wraps only where it is told to.
    subject.Model = StationSubject(network, station, modelFile, "<br>");
    subject.Station = QString::fromStdString(network.Stations[station].Name);
    // Taken from the same trace as the curve, so title and picture describe one run.
    subject.Result = ResultAtStation(day.Record, station);
    subject.Horizon = network.Horizon;
    subject.WarmUp = network.WarmUp;
    return MakeDayView(day, subject, seed);
}

} // namespace mm1sim
