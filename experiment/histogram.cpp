#include "experiment/histogram.hpp"

#include <algorithm>
#include <cmath>

#include <boost/math/statistics/univariate_statistics.hpp>

#include "sim/errors.hpp"

namespace mm1sim {

namespace {

// The bin count of the rule for real values, within MinBins to MaxBins.
int WantedBins(std::vector<double>& values, double range)
{
    const auto n = static_cast<double>(values.size());
    double bins = 0;
    if (values.size() >= 4) {
        const double width = 2 * boost::math::statistics::interquartile_range(values) / std::cbrt(n);
        if (width > 0)
            bins = std::ceil(range / width);
    }
    if (bins == 0)
        bins = std::ceil(std::log2(n)) + 1;
    return static_cast<int>(std::clamp(bins, double{MinBins}, double{MaxBins}));
}

// `bins` equal bins from `first` to `last`, the last edge exactly `last`;
// empty when the edges would not all differ.
std::vector<double> SplitEvenly(double first, double last, int bins)
{
    std::vector<double> edges(static_cast<std::size_t>(bins) + 1);
    for (int i = 0; i < bins; ++i)
        edges[static_cast<std::size_t>(i)] = first + (last - first) * i / bins;
    edges.back() = last;
    if (std::adjacent_find(edges.begin(), edges.end(), std::greater_equal<>()) != edges.end())
        return {};
    return edges;
}

std::vector<double> RealEdges(std::vector<double>& values, double min, double max)
{
    if (max > min) {
        std::vector<double> edges = SplitEvenly(min, max, WantedBins(values, max - min));
        if (!edges.empty())
            return edges;
    }
    const double middle = min + (max - min) / 2;
    const double half = 0.05 * std::max(std::abs(middle), 1.0);
    return SplitEvenly(middle - half, middle + half, MinBins);
}

std::vector<double> WholeEdges(std::vector<double>& values, double min, double max)
{
    const double count = max - min + 1;
    double width = 1;
    double bins = count;
    if (count > MaxBins) {
        width = std::ceil(count / WantedBins(values, max - min));
        bins = std::ceil(count / width);
    }
    double first = min - 0.5;
    if (bins < MinBins) {
        // Padding below zero would picture counts as if they could be negative.
        first = std::max(first - std::floor((MinBins - bins) / 2), min >= 0 ? -0.5 : -HUGE_VAL);
        bins = MinBins;
    }
    std::vector<double> edges(static_cast<std::size_t>(bins) + 1);
    for (std::size_t i = 0; i < edges.size(); ++i)
        edges[i] = first + width * static_cast<double>(i);
    return edges;
}

} // namespace

THistogram MakeHistogram(std::vector<double> values, TValueKind kind)
{
    MM1_ASSERT(!values.empty());
    for (const double x : values)
        MM1_ASSERT(std::isfinite(x) && (kind == TValueKind::Real || (x == std::floor(x) && std::abs(x) < 0x1p52)));
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double min = *low, max = *high;

    THistogram h;
    h.Edges = kind == TValueKind::Real ? RealEdges(values, min, max) : WholeEdges(values, min, max);
    h.Counts.assign(h.Edges.size() - 1, 0);
    for (const double x : values) {
        const auto above = std::upper_bound(h.Edges.begin(), h.Edges.end(), x);
        // The largest value sits on the last edge and belongs to the last bin.
        const auto bin = std::min(static_cast<std::size_t>(above - h.Edges.begin()) - 1, h.Counts.size() - 1);
        ++h.Counts[bin];
    }
    return h;
}

} // namespace mm1sim
