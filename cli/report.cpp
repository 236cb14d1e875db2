#include "cli/report.hpp"

#include <charconv>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "experiment/model_name.hpp"
#include "experiment/part_file.hpp"
#include "sim/law_sampler.hpp"

namespace mm1sim {

namespace {

// Finite-horizon theory costs time in proportion to horizon × states; beyond
// this many state-steps (a few seconds) it is left out.
constexpr double TheoryWorkLimit = 5e8;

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
    const std::size_t shown =
        ShowsAddedQuantities(r.Result.Plan.Parameters) ? QuantityCount : DesignedQuantityCount;
    for (std::size_t q = 0; q < shown; ++q) {
        out << Quantities()[q].Key << "_mean\t" << RoundTripText(r.Summaries[q].Mean) << '\n';
        out << Quantities()[q].Key << "_variance\t" << RoundTripText(r.Summaries[q].Variance) << '\n';
    }
}

std::string CapacityText(const TModelParameters& p)
{
    return p.Capacity ? std::to_string(*p.Capacity) : "unlimited";
}

void PrintTable(std::ostream& out, const TReport& r)
{
    const TExperimentPlan& plan = r.Result.Plan;
    const TModelParameters& p = plan.Parameters;
    out << KendallNotation(p) << " queue: mean interarrival " << Short(p.MeanInterarrival) << " ("
        << LawText(p.Interarrival) << "), mean service " << Short(p.MeanService) << " (" << LawText(p.Service)
        << "), load " << Short(p.Load()) << (p.Servers > 1 ? " per server" : "");
    if (p.Capacity)
        out << ", capacity " << *p.Capacity;
    out << ", horizon " << Short(p.Horizon);
    if (p.WarmUp > 0)
        out << " after a warm-up of " << Short(p.WarmUp);
    out << '\n';
    out << plan.Runs << (plan.Runs == 1 ? " run" : " runs") << " (" << plan.FirstRun << " to "
        << plan.FirstRun + plan.Runs - 1 << ") of seed " << plan.Seed << "; intervals at "
        << Short(r.Confidence * 100) << "%\n\n";
    out << Padded("quantity", 22) << Padded("mean ± half-width", 29) << Padded("variance", 14)
        << Padded("steady state", 14) << Padded("finite horizon", 16) << "approximation";
    if (!r.Theory.ApproximationMethod.empty())
        out << " (" << r.Theory.ApproximationMethod << ")";
    out << '\n';
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        const TSummary& s = r.Summaries[q];
        const auto id = static_cast<TQuantity>(q);
        std::string mean = Short(s.Mean);
        mean += s.MeanInterval ? " ± " + Short((s.MeanInterval->Upper - s.MeanInterval->Lower) / 2) : " ± n/a";
        // An approximation is marked as such in its own cell, never shown as theory.
        const std::optional<double> approximation = ApproximationValue(r, id);
        out << Padded(Quantities()[q].Title, 22) << Padded(mean, 29) << Padded(Short(s.Variance), 14)
            << Padded(Short(SteadyStateValue(r, id)), 14) << Padded(Short(FiniteHorizonValue(r, id)), 16)
            << (approximation ? "≈ " + Short(*approximation) : std::string("n/a")) << '\n';
    }
    // Theory that is missing says why, below the table.
    bool first = true;
    for (const auto& [name, block] : {std::pair<const char*, const TTheoryBlock*>{"steady state", &r.Theory.SteadyState},
                                      {"finite horizon", &r.Theory.FiniteHorizon}})
        if (!block->Figures && !block->Reason.empty()) {
            out << (first ? "\n" : "") << name << " n/a: " << block->Reason << '\n';
            first = false;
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
        const std::string k(Quantities()[q].Key);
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
    // The family's parameters and the approximations come after every column
    // that the designed model's files had, so that those keep their places.
    const TModelParameters& p = plan.Parameters;
    header += "\tservers\tcapacity\tinterarrival\tservice\twarm_up";
    row += '\t' + std::to_string(p.Servers) + '\t' + (p.Capacity ? std::to_string(*p.Capacity) : "NA") + '\t' +
           LawText(p.Interarrival) + '\t' + LawText(p.Service) + '\t' + RoundTripText(p.WarmUp);
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        header += '\t' + std::string(Quantities()[q].Key) + "_approximation";
        row += '\t' + TsvText(ApproximationValue(r, static_cast<TQuantity>(q)));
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
                       {"load", plan.Parameters.Load()},
                       {"servers", plan.Parameters.Servers},
                       {"capacity", plan.Parameters.Capacity ? ordered_json(*plan.Parameters.Capacity)
                                                             : ordered_json(nullptr)},
                       {"interarrival", LawText(plan.Parameters.Interarrival)},
                       {"service", LawText(plan.Parameters.Service)},
                       {"warm_up", plan.Parameters.WarmUp},
                       {"model", KendallNotation(plan.Parameters)}};
    j["seed"] = plan.Seed;
    j["first_run"] = plan.FirstRun;
    j["runs"] = plan.Runs;
    j["events"] = r.Result.Events;
    j["confidence"] = r.Confidence;
    j["elapsed_seconds"] = r.ElapsedSeconds;
    ordered_json theory;
    const TTheory& t = r.Theory;
    theory["steady_state"] = t.SteadyState.Figures.has_value();
    if (t.FiniteHorizon.Figures && t.FiniteHorizonDetail)
        theory["finite_horizon"] = {{"truncated_probability_bound", t.FiniteHorizonDetail->TruncatedMass},
                                    {"states", t.FiniteHorizonDetail->States},
                                    {"steps", t.FiniteHorizonDetail->Steps}};
    else
        theory["finite_horizon"] = nullptr;
    theory["approximation"] = t.Approximation.Figures ? ordered_json(t.ApproximationMethod) : ordered_json(nullptr);
    // Why a block is missing, so that a figure left out is never a mystery.
    const auto reason = [](const TTheoryBlock& b) {
        return b.Figures || b.Reason.empty() ? ordered_json(nullptr) : ordered_json(b.Reason);
    };
    theory["not_available"] = {{"steady_state", reason(t.SteadyState)},
                               {"finite_horizon", reason(t.FiniteHorizon)},
                               {"approximation", reason(t.Approximation)}};
    j["theory"] = theory;
    ordered_json quantities;
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        const TSummary& s = r.Summaries[q];
        quantities[std::string(Quantities()[q].Key)] = {
            {"mean", s.Mean},
            {"variance", s.Variance},
            {"standard_error", JsonValue(s.StandardError)},
            {"mean_interval", JsonInterval(s.MeanInterval)},
            {"variance_interval", JsonInterval(s.VarianceInterval)},
            {"steady_state", JsonValue(SteadyStateValue(r, static_cast<TQuantity>(q)))},
            {"finite_horizon", JsonValue(FiniteHorizonValue(r, static_cast<TQuantity>(q)))},
            {"approximation", JsonValue(ApproximationValue(r, static_cast<TQuantity>(q)))},
        };
    }
    j["quantities"] = quantities;
    out << j.dump(2) << '\n';
}

} // namespace

namespace {

std::optional<double> BlockValue(const TTheoryBlock& block, TQuantity q)
{
    const auto member = Info(q).Theory;
    if (!block.Figures || member == nullptr)
        return std::nullopt;
    return (*block.Figures).*member;
}

} // namespace

std::optional<double> SteadyStateValue(const TReport& r, TQuantity q) { return BlockValue(r.Theory.SteadyState, q); }

std::optional<double> FiniteHorizonValue(const TReport& r, TQuantity q)
{
    return BlockValue(r.Theory.FiniteHorizon, q);
}

std::optional<double> ApproximationValue(const TReport& r, TQuantity q)
{
    return BlockValue(r.Theory.Approximation, q);
}

bool ShowsAddedQuantities(const TModelParameters& p) { return p.Servers > 1 || p.Capacity || !p.Markovian(); }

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
