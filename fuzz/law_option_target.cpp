/*
 * Checks the readers of service and arrival law texts, with the first input byte choosing the
 * check: 'l' for a single law, 'f' for the contents of an empirical file, and nothing for other
 * bytes. A law text is tested for consistency between reader, sampler and writer, with no second
 * parser. A file text is read again by a plain line-by-line reference, and both the values and the
 * refusals must agree.
 */
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/escape.hpp"
#include "fuzz/targets.hpp"
#include "sim/law_option.hpp"
#include "sim/law_sampler.hpp"
#include "sim/run_stream.hpp"

namespace mm1sim {

namespace {

std::string Shown(std::string_view text)
{
    return Quoted({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// A law the reader takes must be one the sampler takes, draw positive finite
// times, and read back from its text as the same law.
void CheckLawText(std::string_view text)
{
    // An empirical law would open whatever file the bytes name.
    if (text.starts_with("empirical"))
        return;
    TLaw law;
    try {
        law = ReadLaw(text);
    } catch (const EOptionValue& e) {
        // A refusal is a valid outcome, provided that it explains itself.
        if (std::string_view(e.what()).empty())
            throw TFuzzFinding("a refusal of " + Shown(text) + " without a message");
        return;
    }
    // Comes before the sampler is built, so that a law the sampler refuses is reported as such.
    if (!LawRefusal(law).empty())
        throw TFuzzFinding(Shown(text) + " was read as " + LawText(law) + ", which the sampler refuses");
    TLawSampler sample(law, 45);
    TRunEngine engine = RunEngine(1, 2);
    for (int i = 0; i < 16; ++i) {
        const double x = sample(engine);
        // Written as a negation so that NaN, which fails both tests, is reported too.
        if (!(x > 0 && std::isfinite(x)))
            throw TFuzzFinding(LawText(law) + " drew " + std::to_string(x));
    }
    try {
        // Compares laws and not texts, since one law may be spelled in several ways.
        if (!(ReadLaw(LawText(law)) == law))
            throw TFuzzFinding(Shown(text) + " reads back from " + LawText(law) + " as another law");
    } catch (const EOptionValue& e) {
        throw TFuzzFinding(Shown(text) + " writes as " + LawText(law) + ", which is refused: " + e.what());
    }
}

// The values of an empirical file's text by the plain rules, each value read
// by ReadPositiveDecimal (which the option_values target checks): or the
// number of the first bad line, or 0 when there is no value.
struct TReference {
    std::vector<double> Values;
    // Lines count from 1, which leaves 0 free to mean that no line is bad.
    std::uint64_t BadLine = 0;
};

TReference ReferenceValues(std::string_view text)
{
    TReference r;
    std::uint64_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A final newline leaves the text empty and starts no further line: "1\n" is one line,
        // "1\n2" is two.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counts blank and comment lines too, because the number must match the line named in the
        // reader's message.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        // Trims both ends: in "  2.5 " first is 2 and the last non-blank is at 4, so 4 + 1 - 2 = 3
        // characters remain.
        line = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
        try {
            const double value = ReadPositiveDecimal(line);
            // Exactly 1e75 is still accepted.
            if (value > 1e75) {
                r.BadLine = number;
                return r;
            }
            r.Values.push_back(value);
        } catch (const EOptionValue&) {
            r.BadLine = number;
            return r;
        }
    }
    return r;
}

void CheckEmpiricalText(std::string_view text)
{
    const TReference expected = ReferenceValues(text);
    try {
        const std::vector<double> values = ReadEmpiricalText(text, "file");
        // BadLine is tested first because Values may hold numbers read before the bad line.
        if (expected.BadLine != 0 || values != expected.Values)
            throw TFuzzFinding(Shown(text) + " gave " + std::to_string(values.size()) +
                               " values, not what the reference reads");
    } catch (const EOptionValue& e) {
        const std::string message = e.what();
        const std::string line = "file line " + std::to_string(expected.BadLine) + ": ";
        // With no bad line, a refusal is right only if the reference found no value either.
        const bool agrees = expected.BadLine != 0 ? message.find(line) != std::string::npos
                                                  : expected.Values.empty() && message.find("has none") != std::string::npos;
        if (!agrees)
            throw TFuzzFinding(Shown(text) + " was refused with \"" + message + "\", not as the reference");
    }
}

} // namespace

void FuzzLawOption(std::span<const std::uint8_t> data)
{
    if (data.empty())
        return;
    // The empty check above keeps size - 1 from wrapping round.
    const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
    if (data[0] == 'l')
        CheckLawText(text);
    else if (data[0] == 'f')
        CheckEmpiricalText(text);
}

} // namespace mm1sim
