/*
 * Writes the partial result of an experiment as lines of text and reads it back strictly. PartText
 * appends the model, the run range, the sums and bins, the sweep's points, the grid and the
 * network, then a checksum of all that precedes it. ReadPart takes the same lines in the same
 * order through one TLineReader, whose position is the state the readers share, so a change to an
 * Append function needs the same change in its Read counterpart. At the end ReadPart writes its
 * result out again and compares the bytes, which catches spellings that the single readers let
 * through.
 */
#include "experiment/part_file.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/discipline.hpp"
#include "sim/option_values.hpp"

namespace mm1sim {

namespace {

constexpr std::string_view Magic = "mm1sim part file";

// The laws' names, in the order of TLawKind.
constexpr std::array<std::string_view, 8> LawNames = {"exponential", "deterministic", "erlang",
                                                      "gamma",       "lognormal",     "uniform",
                                                      "hyperexponential", "empirical"};

// FNV-1a over the bytes: catches an edit or a cut that keeps the form.
std::uint64_t Checksum(std::string_view text)
{
    std::uint64_t h = 0xcbf29ce484222325u;
    // The bytes are taken as unsigned: where char is signed, a byte above 127 would be
    // sign-extended and change the upper bits of the hash too, giving another checksum on another
    // platform.
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3u;
    }
    return h;
}

// Lower-case hex without a prefix. With `padded` it is filled with zeros to 16 digits, which a
// word needs when it follows a higher one, so that its digits keep their places: 0x1f gives "1f"
// or "000000000000001f".
std::string Hex(std::uint64_t v, bool padded)
{
    char buffer[17];
    const auto r = std::to_chars(buffer, buffer + 16, v, 16);
    std::string digits(buffer, r.ptr);
    if (padded && digits.size() < 16)
        digits.insert(0, 16 - digits.size(), '0');
    return digits;
}

// Called without a precision, std::to_chars gives the shortest text that reads back as the same
// double. A value therefore survives writing and reading unchanged and is spelled the same the
// second time, as the byte comparison in ReadPart requires.
std::string Decimal(double v)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// The absolute value of a sum, limbs least significant first.
std::vector<std::uint64_t> Magnitude(const TExactSum& sum)
{
    const std::span<const std::uint64_t> limbs = sum.Limbs();
    std::vector<std::uint64_t> magnitude(limbs.begin(), limbs.end());
    if (sum.Sign() < 0) {
        // Two's complement: invert and add one.
        std::uint64_t carry = 1;
        // The carry moves on only while a limb comes out as 0. With two limbs, -2^64 is held as
        // {0, all ones}: the first becomes all ones + 1 = 0 and keeps the carry, the second
        // becomes 0 + 1 = 1, so the magnitude is {0, 1}.
        for (std::uint64_t& limb : magnitude) {
            limb = ~limb + carry;
            carry = (carry != 0 && limb == 0) ? 1 : 0;
        }
    }
    return magnitude;
}

// An exact sum as a signed hex integer in units of its lowest limb's bit:
// "0", or an optional '-' and digits with no leading zero.
std::string SumText(const TExactSum& sum)
{
    const std::vector<std::uint64_t> magnitude = Magnitude(sum);
    std::size_t top = magnitude.size();
    // Zero limbs at the top are skipped, so that a value has one spelling only; `top` ends as the
    // number of limbs in use, and 0 means that the whole sum is 0.
    while (top > 0 && magnitude[top - 1] == 0)
        --top;
    if (top == 0)
        return "0";
    std::string text = sum.Sign() < 0 ? "-" : "";
    text += Hex(magnitude[top - 1], false);
    // The highest limb went out without padding; the ones below it follow in falling order, each
    // with its full 16 digits. The magnitude {5, 1} becomes "1" followed by "0000000000000005".
    for (std::size_t i = top - 1; i-- > 0;)
        text += Hex(magnitude[i], true);
    return text;
}

// Whether |Σx^k| is at most runs · 2^(256k), as for any `runs` values: a value
// lies below 2^256, or its fourth power would not be a finite double. A larger
// sum came from no experiment, and two of them could overflow a merge.
bool WithinReach(const TExactSum& sum, int k, std::uint64_t runs)
{
    // Bit 0 of limb 0 weighs 2^-1074.
    const std::size_t shift = 256 * static_cast<std::size_t>(k) + 1074;
    const std::vector<std::uint64_t> magnitude = Magnitude(sum);
    std::vector<std::uint64_t> bound(magnitude.size(), 0);
    // The bound is `runs` shifted left by `shift` bits, spread over two limbs. For k = 1 the shift
    // is 1330 = 20 * 64 + 50, so limb 20 takes runs << 50 and limb 21 the 50 upper bits, runs >>
    // 14.
    bound[shift / 64] = runs << (shift % 64);
    // A remainder of 0 has nothing to carry into the next limb, and shifting a 64-bit value by 64
    // would be undefined.
    if (shift % 64 != 0 && shift / 64 + 1 < bound.size())
        bound[shift / 64 + 1] = runs >> (64 - shift % 64);
    // Limbs are stored lowest first, so the comparison runs over reverse iterators to begin with
    // the most significant one. Both vectors have the same length, and a magnitude equal to the
    // bound still passes.
    return !std::lexicographical_compare(bound.rbegin(), bound.rend(), magnitude.rbegin(), magnitude.rend());
}

// Being [[noreturn]], this can stand at the end of a function that returns a value, as in
// ReadDisciplineLine, with no return after it.
[[noreturn]] void Refuse(const std::string& why) { throw EPartFile(why); }

// The reverse of SumText. It accepts some spellings that SumText never gives, such as "-0" or
// leading zeros; they are turned away in ReadPart, where the sum is written back as "0" or without
// the zeros and no longer matches the text.
TExactSum ReadSum(std::string_view text)
{
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.remove_prefix(1);
    // The limit on the length also keeps the limb index below in range: LimbCount * 16 digits fill
    // exactly LimbCount limbs.
    if (text.empty() || text.size() > TExactSum::LimbCount * 16)
        Refuse("an exact sum is missing or too long");
    std::vector<std::uint64_t> limbs(TExactSum::LimbCount, 0);
    std::size_t limb = 0;
    for (std::size_t end = text.size(); end > 0; ++limb) {
        // Groups of 16 digits are cut from the right, because the first group in the text may be
        // shorter. Of 17 digits, the last 16 go to limb 0 and the one left over to limb 1.
        const std::size_t begin = end > 16 ? end - 16 : 0;
        const std::string_view digits = text.substr(begin, end - begin);
        // The digits are checked before the conversion because std::from_chars would also take
        // upper-case letters and would stop quietly at a foreign character. After this check its
        // result needs no look: 16 hex digits fit into 64 bits.
        for (char c : digits)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                Refuse("an exact sum has a character that is not a lower-case hex digit");
        std::from_chars(digits.data(), digits.data() + digits.size(), limbs[limb], 16);
        end = begin;
    }
    if (negative) {
        // The same inversion as in Magnitude, this time from the absolute value back to two's
        // complement. It runs over all LimbCount limbs, so the unused upper ones become all ones
        // and carry the sign.
        std::uint64_t carry = 1;
        for (std::uint64_t& l : limbs) {
            l = ~l + carry;
            carry = (carry != 0 && l == 0) ? 1 : 0;
        }
    }
    return TExactSum::FromLimbs(limbs);
}

// Splits the text into lines, each "key value...", checking the key.
class TLineReader {
public:
    explicit TLineReader(std::string_view text) : Text(text) {}

    // Reads the next line, which must have this key, and returns a view of the rest of it. The
    // view points into the text given to the constructor, so that text must outlive it. The lines
    // have a fixed order, and asking for a key out of turn refuses the part.
    std::string_view Value(std::string_view key)
    {
        const std::size_t end = Text.find('\n', Position);
        // A line counts only with its newline. A last line without one is taken as cut short, even
        // if its value looks complete.
        if (end == std::string_view::npos)
            Refuse("it is cut short before '" + std::string(key) + "'");
        const std::string_view line = Text.substr(Position, end - Position);
        Position = end + 1;
        // The space right after the key is part of the match; without it the key "network" would
        // also accept a line that begins with "network_horizon".
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ')
            Refuse("line '" + std::string(line.substr(0, 60)) + "' is not the expected '" + std::string(key) +
                   " ...'");
        return line.substr(key.size() + 1);
    }
    // The value of the next line if its key is `key`, and that line read;
    // else nothing, the line left for the next look. O(length of the line).
    std::optional<std::string_view> Optional(std::string_view key)
    {
        const std::size_t end = Text.find('\n', Position);
        const std::string_view line = Text.substr(Position, end == std::string_view::npos ? end : end - Position);
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ')
            return std::nullopt;
        // Value reads the same line again from the unchanged position. A matching line that has no
        // newline is therefore refused there as cut short instead of being taken for absent.
        return Value(key);
    }
    // The number of characters read so far, counted from the start of the text given to the
    // constructor. ReadPart needs it to know which bytes the checksum covers.
    std::size_t Offset() const { return Position; }

private:
    std::string_view Text;
    // The start of the next unread line. It moves only past a newline that was found, so it is at
    // most the length of the text and a substr from it cannot throw.
    std::size_t Position = 0;
};

// Takes the text only if the whole of it is one number. std::from_chars skips no blanks, accepts
// no sign for an unsigned type and reports a number above 64 bits as an error. "007" does pass as
// 7, but is written back as "7" and so fails the comparison in ReadPart.
std::uint64_t ReadUnsigned(std::string_view text, const char* what)
{
    std::uint64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
        Refuse(std::string(what) + " is not a whole number");
    return v;
}

// For quantities that must be above 0, such as a mean or the horizon. The test for finiteness is
// needed because std::from_chars also reads "inf" and "nan" as doubles; ReadNumber is the variant
// that lets 0 through.
double ReadParameter(std::string_view text, const char* what)
{
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || !(v > 0))
        Refuse(std::string(what) + " is not a positive finite number");
    return v;
}

// The reverse of HexBytes: two digits make one byte, so "4142" gives "AB", and a lone "-" gives
// the empty text. Upper-case digits are read too, but come back in lower case when ReadPart writes
// the part again.
std::string ReadHexText(std::string_view hex, const char* what)
{
    std::string text;
    if (hex == "-")
        return text;
    if (hex.size() % 2 != 0)
        Refuse(std::string(what) + " is not hex");
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned byte = 0;
        const auto b = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
        if (b.ptr != hex.data() + i + 2)
            Refuse(std::string(what) + " is not hex");
        text += static_cast<char>(byte);
    }
    return text;
}

// Names go out in hex because a blank or a newline in one would break the division into words and
// lines: "a b" becomes "612062". Empty text becomes "-", so that its word is never missing from
// the line.
std::string HexBytes(std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char c : bytes) {
        text += Digits[c >> 4];
        text += Digits[c & 15];
    }
    return text.empty() ? "-" : text;
}

// A law as one line's value: its name, then its parameter, or for an empirical
// law the count, fingerprint, mean and squared CV of its values and the file
// name in hex (any bytes may name a file).
std::string LawLine(const TLaw& law)
{
    std::string text(LawNames[static_cast<std::size_t>(law.Kind)]);
    switch (law.Kind) {
    case TLawKind::Exponential:
    case TLawKind::Deterministic:
        break;
    case TLawKind::Empirical:
        // The fingerprint is padded because ReadLaw insists on 16 digits. The values themselves
        // are not written, so a law read back from a part has this description of them but not the
        // values.
        text += ' ' + std::to_string(law.ValueCount) + ' ' + Hex(law.Fingerprint, true) + ' ' +
                Decimal(law.ValuesMean) + ' ' + Decimal(law.ValuesSquaredCv) + ' ' + HexBytes(law.Source);
        break;
    default:
        text += ' ' + Decimal(law.Parameter);
    }
    return text;
}

// Splits at every single blank, so two blanks in a row give an empty word between them and an
// empty text gives one empty word. The result thus has at least one element, which lets ReadLaw
// look at words[0] without a check.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    // With `<=` a blank at the very end yields a last empty word instead of vanishing; the readers
    // then see a wrong count of words or an empty one.
    for (std::size_t begin = 0; begin <= text.size();) {
        const std::size_t end = std::min(text.find(' ', begin), text.size());
        words.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return words;
}

double ReadNumber(std::string_view text, const char* what)
{
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || v < 0)
        Refuse(std::string(what) + " is not a finite number of 0 or more");
    return v;
}

// The law that LawLine wrote; the checks that matter come after, when the
// whole part must write back to the same bytes.
TLaw ReadLaw(std::string_view text, const char* what)
{
    const std::vector<std::string_view> words = Words(text);
    const auto name = std::find(LawNames.begin(), LawNames.end(), words[0]);
    if (name == LawNames.end())
        Refuse(std::string(what) + " names no law this version knows");
    TLaw law;
    // The position in LawNames is the enum's value, so a new law must be put at the same place in
    // both; otherwise parts would read back with another law.
    law.Kind = static_cast<TLawKind>(name - LawNames.begin());
    // One word for the laws without a parameter, six for an empirical law (name, count,
    // fingerprint, mean, squared CV, file name), two for the others. The check of the count that
    // follows keeps the indexes up to words[5] in range.
    const std::size_t expected =
        law.Kind == TLawKind::Exponential || law.Kind == TLawKind::Deterministic ? 1
        : law.Kind == TLawKind::Empirical                                        ? 6
                                                                                 : 2;
    if (words.size() != expected)
        Refuse(std::string(what) + " does not have the parts its law needs");
    if (law.Kind == TLawKind::Empirical) {
        law.ValueCount = ReadUnsigned(words[1], what);
        std::uint64_t fingerprint = 0;
        const auto r = std::from_chars(words[2].data(), words[2].data() + words[2].size(), fingerprint, 16);
        // Exactly 16 digits are asked for, so the number cannot overflow 64 bits, and the end
        // pointer alone shows whether all of them were hex digits.
        if (words[2].size() != 16 || r.ptr != words[2].data() + words[2].size())
            Refuse(std::string(what) + " has no fingerprint of its values");
        law.Fingerprint = fingerprint;
        law.ValuesMean = ReadNumber(words[3], what);
        law.ValuesSquaredCv = ReadNumber(words[4], what);
        law.Source = ReadHexText(words[5], what);
    } else if (expected == 2) {
        law.Parameter = ReadNumber(words[1], what);
    }
    return law;
}

// A discipline other than the first come first served of the parts written
// before there were others, on a line of its own, so that those parts read
// as they did and parts of different disciplines never merge.
void AppendDiscipline(std::string& text, const std::string& prefix, TDiscipline discipline)
{
    if (discipline != TDiscipline::Fcfs)
        text += prefix + "discipline " + std::string(DisciplineName(discipline)) + '\n';
}

TDiscipline ReadDisciplineLine(TLineReader& lines, const std::string& prefix)
{
    const std::optional<std::string_view> name = lines.Optional(prefix + "discipline");
    if (!name)
        return TDiscipline::Fcfs;
    try {
        const TDiscipline discipline = ReadDiscipline(*name);
        // A missing line already means first come first served. Accepting a line that says so
        // would give the same model two spellings.
        if (discipline == TDiscipline::Fcfs)
            Refuse("it names the default discipline, which is never written");
        return discipline;
    } catch (const EOptionValue&) {
        Refuse("its discipline is not one this version knows");
    }
}

// The clients' patience and the service level, each on lines of its own
// where set, as the discipline is.
void AppendImpatience(std::string& text, const std::string& prefix, const std::optional<TLaw>& patience,
                      double meanPatience, const std::optional<double>& serviceLevel)
{
    if (patience) {
        text += prefix + "patience " + LawLine(*patience) + '\n';
        text += prefix + "mean_patience " + Decimal(meanPatience) + '\n';
    }
    if (serviceLevel)
        text += prefix + "service_level " + Decimal(*serviceLevel) + '\n';
}

// Must look for the lines in the order in which AppendImpatience wrote them. The mean is tied to
// the law: once a patience line is there, its mean_patience line is required. Without the lines
// the arguments keep the values they came with.
void ReadImpatience(TLineReader& lines, const std::string& prefix, std::optional<TLaw>& patience,
                    double& meanPatience, std::optional<double>& serviceLevel)
{
    if (const std::optional<std::string_view> law = lines.Optional(prefix + "patience")) {
        patience = ReadLaw(*law, "patience");
        meanPatience = ReadNumber(lines.Value(prefix + "mean_patience"), "mean_patience");
    }
    if (const std::optional<std::string_view> tau = lines.Optional(prefix + "service_level"))
        serviceLevel = ReadNumber(*tau, "service_level");
}

// Serves the experiment's own model with an empty prefix and each further sweep point with one
// like "point1_". The lines up to warm_up are always there; those after it depend on what is set,
// and ReadModel finds out by looking at the next key.
void AppendModel(std::string& text, const std::string& prefix, const TModelParameters& m)
{
    text += prefix + "mean_interarrival " + Decimal(m.MeanInterarrival) + '\n';
    text += prefix + "mean_service " + Decimal(m.MeanService) + '\n';
    text += prefix + "horizon " + Decimal(m.Horizon) + '\n';
    text += prefix + "servers " + std::to_string(m.Servers) + '\n';
    text += prefix + "capacity " + (m.Capacity ? std::to_string(*m.Capacity) : "unlimited") + '\n';
    text += prefix + "interarrival " + LawLine(m.Interarrival) + '\n';
    text += prefix + "service " + LawLine(m.Service) + '\n';
    text += prefix + "warm_up " + Decimal(m.WarmUp) + '\n';
    AppendDiscipline(text, prefix, m.Discipline);
    AppendImpatience(text, prefix, m.Patience, m.MeanPatience, m.ServiceLevel);
}

TModelParameters ReadModel(TLineReader& lines, const std::string& prefix)
{
    TModelParameters m;
    m.MeanInterarrival = ReadParameter(lines.Value(prefix + "mean_interarrival"), "mean_interarrival");
    m.MeanService = ReadParameter(lines.Value(prefix + "mean_service"), "mean_service");
    m.Horizon = ReadParameter(lines.Value(prefix + "horizon"), "horizon");
    const std::uint64_t servers = ReadUnsigned(lines.Value(prefix + "servers"), "servers");
    // The bounds are checked while the number is still unsigned, so that the cast to a signed type
    // below cannot change it.
    if (servers < 1 || servers > static_cast<std::uint64_t>(MaxServers))
        Refuse("its server count is out of range");
    m.Servers = static_cast<std::int64_t>(servers);
    const std::string_view capacity = lines.Value(prefix + "capacity");
    if (capacity != "unlimited") {
        const std::uint64_t k = ReadUnsigned(capacity, "capacity");
        // A limit below the number of servers is refused: with 2 servers a capacity of 1 fails and
        // 2 passes. The upper bound keeps the cast to std::int64_t exact.
        if (k < servers || k > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            Refuse("its capacity is out of range");
        m.Capacity = static_cast<std::int64_t>(k);
    }
    m.Interarrival = ReadLaw(lines.Value(prefix + "interarrival"), "interarrival");
    m.Service = ReadLaw(lines.Value(prefix + "service"), "service");
    m.WarmUp = ReadNumber(lines.Value(prefix + "warm_up"), "warm_up");
    m.Discipline = ReadDisciplineLine(lines, prefix);
    ReadImpatience(lines, prefix, m.Patience, m.MeanPatience, m.ServiceLevel);
    return m;
}

// The sums of a single station's quantities (Table is Quantities), or of a
// network's own (NetworkQuantities), each line named by its quantity's key.
template <auto Table, std::size_t N>
void AppendMoments(std::string& text, const std::string& prefix, const std::array<TMoments, N>& moments)
{
    // Four lines per quantity, in the table's order and with the power as the last digit: the
    // prefix "network_" and the key "left" give "network_left_sum1" to "network_left_sum4". Adding
    // '0' + k as one char is right because k stays a single digit.
    for (std::size_t q = 0; q < N; ++q)
        for (int k = 1; k <= 4; ++k)
            text += prefix + std::string(Table()[q].Key) + "_sum" + static_cast<char>('0' + k) + ' ' +
                    SumText(moments[q].PowerSum(k)) + '\n';
}

// Reads the 4 * N lines of AppendMoments. Moments carry one count per quantity, but the file
// states the number of runs only once, so `runs` is put into each of them. It must already be
// known to fit std::int64_t, which ReadPart checks before the first call.
template <auto Table, std::size_t N>
std::array<TMoments, N> ReadMoments(TLineReader& lines, const std::string& prefix, std::uint64_t runs)
{
    std::array<TMoments, N> moments;
    for (std::size_t q = 0; q < N; ++q) {
        const std::string key = prefix + std::string(Table()[q].Key);
        std::array<TExactSum, 4> sums;
        for (int k = 1; k <= 4; ++k)
            sums[k - 1] = ReadSum(lines.Value(key + "_sum" + std::to_string(k)));
        // Even powers never sum below zero.
        if (sums[1].Sign() < 0 || sums[3].Sign() < 0)
            Refuse("a sum of squares or fourth powers is negative");
        // All four sums are checked before the moments are built from them, since a later merge
        // adds such sums and relies on their having room to grow.
        for (int k = 1; k <= 4; ++k)
            if (!WithinReach(sums[k - 1], k, runs))
                Refuse("a sum of " + key + " is larger than " + std::to_string(runs) + " runs can add up to");
        moments[q] = TMoments::FromParts(static_cast<std::int64_t>(runs), sums);
    }
    return moments;
}

// Each quantity's percentile bins as "key_bins" and pairs "edge:count" in hex,
// the edge as the top bits of the bin's double that are not cleared.
template <auto Table, std::size_t N>
void AppendBins(std::string& text, const std::string& prefix, const std::array<TPercentileBins, N>& bins)
{
    // A double has 52 significand bits, of which an edge uses only the top BinSignificandBits. The
    // Shift bits below them are zero, so leaving them out makes the text shorter and loses
    // nothing.
    constexpr int Shift = 52 - TPercentileBins::BinSignificandBits;
    for (std::size_t q = 0; q < N; ++q) {
        text += prefix + std::string(Table()[q].Key) + "_bins";
        // The bins come in sorted order, so equal bins give equal text. An edge of 0.0 has no bit
        // set and is written as 0: five runs that all gave 0 make the pair "0:5".
        for (const auto& [edge, count] : bins[q].Sorted())
            text += ' ' + Hex(std::bit_cast<std::uint64_t>(edge) >> Shift, false) + ':' + Hex(count, false);
        text += '\n';
    }
}

// The reverse of AppendBins, with three checks in turn: on the form of each pair, on whether
// TPercentileBins accepts the bins, and on their total count. The line must hold at least one
// pair, which it does for any part with runs.
template <auto Table, std::size_t N>
std::array<TPercentileBins, N> ReadBins(TLineReader& lines, const std::string& prefix, std::uint64_t runs)
{
    constexpr int Shift = 52 - TPercentileBins::BinSignificandBits;
    std::array<TPercentileBins, N> result;
    for (std::size_t q = 0; q < N; ++q) {
        const std::string key = prefix + std::string(Table()[q].Key) + "_bins";
        std::map<double, std::uint64_t> bins;
        for (const std::string_view pair : Words(lines.Value(key))) {
            const std::size_t colon = pair.find(':');
            std::uint64_t edge = 0, count = 0;
            const char* end = pair.data() + pair.size();
            // The position of the colon is tested first, because the pointers in the next two
            // conditions are built from it. The last condition refuses an edge whose upper bits
            // would be lost in `edge << Shift`, and which would so pass for a different edge.
            if (colon == std::string_view::npos ||
                std::from_chars(pair.data(), pair.data() + colon, edge, 16).ptr != pair.data() + colon ||
                std::from_chars(pair.data() + colon + 1, end, count, 16).ptr != end ||
                edge >> (64 - Shift) != 0)
                Refuse(key + " has a bin that is not hex 'edge:count'");
            // For an edge that appears twice the map keeps the first count only, and it sorts
            // edges given out of order. In both cases the bins no longer write back to the same
            // line, so ReadPart refuses the part.
            bins.emplace(std::bit_cast<double>(edge << Shift), count);
        }
        try {
            // FromSorted reports bins it cannot take with std::invalid_argument; this is turned
            // into a refusal that names the quantity's line.
            result[q] = TPercentileBins::FromSorted(bins);
        } catch (const std::invalid_argument&) {
            Refuse(key + " has a bin that no run could fill");
        }
        // Each run puts one value of the quantity into one bin, so the counts must add up to the
        // number of runs.
        if (result[q].Count() != runs)
            Refuse(key + " does not count " + std::to_string(runs) + " runs");
    }
    return result;
}

// Hex of a 128-bit count, without leading zeros. Only when the upper half is in use is the lower
// one padded: 2^64 becomes "1" and sixteen zeros, while 255 stays "ff".
std::string Hex128(TGridSums::TCount v)
{
    const auto high = static_cast<std::uint64_t>(v >> 64), low = static_cast<std::uint64_t>(v);
    return high != 0 ? Hex(high, false) + Hex(low, true) : Hex(low, false);
}

void AppendCounts(std::string& text, const std::string& key, const TGridSums::TCounts& counts)
{
    text += key;
    for (const TGridSums::TCount c : counts)
        text += ' ' + Hex128(c);
    text += '\n';
}

// Reads one line of AppendCounts, which must have exactly GridPoints words, one count per point of
// the grid.
TGridSums::TCounts ReadCounts(TLineReader& lines, const std::string& key)
{
    const std::vector<std::string_view> words = Words(lines.Value(key));
    if (words.size() != GridPoints)
        Refuse(key + " does not have " + std::to_string(GridPoints) + " counts");
    TGridSums::TCounts counts{};
    for (std::size_t j = 0; j < GridPoints; ++j) {
        const std::string_view w = words[j];
        // At most 32 digits fit into 128 bits. With length and characters checked here, the two
        // conversions below cannot fail, and their results are not looked at.
        if (w.empty() || w.size() > 32 || w.find_first_not_of("0123456789abcdef") != std::string_view::npos)
            Refuse(key + " has a count that is not lower-case hex");
        // The last 16 digits are the lower half and whatever stands before them the upper one: 17
        // digits are split after the first, while 16 or fewer leave the upper half at 0.
        const std::size_t split = w.size() > 16 ? w.size() - 16 : 0;
        std::uint64_t high = 0, low = 0;
        if (split > 0)
            std::from_chars(w.data(), w.data() + split, high, 16);
        std::from_chars(w.data() + split, w.data() + w.size(), low, 16);
        counts[j] = (static_cast<TGridSums::TCount>(high) << 64) | low;
    }
    return counts;
}

// A grid's four lines of counts, each key after `prefix`.
void AppendGrid(std::string& text, const std::string& prefix, const TGridSums& grid)
{
    AppendCounts(text, prefix + "grid_waiting", grid.Waiting);
    AppendCounts(text, prefix + "grid_waiting_squares", grid.WaitingSquares);
    AppendCounts(text, prefix + "grid_busy", grid.Busy);
    AppendCounts(text, prefix + "grid_busy_squares", grid.BusySquares);
}

TGridSums ReadGrid(TLineReader& lines, const std::string& prefix)
{
    // The four lines are read one statement at a time, in the order of AppendGrid; a swap of two
    // of them would ask for the wrong key and refuse every part that has a grid.
    TGridSums grid;
    grid.Waiting = ReadCounts(lines, prefix + "grid_waiting");
    grid.WaitingSquares = ReadCounts(lines, prefix + "grid_waiting_squares");
    grid.Busy = ReadCounts(lines, prefix + "grid_busy");
    grid.BusySquares = ReadCounts(lines, prefix + "grid_busy_squares");
    return grid;
}

// The most stations and sources a part file's network may name: far more
// than any model file holds, few enough that a damaged count cannot ask for
// more memory than its lines could fill.
constexpr std::uint64_t MaxPartStations = 100'000;

// One routing row on the line of `key`.
void AppendRow(std::string& text, const std::string& key, const std::vector<double>& row)
{
    text += key;
    for (const double p : row)
        text += ' ' + Decimal(p);
    text += '\n';
}

// A routing row of `stations` probabilities, each at most 1, summing to at
// most 1.
std::vector<double> ReadRow(std::string_view line, std::size_t stations)
{
    const std::vector<std::string_view> row = Words(line);
    if (row.size() != stations)
        Refuse("a routing row does not have a probability per station");
    std::vector<double> probabilities;
    double sum = 0;
    for (const std::string_view word : row) {
        const double p = ReadNumber(word, "a routing probability");
        if (p > 1)
            Refuse("a routing probability is above 1");
        probabilities.push_back(p);
        sum += p;
    }
    // Probabilities rounded to doubles can add up to slightly more than 1, so the sum gets a
    // margin of 1e-9. A single probability gets none.
    if (sum > 1 + 1e-9)
        Refuse("a routing row sums above 1");
    return probabilities;
}

// A schedule on one line: its period (0 for none), then each piece's end
// and value.
std::string ScheduleLine(const TSchedule& schedule)
{
    // Period 24 with the value 2 until 8 and 5 until 24 gives "24 8 2 24 5": one number, then
    // pairs, hence an odd count of words, on which ReadScheduleLine relies.
    std::string line = Decimal(schedule.Period);
    for (std::size_t k = 0; k < schedule.Ends.size(); ++k)
        line += ' ' + Decimal(schedule.Ends[k]) + ' ' + Decimal(schedule.Values[k]);
    return line;
}

// The schedule ScheduleLine wrote, refused unless it is one a model file
// gives: ends increasing, the period none or the last end, and each value
// positive and finite, and a whole number of servers from 1 where `servers`.
TSchedule ReadScheduleLine(std::string_view text, bool servers)
{
    const std::vector<std::string_view> words = Words(text);
    // One period and at least one pair make three words, and each further pair adds two. The odd
    // count lets the loop below read words[k + 1] without running past the end.
    if (words.size() < 3 || words.size() % 2 == 0)
        Refuse("a schedule is not a period and pieces");
    TSchedule schedule;
    schedule.Period = ReadNumber(words[0], "a schedule's period");
    for (std::size_t k = 1; k < words.size(); k += 2) {
        const double end = ReadParameter(words[k], "a schedule's end");
        const double value = ReadParameter(words[k + 1], "a schedule's value");
        if (!schedule.Ends.empty() && !(end > schedule.Ends.back()))
            Refuse("a schedule's ends do not increase");
        // ReadParameter has already refused 0 and less, so a value that is whole here is at least
        // 1.
        if (servers && (value != std::floor(value) || value > static_cast<double>(MaxServers)))
            Refuse("a schedule's servers are out of range");
        schedule.Ends.push_back(end);
        schedule.Values.push_back(value);
    }
    // A period of 0 stands for a schedule that does not repeat and is exempt. Otherwise the pieces
    // must fill the period exactly: ends 8 and 24 go with period 24, not with 20.
    if (schedule.Period != 0 && schedule.Period != schedule.Ends.back())
        Refuse("a schedule's period is not its last end");
    return schedule;
}

// A network's model, each line's key after `prefix`: its shape on one line
// (stations, sources, population, start station), its horizon and warm-up,
// each station with its routing row, then each source.
void AppendNetworkModel(std::string& text, const std::string& prefix, const TNetworkModel& n)
{
    text += prefix + "network " + std::to_string(n.Stations.size()) + ' ' + std::to_string(n.Sources.size()) + ' ' +
            std::to_string(n.Population) + ' ' + std::to_string(n.Start) + '\n';
    text += prefix + "network_horizon " + Decimal(n.Horizon) + '\n';
    text += prefix + "network_warm_up " + Decimal(n.WarmUp) + '\n';
    for (std::size_t k = 0; k < n.Stations.size(); ++k) {
        const TStation& station = n.Stations[k];
        // Keys count stations from 1, while the indexes written as values, such as the start
        // station and a source's station, count from 0. The first station's lines begin with
        // "station1_", but a source that feeds it says 0.
        const std::string at = prefix + "station" + std::to_string(k + 1) + '_';
        text += at + "name " + HexBytes(station.Name) + '\n';
        text += at + "servers " + (station.Delay() ? std::string("infinite") : std::to_string(station.Servers)) + '\n';
        text += at + "capacity " + (station.Capacity ? std::to_string(*station.Capacity) : "unlimited") + '\n';
        text += at + "service " + LawLine(station.Service) + '\n';
        text += at + "mean_service " + Decimal(station.MeanService) + '\n';
        AppendDiscipline(text, at, station.Discipline);
        AppendImpatience(text, at, station.Patience, station.MeanPatience, station.ServiceLevel);
        // Only a model with classes has a rule to give.
        if (station.PriorityRule != TPriorityRule::NonPreemptive)
            text += at + "priority_rule preemptive-resume\n";
        // An optional line like this one is written only when it has something to say. The reader
        // looks for it at just this place, between the rule and the routing, so it cannot be moved
        // on one side alone.
        if (!station.ServersSchedule.Empty())
            text += at + "servers_schedule " + ScheduleLine(station.ServersSchedule) + '\n';
        AppendRow(text, at + "routing", n.Routing[k]);
    }
    for (std::size_t s = 0; s < n.Sources.size(); ++s) {
        const TSource& source = n.Sources[s];
        const std::string at = prefix + "source" + std::to_string(s + 1) + '_';
        text += at + "station " + std::to_string(source.Station) + '\n';
        text += at + "interarrival " + LawLine(source.Interarrival) + '\n';
        text += at + "mean_interarrival " + Decimal(source.MeanInterarrival) + '\n';
        // Class 0 is not written, and the reader then leaves the source's class as a new TSource
        // has it.
        if (source.Class > 0)
            text += at + "class " + std::to_string(source.Class) + '\n';
        if (!source.Schedule.Empty())
            text += at + "schedule " + ScheduleLine(source.Schedule) + '\n';
    }
    // A model without classes ends here, without a line "classes 0"; the reader takes the missing
    // line as a count of 0.
    if (n.Classes.empty())
        return;
    text += prefix + "classes " + std::to_string(n.Classes.size()) + '\n';
    for (std::size_t c = 0; c < n.Classes.size(); ++c) {
        const TClientClass& k = n.Classes[c];
        const std::string at = prefix + "class" + std::to_string(c + 1) + '_';
        text += at + "name " + HexBytes(k.Name) + '\n';
        text += at + "priority " + std::to_string(k.Priority) + '\n';
        // Only the stations where the class has a service law of its own get lines, numbered by
        // station, so the numbers may have gaps: "service1" can be followed by "service3".
        for (std::size_t i = 0; i < k.Service.size(); ++i)
            if (k.Service[i]) {
                text += at + "service" + std::to_string(i + 1) + ' ' + LawLine(k.Service[i]->Service) + '\n';
                text += at + "mean_service" + std::to_string(i + 1) + ' ' + Decimal(k.Service[i]->MeanService) + '\n';
                // Three cases must stay distinct for a class at a station: no line where it has no
                // patience setting of its own, "none" where its own setting is to have no
                // patience, and a law where it has one. The mean follows in the last two.
                if (k.Service[i]->OwnPatience) {
                    const std::optional<TLaw>& patience = k.Service[i]->Patience;
                    text += at + "patience" + std::to_string(i + 1) + ' ' +
                            (patience ? LawLine(*patience) : std::string("none")) + '\n';
                    text += at + "mean_patience" + std::to_string(i + 1) + ' ' +
                            Decimal(k.Service[i]->MeanPatience) + '\n';
                }
            }
        for (std::size_t i = 0; i < k.Routing.size(); ++i)
            AppendRow(text, at + "routing" + std::to_string(i + 1), k.Routing[i]);
    }
}

// The key prefix of block `b` of a network's figures (see MeasuredBlocks):
// "station2_", or "station2_class1_" for a class at a station.
std::string BlockPrefix(const TNetworkModel& n, std::size_t b)
{
    // The blocks are the stations first, then for each station its classes in turn. With 3
    // stations and 2 classes, block 1 is "station2_", and block 4 has (4 - 3) / 2 = 0 and (4 - 3)
    // % 2 = 1, hence "station1_class2_". A block past the stations needs a model with classes, as
    // the division is by their number.
    const std::size_t stations = n.Stations.size();
    if (b < stations)
        return "station" + std::to_string(b + 1) + '_';
    const std::size_t k = n.Classes.size();
    return "station" + std::to_string((b - stations) / k + 1) + "_class" + std::to_string((b - stations) % k + 1) +
           '_';
}

// The network that AppendNetworkModel wrote after `prefix`, checked so that
// nothing a run or a report does with it can go out of range.
TNetworkModel ReadNetworkModel(TLineReader& lines, const std::string& prefix, std::string_view head)
{
    // `head` is the value of the network line. The caller has read that line already, to tell a
    // network from "no" or to fetch it under a point's prefix, so reading goes on with the
    // horizon.
    const std::vector<std::string_view> shape = Words(head);
    if (shape.size() != 4)
        Refuse("its network line is not stations, sources, population and start");
    const std::uint64_t stations = ReadUnsigned(shape[0], "the network's station count");
    const std::uint64_t sources = ReadUnsigned(shape[1], "the network's source count");
    const std::uint64_t population = ReadUnsigned(shape[2], "the network's population");
    const std::uint64_t start = ReadUnsigned(shape[3], "the network's start station");
    // A network has either a population or sources, so having both or neither is refused. The
    // start station must exist, and without a population it must be 0. Both counts are limited
    // before any loop runs over them.
    if (stations < 1 || stations > MaxPartStations || sources > MaxPartStations ||
        population > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        (population > 0) == (sources > 0) || start >= stations || (population == 0 && start != 0))
        Refuse("its network's shape is not one a model can have");
    TNetworkModel n;
    n.Population = static_cast<std::int64_t>(population);
    n.Start = static_cast<std::size_t>(start);
    n.Horizon = ReadParameter(lines.Value(prefix + "network_horizon"), "network_horizon");
    n.WarmUp = ReadNumber(lines.Value(prefix + "network_warm_up"), "network_warm_up");
    for (std::uint64_t k = 0; k < stations; ++k) {
        const std::string at = prefix + "station" + std::to_string(k + 1) + '_';
        TStation station;
        station.Name = ReadHexText(lines.Value(at + "name"), "a station's name");
        // The names are compared with the stations read so far, so the second of two equal names
        // is the one refused.
        if (station.Name.empty() || n.StationIndex(station.Name))
            Refuse("its stations' names are not distinct names");
        const std::string_view servers = lines.Value(at + "servers");
        if (servers == "infinite") {
            station.Servers = InfiniteServers;
        } else {
            const std::uint64_t c = ReadUnsigned(servers, "servers");
            if (c < 1 || c > static_cast<std::uint64_t>(MaxServers))
                Refuse("a station's server count is out of range");
            station.Servers = static_cast<std::int64_t>(c);
        }
        const std::string_view capacity = lines.Value(at + "capacity");
        if (capacity != "unlimited") {
            const std::uint64_t c = ReadUnsigned(capacity, "capacity");
            // A station with infinitely many servers can have no capacity. That is tested first,
            // so the comparison with Servers is made only where this is a real count.
            if (station.Delay() || c < static_cast<std::uint64_t>(station.Servers) ||
                c > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                Refuse("a station's capacity is out of range");
            station.Capacity = static_cast<std::int64_t>(c);
        }
        station.Service = ReadLaw(lines.Value(at + "service"), "service");
        station.MeanService = ReadParameter(lines.Value(at + "mean_service"), "mean_service");
        station.Discipline = ReadDisciplineLine(lines, at);
        ReadImpatience(lines, at, station.Patience, station.MeanPatience, station.ServiceLevel);
        if (const auto rule = lines.Optional(at + "priority_rule")) {
            // The line is written only for the rule that is not the default, so this is the one
            // value it may have. The rule is refused together with the Ps discipline or with
            // patience at the station; both have been read by now.
            if (*rule != "preemptive-resume" || station.Discipline == TDiscipline::Ps || station.Patience)
                Refuse("a station's priority rule is not one it can have");
            station.PriorityRule = TPriorityRule::PreemptiveResume;
        }
        if (const auto schedule = lines.Optional(at + "servers_schedule")) {
            station.ServersSchedule = ReadScheduleLine(*schedule, true);
            // The station's server count must be the largest value of its schedule. The count and
            // the schedule stand on different lines, and this check keeps them from contradicting
            // each other.
            if (station.Delay() ||
                static_cast<double>(station.Servers) != station.ServersSchedule.Largest())
                Refuse("a station's schedule does not match its servers");
        }
        // The row's length is checked against the count from the network line, as stations further
        // down have not been read yet. Each station adds one row, so Routing and Stations stay
        // parallel.
        n.Routing.push_back(ReadRow(lines.Value(at + "routing"), static_cast<std::size_t>(stations)));
        n.Stations.push_back(std::move(station));
    }
    for (std::uint64_t s = 0; s < sources; ++s) {
        const std::string at = prefix + "source" + std::to_string(s + 1) + '_';
        TSource source;
        const std::uint64_t station = ReadUnsigned(lines.Value(at + "station"), "a source's station");
        if (station >= stations)
            Refuse("a source's station is not one of the network's");
        source.Station = static_cast<std::size_t>(station);
        source.Interarrival = ReadLaw(lines.Value(at + "interarrival"), "interarrival");
        source.MeanInterarrival = ReadParameter(lines.Value(at + "mean_interarrival"), "mean_interarrival");
        // The classes come only after the sources in the file, so whether this one exists is
        // checked at the end of the function. Until then the number is capped, which keeps it
        // within std::size_t.
        if (const auto c = lines.Optional(at + "class"))
            source.Class = static_cast<std::size_t>(std::min<std::uint64_t>(ReadUnsigned(*c, "a source's class"),
                                                                            MaxPartStations));
        if (const auto schedule = lines.Optional(at + "schedule"))
            source.Schedule = ReadScheduleLine(*schedule, false);
        n.Sources.push_back(std::move(source));
    }
    const std::optional<std::string_view> classCount = lines.Optional(prefix + "classes");
    const std::uint64_t classes = classCount ? ReadUnsigned(*classCount, "classes") : 0;
    // Classes are for open networks only: a closed one must not have the line.
    if (classes > MaxClasses || (classes > 0 && n.Closed()))
        Refuse("its classes are not ones a model can have");
    for (std::uint64_t c = 0; c < classes; ++c) {
        const std::string at = prefix + "class" + std::to_string(c + 1) + '_';
        TClientClass k;
        k.Name = ReadHexText(lines.Value(at + "name"), "a class's name");
        if (k.Name.empty() || std::any_of(n.Classes.begin(), n.Classes.end(),
                                          [&k](const TClientClass& o) { return o.Name == k.Name; }))
            Refuse("its classes' names are not distinct names");
        const std::string_view priority = lines.Value(at + "priority");
        const auto r = std::from_chars(priority.data(), priority.data() + priority.size(), k.Priority);
        if (priority.empty() || r.ec != std::errc() || r.ptr != priority.data() + priority.size())
            Refuse("a class's priority is not a whole number");
        for (std::uint64_t i = 0; i < stations; ++i)
            if (const auto law = lines.Optional(at + "service" + std::to_string(i + 1))) {
                // The vector gets its size at the first law found and keeps it afterwards. A class
                // with no law of its own at any station therefore keeps an empty vector rather
                // than one full of empty entries.
                k.Service.resize(static_cast<std::size_t>(stations));
                TClassService own;
                own.Service = ReadLaw(*law, "service");
                own.MeanService =
                    ReadParameter(lines.Value(at + "mean_service" + std::to_string(i + 1)), "mean_service");
                if (const auto patience = lines.Optional(at + "patience" + std::to_string(i + 1))) {
                    own.OwnPatience = true;
                    if (*patience != "none")
                        own.Patience = ReadLaw(*patience, "patience");
                    own.MeanPatience =
                        ReadNumber(lines.Value(at + "mean_patience" + std::to_string(i + 1)), "mean_patience");
                    const TStation& station = n.Stations[static_cast<std::size_t>(i)];
                    // The mean must fit the setting: above 0 with a law, and exactly 0 with
                    // "none".
                    if (own.Patience ? !(own.MeanPatience > 0) : own.MeanPatience != 0)
                        Refuse("a class's patience has no mean of its own");
                    if (own.Patience && (station.Discipline == TDiscipline::Ps ||
                                         station.PriorityRule == TPriorityRule::PreemptiveResume))
                        Refuse("a class's patience is at a station where nobody waits as a newcomer");
                }
                k.Service[static_cast<std::size_t>(i)] = std::move(own);
            }
        // A class has either no routing of its own or a row for each station. The first row
        // decides: if it is there, the others are required and are read with Value, not Optional.
        if (const auto first = lines.Optional(at + "routing1")) {
            k.Routing.push_back(ReadRow(*first, static_cast<std::size_t>(stations)));
            for (std::uint64_t i = 1; i < stations; ++i)
                k.Routing.push_back(
                    ReadRow(lines.Value(at + "routing" + std::to_string(i + 1)), static_cast<std::size_t>(stations)));
        }
        n.Classes.push_back(std::move(k));
    }
    // Only now are the classes known, so the sources are gone through once more. Each must name a
    // class below ClassCount().
    for (const TSource& source : n.Sources)
        if (source.Class >= n.ClassCount())
            Refuse("a source's class is not one of the network's");
    return n;
}

// A network: its model, then the sums of the stations after the first (with
// their grids, where the part has the grid) and of the network's own
// quantities; then for a sweep each further point's
// network and sums, with the power sums of their differences from the first
// point. "network no" for a single station.
void AppendNetwork(std::string& text, const TPartialResult& part)
{
    const std::optional<TNetworkModel>& n = part.Plan.Network;
    if (!n) {
        text += "network no\n";
        return;
    }
    AppendNetworkModel(text, "", *n);
    // Block 0, the first station, is left out because its sums are the part's own Moments and
    // Bins, which PartText has already written. This is why block k is found at index k - 1 in
    // Stations and StationGrids.
    for (std::size_t k = 1; k < n->MeasuredBlocks(); ++k) {
        const std::string prefix = BlockPrefix(*n, k);
        AppendMoments<Quantities>(text, prefix, part.Stations[k - 1].Moments);
        AppendBins<Quantities>(text, prefix, part.Stations[k - 1].Bins);
        // Grids belong to whole stations; the blocks of a class at a station, from Stations.size()
        // on, have sums and bins but no grid.
        if (part.Plan.Grid && k < n->Stations.size())
            AppendGrid(text, prefix, part.StationGrids[k - 1]);
    }
    AppendMoments<NetworkQuantities>(text, "network_", part.Network.Moments);
    AppendBins<NetworkQuantities>(text, "network_", part.Network.Bins);
    const std::vector<TNetworkModel>& points = part.Plan.NetworkSweepPoints;
    for (std::size_t p = 0; p < points.size(); ++p) {
        const std::string point = "point" + std::to_string(p + 1) + '_';
        AppendNetworkModel(text, point, points[p]);
        // Others runs parallel to the sweep's points: entry p holds the sums of point p + 1, the
        // experiment's first point being the plan itself.
        const TPointSums& sums = part.Others[p];
        for (std::size_t k = 1; k < points[p].MeasuredBlocks(); ++k) {
            const std::string prefix = point + BlockPrefix(points[p], k);
            AppendMoments<Quantities>(text, prefix, sums.Stations[k - 1].Sums.Moments);
            AppendMoments<Quantities>(text, prefix + "difference_", sums.Stations[k - 1].Differences);
            AppendBins<Quantities>(text, prefix, sums.Stations[k - 1].Sums.Bins);
        }
        AppendMoments<NetworkQuantities>(text, point + "network_", sums.Network.Moments);
        AppendMoments<NetworkQuantities>(text, point + "network_difference_", sums.NetworkDifferences);
        AppendBins<NetworkQuantities>(text, point + "network_", sums.Network.Bins);
    }
}

// The network that AppendNetwork wrote, with its sweep's points: as many as
// the sweep line gave, each of the first's shape.
void ReadNetwork(TLineReader& lines, TPartialResult& part)
{
    // Must be called after the sweep's lines and the grid line have been read: the number of
    // points comes from the length of part.Others, and Plan.Grid decides whether grid lines are
    // expected.
    const std::string_view head = lines.Value("network");
    if (head == "no")
        return;
    TNetworkModel n = ReadNetworkModel(lines, "", head);
    const std::uint64_t runs = part.Plan.Runs;
    const std::size_t stations = n.Stations.size();
    const std::size_t blocks = n.MeasuredBlocks();
    for (std::size_t k = 1; k < blocks; ++k) {
        const std::string prefix = BlockPrefix(n, k);
        TBlockSums<QuantityCount> sums;
        sums.Moments = ReadMoments<Quantities, QuantityCount>(lines, prefix, runs);
        sums.Bins = ReadBins<Quantities, QuantityCount>(lines, prefix, runs);
        part.Stations.push_back(std::move(sums));
        if (part.Plan.Grid && k < stations)
            part.StationGrids.push_back(ReadGrid(lines, prefix));
    }
    part.Network.Moments = ReadMoments<NetworkQuantities, NetworkQuantityCount>(lines, "network_", runs);
    part.Network.Bins = ReadBins<NetworkQuantities, NetworkQuantityCount>(lines, "network_", runs);
    for (std::size_t p = 0; p < part.Others.size(); ++p) {
        const std::string point = "point" + std::to_string(p + 1) + '_';
        TNetworkModel model = ReadNetworkModel(lines, point, lines.Value(point + "network"));
        // Every point must have as many stations, sources and blocks as the first. The differences
        // pair each block of a point with the same block of the first point, and the loop below
        // uses `blocks` for all of them.
        if (model.Stations.size() != stations || model.Sources.size() != n.Sources.size() ||
            model.MeasuredBlocks() != blocks)
            Refuse("a point of its sweep has another network's shape");
        TPointSums& sums = part.Others[p];
        for (std::size_t k = 1; k < blocks; ++k) {
            const std::string prefix = point + BlockPrefix(model, k);
            TPointSums::TStation station;
            station.Sums.Moments = ReadMoments<Quantities, QuantityCount>(lines, prefix, runs);
            // The differences stand between a block's moments and its bins, as AppendNetwork wrote
            // them.
            station.Differences = ReadMoments<Quantities, QuantityCount>(lines, prefix + "difference_", runs);
            station.Sums.Bins = ReadBins<Quantities, QuantityCount>(lines, prefix, runs);
            sums.Stations.push_back(std::move(station));
        }
        sums.Network.Moments = ReadMoments<NetworkQuantities, NetworkQuantityCount>(lines, point + "network_", runs);
        sums.NetworkDifferences =
            ReadMoments<NetworkQuantities, NetworkQuantityCount>(lines, point + "network_difference_", runs);
        sums.Network.Bins = ReadBins<NetworkQuantities, NetworkQuantityCount>(lines, point + "network_", runs);
        part.Plan.NetworkSweepPoints.push_back(std::move(model));
    }
    // The model is moved into the plan last, since the checks of the points above still use `n`.
    part.Plan.Network = std::move(n);
}

} // namespace

// The order of the lines is the file format, and ReadPart follows it step by step. The text
// depends on nothing but the part and the program's version, so the same part always gives the
// same bytes.
std::string PartText(const TPartialResult& part)
{
    const TExperimentPlan& p = part.Plan;
    std::string text;
    text += Magic;
    text += '\n';
    text += "version " MM1SIM_VERSION "\n";
    AppendModel(text, "", p.Parameters);
    text += "seed " + std::to_string(p.Seed) + '\n';
    text += "first_run " + std::to_string(p.FirstRun) + '\n';
    text += "runs " + std::to_string(p.Runs) + '\n';
    text += "events " + std::to_string(part.Events) + '\n';
    AppendMoments<Quantities>(text, "", part.Moments);
    AppendBins<Quantities>(text, "", part.Bins);
    // A sweep: its option (and a second one's after the count, so that a
    // sweep of one reads as it did), each point's value of each (hex, as a
    // value may hold any bytes of a file name) and each further point's model
    // and sums.
    text += "sweep " + (p.SweepOption.empty() ? std::string("-") : p.SweepOption) + ' ' +
            std::to_string(p.SweepPoints.size()) + (p.SweepOption2.empty() ? "" : ' ' + p.SweepOption2) + '\n';
    const auto appendValues = [&text](const char* key, const std::vector<std::string>& values) {
        // Hex also keeps a value that contains blanks in one word, so that the count of words on
        // the line is the count of values, and an empty value still shows as "-".
        text += key;
        for (const std::string& value : values)
            text += ' ' + HexBytes(value);
        text += '\n';
    };
    if (!p.SweepOption.empty())
        appendValues("sweep_values", p.SweepValues);
    if (!p.SweepOption2.empty())
        appendValues("sweep_values_2", p.SweepValues2);
    for (std::size_t k = 0; k < p.SweepPoints.size(); ++k) {
        const std::string prefix = "point" + std::to_string(k + 1) + '_';
        AppendModel(text, prefix, p.SweepPoints[k]);
        // Others is indexed by the sweep's points and must have an entry for each. Its moments,
        // differences and bins follow the point's model in the order in which ReadPart asks for
        // them.
        text += prefix + "events " + std::to_string(part.Others[k].Events) + '\n';
        AppendMoments<Quantities>(text, prefix, part.Others[k].Moments);
        AppendMoments<Quantities>(text, prefix + "difference_", part.Others[k].Differences);
        AppendBins<Quantities>(text, prefix, part.Others[k].Bins);
    }
    text += std::string("grid ") + (p.Grid ? "yes" : "no") + '\n';
    if (p.Grid)
        AppendGrid(text, "", part.Grid);
    AppendNetwork(text, part);
    // The right-hand side is worked out before anything is appended, so the checksum covers all
    // the text up to the end of the line before it and not its own line.
    text += "checksum " + Hex(Checksum(text), true) + '\n';
    return text;
}

// Writes a plan in the form of a part whose runs all gave 0. The sums and bins then follow from
// the plan alone, so two plans whose written settings agree give the same text.
std::string PlanText(const TExperimentPlan& plan)
{
    TPartialResult part = EmptyResult(plan);
    // The empty sums are those of runs that all gave 0; so are the bins.
    if (plan.Runs > 0) {
        // One bin at 0.0 with a count of Runs, so that the counts add up to the number of runs as
        // ReadBins demands of a part. With no runs the bins stay empty.
        const TPercentileBins zeros = TPercentileBins::FromSorted({{0.0, plan.Runs}});
        part.Bins.fill(zeros);
        for (TPointSums& point : part.Others)
            point.Bins.fill(zeros);
        for (TBlockSums<QuantityCount>& station : part.Stations)
            station.Bins.fill(zeros);
        if (plan.Network)
            part.Network.Bins.fill(zeros);
        // The stations inside each sweep point have bins of their own, apart from those of the
        // point filled above, and need the same count.
        for (TPointSums& point : part.Others) {
            for (TPointSums::TStation& station : point.Stations)
                station.Sums.Bins.fill(zeros);
            if (plan.Network)
                point.Network.Bins.fill(zeros);
        }
    }
    return PartText(part);
}

TPartialResult ReadPart(std::string_view text)
{
    // The length is tested before anything else, so text of any size is turned away without being
    // parsed.
    if (text.size() > MaxPartFileSize)
        Refuse("it is longer than any part file");
    if (!text.starts_with(Magic) || text.substr(Magic.size(), 1) != "\n")
        Refuse("it is not an mm1sim part file");
    TLineReader lines(text.substr(Magic.size() + 1));
    const std::string_view version = lines.Value("version");
    // The version must match exactly, and it is checked before the other lines, so that a part
    // from another version is refused with this message and not with one about some line it lacks.
    if (version != MM1SIM_VERSION)
        Refuse("it was written by mm1sim " + std::string(version.substr(0, 20)) + ", and this is " MM1SIM_VERSION);

    TPartialResult part;
    TExperimentPlan& p = part.Plan;
    p.Parameters = ReadModel(lines, "");
    p.Seed = ReadUnsigned(lines.Value("seed"), "seed");
    p.FirstRun = ReadUnsigned(lines.Value("first_run"), "first_run");
    p.Runs = ReadUnsigned(lines.Value("runs"), "runs");
    // The range must not pass the end of 64 bits: FirstRun + Runs may be at most 2^64 - 1. With
    // FirstRun = 2^64 - 2, one run is accepted and two are not. The test subtracts, because the
    // sum itself could wrap around. The upper limit on Runs is what makes the casts to
    // std::int64_t elsewhere exact.
    if (p.Runs < 1 || p.Runs > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        p.FirstRun > std::numeric_limits<std::uint64_t>::max() - p.Runs)
        Refuse("its run range is not one an experiment can have");
    part.Events = ReadUnsigned(lines.Value("events"), "events");
    part.Moments = ReadMoments<Quantities, QuantityCount>(lines, "", p.Runs);
    part.Bins = ReadBins<Quantities, QuantityCount>(lines, "", p.Runs);
    const std::vector<std::string_view> sweep = Words(lines.Value("sweep"));
    if (sweep.size() != 2 && sweep.size() != 3)
        Refuse("its sweep line is not an option, a count and perhaps a second option");
    const std::uint64_t further = ReadUnsigned(sweep[1], "the sweep's count");
    // The sweep line counts the points after the first, but the values include the first point's,
    // hence one more: a count of 2 goes with 3 values.
    const auto readValues = [&lines, further](const char* key) {
        std::vector<std::string> values;
        for (const std::string_view value : Words(lines.Value(key)))
            values.push_back(ReadHexText(value, "a sweep value"));
        if (values.size() != further + 1)
            Refuse("its sweep values do not match its points");
        return values;
    };
    if (sweep[0] != "-") {
        // Limits the count before it drives the loop over the points, so that a damaged number is
        // refused at once.
        if (further > 100'000)
            Refuse("its sweep has more points than any sweep");
        p.SweepOption = std::string(sweep[0]);
        p.SweepValues = readValues("sweep_values");
        if (sweep.size() == 3) {
            // The second option must differ from the first, and "-", which marks the absence of a
            // sweep, cannot stand in its place.
            if (sweep[2] == sweep[0] || sweep[2] == "-")
                Refuse("its second swept option is not another option");
            p.SweepOption2 = std::string(sweep[2]);
            p.SweepValues2 = readValues("sweep_values_2");
        }
    } else if (further != 0 || sweep.size() != 2) {
        Refuse("it has points without a sweep");
    }
    // Reads each point's lines in the order PartText wrote them. SweepPoints and Others grow
    // together and so stay parallel; ReadNetwork later adds the network's sums to these same
    // entries of Others.
    for (std::uint64_t k = 0; k < further; ++k) {
        const std::string prefix = "point" + std::to_string(k + 1) + '_';
        p.SweepPoints.push_back(ReadModel(lines, prefix));
        TPointSums sums;
        sums.Events = ReadUnsigned(lines.Value(prefix + "events"), "events");
        sums.Moments = ReadMoments<Quantities, QuantityCount>(lines, prefix, p.Runs);
        sums.Differences = ReadMoments<Quantities, QuantityCount>(lines, prefix + "difference_", p.Runs);
        sums.Bins = ReadBins<Quantities, QuantityCount>(lines, prefix, p.Runs);
        part.Others.push_back(std::move(sums));
    }
    const std::string_view grid = lines.Value("grid");
    if (grid != "yes" && grid != "no")
        Refuse("its grid line is neither yes nor no");
    p.Grid = grid == "yes";
    if (p.Grid)
        part.Grid = ReadGrid(lines, "");
    ReadNetwork(lines, part);
    // Taken before the checksum line is read, so that it marks where this line begins. The reader
    // counts from after the first line, so the length of that line and its newline are added.
    const std::size_t checked = Magic.size() + 1 + lines.Offset();
    const std::string_view checksum = lines.Value("checksum");
    // The comparison is between texts, not numbers, so a checksum in upper case or without its
    // leading zeros does not match either.
    if (checksum != Hex(Checksum(text.substr(0, checked)), true))
        Refuse("its checksum does not match: it was edited or damaged");
    // Whatever reads this way must be what this version writes, byte for byte:
    // no second spelling of a number, no trailing text.
    if (PartText(part) != text)
        Refuse("it is not in the form this version writes (edited, or text after the checksum)");
    return part;
}

} // namespace mm1sim
