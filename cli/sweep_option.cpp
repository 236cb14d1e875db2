#include "cli/sweep_option.hpp"

#include <charconv>
#include <cmath>

#include "cli/model_options.hpp"
#include "cli/option_values.hpp"
#include "cli/report.hpp"

namespace mm1sim {

namespace {

// A finite decimal with an optional sign, '.' whatever the locale.
double ReadSigned(std::string_view text, const char* what)
{
    double v = 0;
    const char* begin = text.data();
    if (!text.empty() && text[0] == '+')
        ++begin;
    const auto r = std::from_chars(begin, text.data() + text.size(), v, std::chars_format::general);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
        throw EOptionValue(std::string("needs a decimal ") + what + " in FROM:TO:STEP");
    return v;
}

bool TakesNumber(std::string_view option) { return option != "--interarrival" && option != "--service"; }

} // namespace

TSweepSpec ReadSweep(std::string_view text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        throw EOptionValue("needs OPTION=V1,V2,... or OPTION=FROM:TO:STEP");
    TSweepSpec sweep;
    sweep.Option = "--" + std::string(text.substr(0, equals));
    if (!IsSweepable(sweep.Option))
        throw EOptionValue("needs a model option to sweep: mean-interarrival, mean-service, horizon, servers, "
                           "capacity, interarrival, service, warm-up, interarrival-parameter or "
                           "service-parameter");
    const std::string_view values = text.substr(equals + 1);
    if (values.empty())
        throw EOptionValue("needs at least one value after '='");
    const bool range = TakesNumber(sweep.Option) && values.find(':') != std::string_view::npos;
    if (range) {
        const std::size_t a = values.find(':'), b = values.find(':', a + 1);
        if (b == std::string_view::npos || values.find(':', b + 1) != std::string_view::npos)
            throw EOptionValue("needs FROM:TO:STEP, three numbers");
        const double from = ReadSigned(values.substr(0, a), "FROM");
        const double to = ReadSigned(values.substr(a + 1, b - a - 1), "TO");
        const double step = ReadSigned(values.substr(b + 1), "STEP");
        if (step == 0 || (to - from) * step < 0)
            throw EOptionValue("needs a STEP of the sign that leads from FROM to TO, not " +
                               RoundTripText(step));
        const double steps = std::floor((to - from) / step + 1e-6);
        if (!(steps < static_cast<double>(MaxSweepPoints)))
            throw EOptionValue("needs at most " + std::to_string(MaxSweepPoints) + " points");
        for (double i = 0; i <= steps; ++i)
            sweep.Values.push_back(RoundTripText(from + i * step));
    } else {
        for (std::size_t begin = 0; begin <= values.size();) {
            const std::size_t end = std::min(values.find(',', begin), values.size());
            if (end == begin)
                throw EOptionValue("needs a value between every two commas and at both ends");
            sweep.Values.emplace_back(values.substr(begin, end - begin));
            begin = end + 1;
        }
        if (sweep.Values.size() > MaxSweepPoints)
            throw EOptionValue("needs at most " + std::to_string(MaxSweepPoints) + " points");
    }
    return sweep;
}

std::vector<TModelParameters> ModelsOfSweep(const TModelParameters& base, const TSweepSpec& sweep)
{
    // An empirical law's values set its mean: a swept mean would contradict them.
    if ((sweep.Option == "--mean-interarrival" && base.Interarrival.Kind == TLawKind::Empirical) ||
        (sweep.Option == "--mean-service" && base.Service.Kind == TLawKind::Empirical))
        throw EOptionValue("sweeps a mean that an empirical law's values set");
    std::vector<TModelParameters> models;
    for (const std::string& value : sweep.Values) {
        TModelParameters p = base;
        try {
            SetModelOption(p, sweep.Option, value);
        } catch (const EOptionValue& e) {
            throw EOptionValue("has the point " + sweep.Option.substr(2) + "=" + value + ", which " + e.what());
        }
        models.push_back(std::move(p));
    }
    return models;
}

} // namespace mm1sim
