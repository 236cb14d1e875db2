#include "cli/report.hpp"

#include <charconv>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "experiment/part_file.hpp"

namespace mm1sim {

namespace {

// Finite-horizon theory costs time in proportion to horizon × states; beyond
// this many state-steps (a few seconds) it is left out.
constexpr double TheoryWorkLimit = 5e8;

struct TQuantityText {
    const char* Key;     // JSON, TSV and lines names
    const char* Title;   // table
};

constexpr std::array<TQuantityText, QuantityCount> Quantities = {{
    {"served", "clients served"},
    {"average_wait", "average wait"},
    {"max_wait", "maximum wait"},
    {"average_queue_length", "average queue length"},
    {"max_queue", "maximum queue length"},
}};

// Not-available is "NA" in TSV, which R and pandas read as missing.
std::string TsvText(const std::optional<double>& v) { return v ? RoundTripText(*v) : "NA"; }

nlohmann::ordered_json JsonValue(const std::optional<double>& v)
{
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json JsonInterval(const std::optional<TInterval>& i)
{
    if (!i)
        return nullptr;
    return nlohmann::ordered_json::array({i->Lower, i->Upper});
}

// Six significant digits: enough to read, and the exact figures are in JSON.
std::string Short(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

std::string Short(const std::optional<double>& v) { return v ? Short(*v) : "n/a"; }

// A table cell: `Text` and spaces after it up to `Width` bytes. Streamed
// rather than built as a padded string, which GCC 12's overflow check
// misreads in these inlined copies.
struct TPadded {
    std::string_view Text;
    std::size_t Width;
};

std::ostream& operator<<(std::ostream& out, const TPadded& cell)
{
    out << cell.Text;
    for (std::size_t n = cell.Text.size(); n < cell.Width; ++n)
        out << ' ';
    return out;
}

TPadded Padded(std::string_view text, std::size_t width) { return {text, width}; }

void PrintLines(std::ostream& out, const TReport& r)
{
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        out << Quantities[q].Key << "_mean\t" << RoundTripText(r.Summaries[q].Mean) << '\n';
        out << Quantities[q].Key << "_variance\t" << RoundTripText(r.Summaries[q].Variance) << '\n';
    }
}

void PrintTable(std::ostream& out, const TReport& r)
{
    const TExperimentPlan& plan = r.Result.Plan;
    out << "M/M/1 queue: mean interarrival " << Short(plan.Parameters.MeanInterarrival) << ", mean service "
        << Short(plan.Parameters.MeanService) << " (load " << Short(plan.Parameters.Load()) << "), horizon "
        << Short(plan.Parameters.Horizon) << '\n';
    out << plan.Runs << (plan.Runs == 1 ? " run" : " runs") << " (" << plan.FirstRun << " to "
        << plan.FirstRun + plan.Runs - 1 << ") of seed " << plan.Seed << "; intervals at "
        << Short(r.Confidence * 100) << "%\n\n";
    out << Padded("quantity", 22) << Padded("mean ± half-width", 29) << Padded("variance", 14)
        << Padded("steady state", 14) << "finite horizon\n";
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        const TSummary& s = r.Summaries[q];
        std::string mean = Short(s.Mean);
        mean += s.MeanInterval ? " ± " + Short((s.MeanInterval->Upper - s.MeanInterval->Lower) / 2) : " ± n/a";
        out << Padded(Quantities[q].Title, 22) << Padded(mean, 29) << Padded(Short(s.Variance), 14)
            << Padded(Short(SteadyStateValue(r, static_cast<TQuantity>(q))), 14)
            << Short(FiniteHorizonValue(r, static_cast<TQuantity>(q))) << '\n';
    }
}

void PrintTsv(std::ostream& out, const TReport& r)
{
    const TExperimentPlan& plan = r.Result.Plan;
    std::string header = "mean_interarrival\tmean_service\thorizon\tseed\tfirst_run\truns\tconfidence";
    std::string row = RoundTripText(plan.Parameters.MeanInterarrival) + '\t' +
                      RoundTripText(plan.Parameters.MeanService) + '\t' + RoundTripText(plan.Parameters.Horizon) +
                      '\t' + std::to_string(plan.Seed) + '\t' + std::to_string(plan.FirstRun) + '\t' +
                      std::to_string(plan.Runs) + '\t' + RoundTripText(r.Confidence);
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        const TSummary& s = r.Summaries[q];
        const std::string k = Quantities[q].Key;
        for (const char* column : {"_mean", "_variance", "_standard_error", "_mean_low", "_mean_high",
                                   "_variance_low", "_variance_high", "_steady_state", "_finite_horizon"})
            header += '\t' + k + column;
        const auto low = [](const std::optional<TInterval>& i) {
            return i ? std::optional<double>(i->Lower) : std::nullopt;
        };
        const auto high = [](const std::optional<TInterval>& i) {
            return i ? std::optional<double>(i->Upper) : std::nullopt;
        };
        for (const std::optional<double>& v :
             {std::optional<double>(s.Mean), std::optional<double>(s.Variance), s.StandardError,
              low(s.MeanInterval), high(s.MeanInterval), low(s.VarianceInterval), high(s.VarianceInterval),
              SteadyStateValue(r, static_cast<TQuantity>(q)), FiniteHorizonValue(r, static_cast<TQuantity>(q))})
            row += '\t' + TsvText(v);
    }
    out << header << '\n' << row << '\n';
}

void PrintJson(std::ostream& out, const TReport& r)
{
    using nlohmann::ordered_json;
    const TExperimentPlan& plan = r.Result.Plan;
    ordered_json j;
    j["program"] = "mm1sim";
    j["version"] = MM1SIM_VERSION;
    j["parameters"] = {{"mean_interarrival", plan.Parameters.MeanInterarrival},
                       {"mean_service", plan.Parameters.MeanService},
                       {"horizon", plan.Parameters.Horizon},
                       {"load", plan.Parameters.Load()}};
    j["seed"] = plan.Seed;
    j["first_run"] = plan.FirstRun;
    j["runs"] = plan.Runs;
    j["events"] = r.Result.Events;
    j["confidence"] = r.Confidence;
    j["elapsed_seconds"] = r.ElapsedSeconds;
    ordered_json theory;
    theory["steady_state"] = r.Theory.SteadyState.Figures.has_value();
    if (const auto& detail = r.Theory.FiniteHorizonDetail)
        theory["finite_horizon"] = {{"truncated_probability_bound", detail->TruncatedMass},
                                    {"states", detail->States},
                                    {"steps", detail->Steps}};
    else
        theory["finite_horizon"] = nullptr;
    j["theory"] = theory;
    ordered_json quantities;
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        const TSummary& s = r.Summaries[q];
        quantities[Quantities[q].Key] = {
            {"mean", s.Mean},
            {"variance", s.Variance},
            {"standard_error", JsonValue(s.StandardError)},
            {"mean_interval", JsonInterval(s.MeanInterval)},
            {"variance_interval", JsonInterval(s.VarianceInterval)},
            {"steady_state", JsonValue(SteadyStateValue(r, static_cast<TQuantity>(q)))},
            {"finite_horizon", JsonValue(FiniteHorizonValue(r, static_cast<TQuantity>(q)))},
        };
    }
    j["quantities"] = quantities;
    out << j.dump(2) << '\n';
}

} // namespace

std::optional<double> SteadyStateValue(const TReport& r, TQuantity q)
{
    const auto& figures = r.Theory.SteadyState.Figures;
    if (!figures)
        return std::nullopt;
    switch (q) {
    case TQuantity::Served:
        return figures->Served;
    case TQuantity::AverageWait:
        return figures->AverageWait;
    case TQuantity::AverageQueueLength:
        return figures->AverageQueueLength;
    default:
        return std::nullopt;
    }
}

std::optional<double> FiniteHorizonValue(const TReport& r, TQuantity q)
{
    const auto& figures = r.Theory.FiniteHorizon.Figures;
    if (!figures)
        return std::nullopt;
    switch (q) {
    case TQuantity::Served:
        return figures->Served;
    case TQuantity::AverageQueueLength:
        return figures->AverageQueueLength;
    default:
        return std::nullopt;
    }
}

std::string RoundTripText(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

TReport MakeReport(const TPartialResult& result, double confidence, double elapsedSeconds)
{
    TReport r;
    r.Result = result;
    r.Confidence = confidence;
    r.ElapsedSeconds = elapsedSeconds;
    for (std::size_t q = 0; q < QuantityCount; ++q)
        r.Summaries[q] = Summarize(result.Moments[q], confidence);
    r.Theory = Theory(result.Plan.Parameters, 1e-12, TheoryWorkLimit);
    return r;
}

void PrintReport(std::ostream& out, TOutputFormat format, const TReport& report)
{
    switch (format) {
    case TOutputFormat::Lines:
        PrintLines(out, report);
        break;
    case TOutputFormat::Table:
        PrintTable(out, report);
        break;
    case TOutputFormat::Json:
        PrintJson(out, report);
        break;
    case TOutputFormat::Tsv:
        PrintTsv(out, report);
        break;
    case TOutputFormat::Partial:
        out << PartText(report.Result);
        break;
    }
}

} // namespace mm1sim
