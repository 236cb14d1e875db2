/*
 * Reads the text of a sweep into an option and a list of value texts, and expands sweeps into a
 * grid with one model per point. Ranges are worked out in big integers over a common power of ten
 * and written back as text, so a range's points go through the same parsing as values typed one by
 * one. Both grid builders take the number of points from PointCount and each point's values from
 * PointIndex, and append to the models and to Values in step, so Values[s][i] is what sweep s gave
 * model i. A point that the model refuses is raised as EOptionValue with the point's name.
 */
#include "cli/sweep_option.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numeric>

#include <boost/multiprecision/cpp_int.hpp>

#include "cli/model_options.hpp"
#include "network/model_file.hpp"
#include "sim/option_values.hpp"

namespace mm1sim {

namespace {

using TBigInt = boost::multiprecision::cpp_int;

// A decimal exactly as written, Digits · 10^Exponent: a range's points are
// sums of such, which binary doubles would round (0.1 + 2 · 0.1 is not 0.3).
struct TDecimal {
    // Carries the sign as well. "-1.25" is held as Digits -125 and Exponent -2.
    TBigInt Digits;
    std::int64_t Exponent = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, digits with at most one '.', and an optional exponent:
// what from_chars reads, without "inf", "nan" or a value beyond a double.
TDecimal ReadSigned(std::string_view text, const char* what)
{
    const std::string need = std::string("needs a decimal ") + what + " in FROM:TO:STEP";
    double asDouble = 0;
    // from_chars takes a leading '-' but not a '+', so either sign is skipped here and applied at
    // the end.
    const std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // The double serves only as a check of form and size: the text must be used up to its end, and
    // 1e400 is refused as out of range. The digits are then read again exactly.
    const auto r = std::from_chars(text.data() + start, text.data() + text.size(), asDouble);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(asDouble))
        throw EOptionValue(need);
    TDecimal d;
    std::size_t i = start, digits = 0;
    bool point = false;
    for (; i < text.size() && (IsDigit(text[i]) || (text[i] == '.' && !point)); ++i) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        // "1.25" goes 1, 12, 125, and the two digits after the point bring Exponent to -2.
        d.Digits = d.Digits * 10 + (text[i] - '0');
        d.Exponent -= point ? 1 : 0;
        ++digits;
    }
    // Catches a second sign: in "+-5" from_chars accepts "-5", but the loop above stops at the '-'
    // without a digit.
    if (digits == 0)
        throw EOptionValue(need);
    if (i < text.size()) {
        // from_chars has taken the rest as an exponent: 'e', a sign, digits.
        std::int64_t exponent = 0;
        // The integer from_chars does not take a '+' either, so it is stepped over. "1.5e3" has
        // Digits 15 and Exponent -1 + 3 = 2. Reading text[i + 1] is within bounds, as from_chars
        // accepts an exponent only with digits after the 'e'.
        const char* begin = text.data() + i + 1 + (text[i + 1] == '+' ? 1 : 0);
        const auto e = std::from_chars(begin, text.data() + text.size(), exponent);
        if (e.ec != std::errc() || e.ptr != text.data() + text.size())
            throw EOptionValue(need);
        d.Exponent += exponent;
    }
    // Zero gets one form. Otherwise "0e-99999" would become the finest unit of a range and scale
    // the other numbers by an enormous power of ten.
    if (d.Digits == 0)
        d.Exponent = 0;
    if (text[0] == '-')
        d.Digits = -d.Digits;
    return d;
}

// `d` with its digits shifted so that its exponent is `exponent`, at most its own.
TBigInt DigitsAt(const TDecimal& d, std::int64_t exponent)
{
    // A larger `exponent` than d's own would make the difference negative and wrap in the cast to
    // unsigned. As an example, 0.5 (5, -1) at exponent -2 gives 50.
    return d.Digits * boost::multiprecision::pow(TBigInt(10), static_cast<unsigned>(d.Exponent - exponent));
}

// Digits · 10^exponent as a person writes it: plain from 1e-6 up to 1e21, so
// that whole numbers have whole-number text; "1.5e-300" beyond.
std::string DecimalText(TBigInt digits, std::int64_t exponent)
{
    // Must come before the loop, which would never end on zero, as zero always divides by ten.
    if (digits == 0)
        return "0";
    // Dropping trailing zeros gives equal values equal text, whatever unit they were computed in:
    // 100 · 10^-2 becomes 1 · 10^0.
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    const std::string sign = digits < 0 ? "-" : "";
    const std::string figures = TBigInt(boost::multiprecision::abs(digits)).str();
    const auto count = static_cast<std::int64_t>(figures.size());
    // The value is 0.figures · 10^point.
    const std::int64_t point = count + exponent;
    // 1e20 has point 21 and stays plain, while 1e21 has 22 and becomes "1e+21". At the small end
    // 1e-6 has point -5 and gives "0.000001", while 1e-7 has -6 and gives "1e-7".
    if (point > 21 || point <= -6) {
        const std::int64_t power = point - 1;
        return sign + figures.substr(0, 1) + (count > 1 ? "." + figures.substr(1) : "") + "e" +
               (power < 0 ? "-" : "+") + std::to_string(power < 0 ? -power : power);
    }
    // Three plain forms follow: 12 · 10^2 is "1200", 125 · 10^-2 has point 1 and is "1.25", and 5
    // · 10^-3 has point -2 and is "0.005".
    if (exponent >= 0)
        return sign + figures + std::string(static_cast<std::size_t>(exponent), '0');
    if (point > 0)
        return sign + figures.substr(0, static_cast<std::size_t>(point)) + "." +
               figures.substr(static_cast<std::size_t>(point));
    return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + figures;
}

// A law's text has colons of its own; so does a path's law key.
bool TakesNumber(std::string_view option)
{
    return option != "--interarrival" && option != "--service" && !option.ends_with(".interarrival") &&
           !option.ends_with(".service");
}

} // namespace

std::string SweepValueText(double value)
{
    // Without a precision, to_chars writes the shortest digits that read back as the same double.
    // Passing them through DecimalText gives the style of a range's points: 0.3 comes as "3e-01"
    // and leaves as "0.3". An infinite or NaN value raises EOptionValue in ReadSigned.
    std::array<char, 64> buffer{};
    const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    const TDecimal d = ReadSigned(std::string_view(buffer.data(), r.ptr), "value");
    return DecimalText(d.Digits, d.Exponent);
}

TSweepSpec ReadSweep(std::string_view text)
{
    // Only the first '=' separates, so a later one stays in the values.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        throw EOptionValue("needs OPTION=V1,V2,... or OPTION=FROM:TO:STEP");
    TSweepSpec sweep;
    // The dashes make the name match the command line's options; substr(2) takes them off again
    // where a path into the model file is meant.
    sweep.Option = "--" + std::string(text.substr(0, equals));
    if (!IsSweepable(sweep.Option) && !IsModelPath(sweep.Option.substr(2)))
        throw EOptionValue("needs a model option to sweep: mean-interarrival, mean-service, horizon, servers, "
                           "capacity, interarrival, service, warm-up, interarrival-parameter or "
                           "service-parameter; or with --model a path into the model file, such as "
                           "stations.NAME.servers or routing.FROM.TO");
    const std::string_view values = text.substr(equals + 1);
    if (values.empty())
        throw EOptionValue("needs at least one value after '='");
    // For an option that takes a law, a colon is part of the value, so its text is always read as
    // a comma list.
    const bool range = TakesNumber(sweep.Option) && values.find(':') != std::string_view::npos;
    if (range) {
        const std::size_t a = values.find(':'), b = values.find(':', a + 1);
        if (b == std::string_view::npos || values.find(':', b + 1) != std::string_view::npos)
            throw EOptionValue("needs FROM:TO:STEP, three numbers");
        const TDecimal from = ReadSigned(values.substr(0, a), "FROM");
        const TDecimal to = ReadSigned(values.substr(a + 1, b - a - 1), "TO");
        const TDecimal step = ReadSigned(values.substr(b + 1), "STEP");
        // The points are worked out in whole units of the finest decimal written.
        const std::int64_t unit = std::min({from.Exponent, to.Exponent, step.Exponent});
        // With 1:2:0.25 the unit is -2, and the three numbers become 100, 200 and 25, giving the
        // points 1, 1.25, 1.5, 1.75 and 2.
        const TBigInt first = DigitsAt(from, unit), last = DigitsAt(to, unit), by = DigitsAt(step, unit);
        // The product is negative when STEP leads away from TO. FROM equal to TO passes with any
        // nonzero STEP and gives one point. The zero test also guards the division below.
        if (by == 0 || (last - first) * by < 0)
            throw EOptionValue("needs a STEP of the sign that leads from FROM to TO, not " +
                               DecimalText(step.Digits, step.Exponent));
        // The division drops any remainder, so TO is a point only when a step lands on it: 1:2:0.4
        // gives 10, 20 and 4, hence 2 steps and the points 1, 1.4 and 1.8. There is one more point
        // than steps, which is why the limit is tested with >=, before any point is made.
        const TBigInt steps = (last - first) / by;
        if (steps >= MaxSweepPoints)
            throw EOptionValue("needs at most " + std::to_string(MaxSweepPoints) + " points");
        for (TBigInt i = 0; i <= steps; ++i)
            sweep.Values.push_back(DecimalText(first + i * by, unit));
    } else {
        // The `<=` gives a trailing comma one more round, in which the empty value is refused. For
        // "1,2" begin goes 0, 2, 4 and the loop ends, as 4 is past the size of 3.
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

namespace {

// The points of `sweeps`, refusing one option swept twice and a grid of too
// many points.
std::size_t PointCount(const std::vector<TSweepSpec>& sweeps)
{
    if (sweeps.size() > 1 && sweeps[0].Option == sweeps[1].Option)
        throw EOptionValue("sweeps " + sweeps[1].Option.substr(2) + " a second time; two sweeps need two options");
    // Starts at 1 as the product's neutral value, so no sweeps at all make a grid of one point,
    // the base model.
    std::size_t count = 1;
    std::string sizes;
    for (const TSweepSpec& sweep : sweeps) {
        count *= sweep.Values.size();
        sizes += (sizes.empty() ? "" : " x ") + std::to_string(sweep.Values.size());
    }
    if (count > MaxSweepPoints)
        throw EOptionValue("makes a grid of " + sizes + " = " + std::to_string(count) + " points; at most " +
                           std::to_string(MaxSweepPoints) + " are taken");
    return count;
}

// Each sweep's value at point `point`: the last sweep's change fastest.
std::vector<std::size_t> PointIndex(const std::vector<TSweepSpec>& sweeps, std::size_t point)
{
    // The point number is read as digits in a mixed base, last sweep first. With sizes 2 and 3,
    // point 4 gives 4 % 3 = 1 for the last sweep, then 4 / 3 = 1 and 1 % 2 = 1 for the first. Each
    // sweep needs at least one value, as ReadSweep ensures, or this would divide by zero.
    std::vector<std::size_t> index(sweeps.size());
    for (std::size_t s = sweeps.size(), rest = point; s-- > 0; rest /= sweeps[s].Values.size())
        index[s] = rest % sweeps[s].Values.size();
    return index;
}

} // namespace

// Reads the model file anew for every point with that point's settings, so no point carries over a
// setting from another. The name built alongside serves the error message.
TSweepGrid GridOfNetworkSweeps(const std::string& path, const TModelParameters& base,
                               const std::vector<TSweepSpec>& sweeps)
{
    for (const TSweepSpec& sweep : sweeps)
        if (!IsModelPath(sweep.Option.substr(2)))
            throw EOptionValue("sweeps " + sweep.Option.substr(2) +
                               ", a single station's option; beside --model sweep a path into the model file, "
                               "such as stations.NAME.servers or routing.FROM.TO");
    const std::size_t count = PointCount(sweeps);
    TSweepGrid grid;
    grid.Values.resize(sweeps.size());
    for (std::size_t point = 0; point < count; ++point) {
        const std::vector<std::size_t> index = PointIndex(sweeps, point);
        std::vector<TModelSetting> settings;
        std::string name;
        for (std::size_t s = 0; s < sweeps.size(); ++s) {
            settings.push_back({sweeps[s].Option.substr(2), sweeps[s].Values[index[s]]});
            if (s > 0)
                name += ',';
            name.append(settings.back().Path).append("=").append(settings.back().Value);
        }
        try {
            grid.Networks.push_back(ReadModelFileWith(path, settings));
        } catch (const EModelFile& e) {
            throw EOptionValue("has the point " + name + ", which the model file does not take: " + e.what());
        }
        // The horizon and warm-up come from `base`, replacing whatever the network just read
        // holds. A copy of `base` joins Models for each point, so that Models and Networks share
        // their indices.
        grid.Networks.back().Horizon = base.Horizon;
        grid.Networks.back().WarmUp = base.WarmUp;
        grid.Models.push_back(base);
        for (std::size_t s = 0; s < sweeps.size(); ++s)
            grid.Values[s].push_back(sweeps[s].Values[index[s]]);
    }
    return grid;
}

// Builds each point from a fresh copy of `base` by setting the swept options on it one after
// another. One refused point ends the whole grid with an error.
TSweepGrid GridOfSweeps(const TModelParameters& base, const std::vector<TSweepSpec>& sweeps)
{
    const std::size_t count = PointCount(sweeps);
    // An empirical law's values set its mean: a swept mean would contradict them.
    const auto meanOfFile = [&sweeps](const TModelParameters& p) {
        return std::any_of(sweeps.begin(), sweeps.end(), [&p](const TSweepSpec& sweep) {
            return (sweep.Option == "--mean-interarrival" && p.Interarrival.Kind == TLawKind::Empirical) ||
                   (sweep.Option == "--mean-service" && p.Service.Kind == TLawKind::Empirical);
        });
    };
    // A swept law may replace the base's empirical one, so the early refusal applies only when no
    // law is swept; otherwise each point is checked once its options are set.
    const bool lawSwept = std::any_of(sweeps.begin(), sweeps.end(), [](const TSweepSpec& sweep) {
        return sweep.Option == "--interarrival" || sweep.Option == "--service";
    });
    if (!lawSwept && meanOfFile(base))
        throw EOptionValue("sweeps a mean that an empirical law's values set");
    // The options in the order SweepableOptionNames gives, so that a
    // capacity is checked against the servers it goes with.
    std::vector<std::size_t> order(sweeps.size());
    // Sorts indices rather than the sweeps, so the points' names and the grid's Values keep the
    // order in which the sweeps were given.
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto rank = [](const TSweepSpec& sweep) {
        return std::find(SweepableOptionNames.begin(), SweepableOptionNames.end(), sweep.Option) -
               SweepableOptionNames.begin();
    };
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return rank(sweeps[a]) < rank(sweeps[b]); });
    TSweepGrid grid;
    grid.Values.resize(sweeps.size());
    for (std::size_t point = 0; point < count; ++point) {
        const std::vector<std::size_t> index = PointIndex(sweeps, point);
        std::string name;
        // Appended piece by piece: GCC 12 misreads a temporary string's copy
        // here as an overflow.
        for (std::size_t s = 0; s < sweeps.size(); ++s) {
            if (s > 0)
                name += ',';
            // Appends from position 2, leaving out the dashes.
            name.append(sweeps[s].Option, 2).append("=").append(sweeps[s].Values[index[s]]);
        }
        TModelParameters p = base;
        try {
            for (const std::size_t s : order)
                SetModelOption(p, sweeps[s].Option, sweeps[s].Values[index[s]]);
        } catch (const EOptionValue& e) {
            throw EOptionValue("has the point " + name + ", which " + e.what());
        }
        // A file that the other sweep sets would set the swept mean aside.
        if (meanOfFile(p))
            throw EOptionValue("has the point " + name + ", which sweeps a mean that an empirical law's values set");
        grid.Models.push_back(std::move(p));
        for (std::size_t s = 0; s < sweeps.size(); ++s)
            grid.Values[s].push_back(sweeps[s].Values[index[s]]);
    }
    return grid;
}

} // namespace mm1sim
