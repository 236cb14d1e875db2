/*
 * Turns the sums that runs leave at each grid time into curves of the mean number waiting and
 * busy, with confidence bands around them. MakeGridBand does the statistics for both the
 * single-station and the network series, which differ in where they take their sums and times
 * from. Each then adds exact curves where the theory functions return one, evaluated at the times
 * already stored in the series.
 */
#include "experiment/transient_series.hpp"

#include <algorithm>
#include <cmath>

#include "experiment/summary.hpp"
#include "theory/scheduled_day.hpp"
#include "theory/theory.hpp"
#include "sim/errors.hpp"

namespace mm1sim {

double GridTime(const TModelParameters& p, std::size_t j)
{
    // The j + 1 leaves time 0 off the grid and puts the last point at the end of the horizon: four
    // points over 8 time units would fall at 2, 4, 6 and 8.
    return (p.WarmUp + p.Horizon) * static_cast<double>(j + 1) / static_cast<double>(GridPoints);
}

TGridBand MakeGridBand(const TGridSums::TCounts& sums, const TGridSums::TCounts& squares, std::uint64_t runs,
                       double confidence)
{
    MM1_ASSERT(runs > 0);
    TGridBand band;
    const auto n = static_cast<long double>(runs);
    // StudentQuantile throws below two values, so a single run gets a mean but no half-width.
    const std::optional<double> t =
        runs > 1 ? std::optional<double>(StudentQuantile(static_cast<std::int64_t>(runs), confidence)) : std::nullopt;
    if (t)
        band.HalfWidth.emplace();
    for (std::size_t j = 0; j < GridPoints; ++j) {
        // The sums are exact integers; long double's 64-bit significand
        // keeps the cancellation in s² far below the band's own width.
        const long double mean = static_cast<long double>(sums[j]) / n;
        band.Mean[j] = static_cast<double>(mean);
        if (t) {
            // This is the variance with divisor n, so dividing it by n - 1 below gives the squared
            // standard error. Runs of 1 and 3 have sums 4 and 10, mean 2 and spread 1, hence a
            // half-width of t. Rounding can take the spread below zero, so it is clamped before
            // the root.
            const long double spread = static_cast<long double>(squares[j]) / n - mean * mean;
            (*band.HalfWidth)[j] = *t * static_cast<double>(std::sqrt(std::max(0.0L, spread) / (n - 1)));
        }
    }
    return band;
}

TTransientSeries MakeTransientSeries(const TPartialResult& result, double confidence)
{
    const TExperimentPlan& plan = result.Plan;
    MM1_ASSERT(plan.Grid);
    const TModelParameters& p = plan.Parameters;
    TTransientSeries series;
    for (std::size_t j = 0; j < GridPoints; ++j)
        series.Time[j] = GridTime(p, j);
    series.Waiting = MakeGridBand(result.Grid.Waiting, result.Grid.WaitingSquares, plan.Runs, confidence);
    series.Busy = MakeGridBand(result.Grid.Busy, result.Grid.BusySquares, plan.Runs, confidence);
    if (const auto exact = TransientCurve(p, series.Time)) {
        series.WaitingExact.emplace();
        series.BusyExact.emplace();
        const auto servers = static_cast<double>(p.Servers);
        for (std::size_t j = 0; j < GridPoints; ++j) {
            (*series.WaitingExact)[j] = (*exact)[j].first;
            // The curve gives the busy share; the series counts servers.
            (*series.BusyExact)[j] = (*exact)[j].second * servers;
        }
    }
    return series;
}

std::vector<TTransientSeries> MakeNetworkTransientSeries(const TPartialResult& result, double confidence)
{
    const TExperimentPlan& plan = result.Plan;
    // The first station's sums are in Grid and the others' in StationGrids, one place down, which
    // also means there is at least one station.
    MM1_ASSERT(plan.Grid && plan.Network && result.StationGrids.size() + 1 == plan.Network->Stations.size());
    const double end = plan.Network->WarmUp + plan.Network->Horizon;
    std::vector<TTransientSeries> stations(plan.Network->Stations.size());
    for (std::size_t i = 0; i < stations.size(); ++i) {
        TTransientSeries& series = stations[i];
        const TGridSums& grid = i == 0 ? result.Grid : result.StationGrids[i - 1];
        for (std::size_t j = 0; j < GridPoints; ++j)
            series.Time[j] = end * static_cast<double>(j + 1) / static_cast<double>(GridPoints);
        series.Waiting = MakeGridBand(grid.Waiting, grid.WaitingSquares, plan.Runs, confidence);
        series.Busy = MakeGridBand(grid.Busy, grid.BusySquares, plan.Runs, confidence);
    }
    // A day whose rate or staff changes, at a station theory can solve.
    if (plan.Network->Scheduled()) {
        // Only the first station can get exact curves, and its busy figure is stored without
        // scaling by servers.
        TTransientSeries& series = stations.front();
        if (const auto exact = ScheduledDayCurve(*plan.Network, series.Time)) {
            series.WaitingExact.emplace();
            series.BusyExact.emplace();
            for (std::size_t j = 0; j < GridPoints; ++j) {
                (*series.WaitingExact)[j] = (*exact)[j].first;
                (*series.BusyExact)[j] = (*exact)[j].second;
            }
        }
    }
    return stations;
}

} // namespace mm1sim
