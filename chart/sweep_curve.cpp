#include "chart/sweep_curve.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string_view>

#include "cli/model_options.hpp"
#include "sim/option_values.hpp"

namespace mm1sim {

namespace {

// Values a theory curve passes through, the points included: enough for a
// smooth line, few enough that their finite-horizon theory stays quick.
constexpr std::size_t CurveValues = 50;

std::optional<double> NumberOf(const std::string& text)
{
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

std::optional<std::vector<double>> SweepPositions(const std::vector<std::string>& values)
{
    std::vector<double> x;
    for (const std::string& value : values) {
        const std::optional<double> v = NumberOf(value);
        if (!v)
            return std::nullopt;
        x.push_back(*v);
    }
    // Points of one value would stand on top of each other, with a band and
    // curves of no width.
    const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
    if (x.empty() || !(*hi > *lo))
        return std::nullopt;
    return x;
}

bool TakesWholeValues(const TModelParameters& base, const std::string& option)
{
    if (option == "--servers" || option == "--capacity")
        return true;
    // Paths into a model file: a station's servers and capacity, a closed
    // network's population and a class's priority.
    if (option == "--population")
        return true;
    for (const std::string_view key : {".servers", ".capacity", ".priority"})
        if (option.ends_with(key))
            return true;
    if (option == "--interarrival-parameter")
        return base.Interarrival.Kind == TLawKind::Erlang;
    if (option == "--service-parameter")
        return base.Service.Kind == TLawKind::Erlang;
    return false;
}

TSweepCurve SweepCurve(const TModelParameters& base, const TSweepSpec& sweep)
{
    TSweepCurve curve;
    const std::optional<std::vector<double>> points = SweepPositions(sweep.Values);
    if (!points)
        return curve;
    const auto [lo, hi] = std::minmax_element(points->begin(), points->end());
    const bool whole = TakesWholeValues(base, sweep.Option);
    std::set<double> between;
    for (std::size_t k = 0; k < CurveValues; ++k) {
        // Rounding may carry lo + (hi - lo) past hi, to a value nobody swept.
        const double x = std::clamp(
            *lo + (*hi - *lo) * static_cast<double>(k) / static_cast<double>(CurveValues - 1), *lo, *hi);
        between.insert(whole ? std::round(x) : x);
    }
    for (const double x : *points)
        between.erase(x);
    for (const double x : between) {
        TModelParameters p = base;
        const std::string text = SweepValueText(x);
        try {
            SetModelOption(p, sweep.Option, text);
        } catch (const EOptionValue& e) {
            throw EOptionValue("draws theory between its points at " + sweep.Option.substr(2) + "=" + text +
                               ", which " + e.what());
        }
        curve.X.push_back(x);
        curve.Models.push_back(std::move(p));
    }
    return curve;
}

} // namespace mm1sim
