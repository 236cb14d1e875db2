/*
 * Turns the text of a law option into a TLaw and reports a refused text as an EOptionValue that
 * says what the option needs. ReadLaw splits off the name, looks it up in LawNames, and then reads
 * a number or a file. A file's bytes pass in pieces through TValueLines, which joins them into
 * lines, checks each value and hands over the vector at the end. EmpiricalLaw then summarises the
 * values, and EmpiricalMean replaces the mean it found.
 */
#include "sim/law_option.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/exact_sum.hpp"
#include "sim/law_sampler.hpp"
#include "sim/model_parameters.hpp"

namespace mm1sim {

namespace {

// "exponential, deterministic, erlang:K, ... or empirical:FILE".
std::string LawList()
{
    std::string list;
    for (const TLawName& law : LawNames) {
        // Looping by reference lets the address tell the last law, joined by " or ", from the
        // others, joined by a comma.
        if (!list.empty())
            list += &law == &LawNames.back() ? " or " : ", ";
        list.append(law.Name);
        if (!law.Parameter.empty())
            list.append(":").append(law.Parameter);
    }
    return list;
}

// Up to 40 bytes of a line, bytes outside printable ASCII as \xNN, so that a
// message stays one short line whatever the file holds.
std::string Shown(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    constexpr std::size_t most = 40;
    std::string shown;
    for (const char c : text.substr(0, most)) {
        // Through unsigned char, so that a byte of 0x80 or more does not turn negative where char
        // is signed: 0xe9 shows as \xe9.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f) {
            shown += c;
        } else {
            shown += "\\x";
            shown += Hex[b >> 4];
            shown += Hex[b & 15];
        }
    }
    return text.size() > most ? shown + "..." : shown;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the lines of an empirical file as they come, in pieces of any size.
class TValueLines {
public:
    explicit TValueLines(std::string_view name) : Name(name) {}

    // Lines that lie whole in one piece are parsed in place; only a line cut by the end of a piece
    // is copied to Pending. Fed "1\n2" and then "5\n", it reads 1, keeps "2" and then reads 25.
    void Feed(std::string_view piece)
    {
        while (!piece.empty()) {
            const std::size_t end = piece.find('\n');
            if (end == std::string_view::npos) {
                Pending.append(piece);
                return;
            }
            if (Pending.empty()) {
                Line(piece.substr(0, end));
            } else {
                Pending.append(piece.substr(0, end));
                Line(Pending);
                Pending.clear();
            }
            piece.remove_prefix(end + 1);
        }
    }

    // Takes the last line even if no newline ended it, then gives the values away, so it is to be
    // called once, after the last Feed.
    std::vector<double> Finish()
    {
        if (!Pending.empty())
            Line(Pending);
        if (Values.empty())
            throw EOptionValue("needs at least one value: " + Name + " has none");
        Values.shrink_to_fit();
        return std::move(Values);
    }

private:
    void Line(std::string_view line)
    {
        // Counted before blank lines and comments are skipped, so that a message gives the line's
        // place in the file.
        ++Number;
        // Removed before the blanks, since IsBlank does not take a '\r' and the trimming would
        // stop at it.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && IsBlank(line.back()))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            return;
        const std::string where = Name + " line " + std::to_string(Number) + ": '" + Shown(line) + "'";
        double value = 0;
        try {
            value = ReadPositiveDecimal(line);
        } catch (const EOptionValue&) {
            throw EOptionValue("needs a positive decimal on every line: " + where + " is not a positive decimal");
        }
        if (value > MaxParameter)
            throw EOptionValue("needs values up to 1e75, beyond which the statistics overflow: " + where +
                               " is above 1e75");
        // The mean options' lower bound, held by every value so that the
        // file's mean and the powers of the times it makes stay normal too.
        if (value < MinParameter)
            throw EOptionValue("needs values of at least 1e-75, below which the statistics underflow: " + where +
                               " is below 1e-75");
        Values.push_back(value);
    }

    std::string Name;
    std::string Pending;
    std::uint64_t Number = 0;
    std::vector<double> Values;
};

// Closes the file it holds when it goes.
struct TFileDescriptor {
    // Owned by one object: a copy would close the same descriptor a second time.
    int Fd;
    ~TFileDescriptor() { ::close(Fd); }
};

// Takes the error by value, read before the allocations made here could change errno.
std::string SystemReason(const std::string& path, int error)
{
    return "needs a readable file: " + path + ": " + std::strerror(error);
}

std::string TooLarge(const std::string& path)
{
    return "needs a file of at most 1 GiB: " + path + " is larger";
}

} // namespace

std::vector<double> ReadEmpiricalText(std::string_view text, std::string_view name)
{
    TValueLines lines(name);
    lines.Feed(text);
    return lines.Finish();
}

std::vector<double> ReadEmpiricalFile(std::string_view path)
{
    const std::string name(path);
    // open takes a C string, which a NUL inside the name would cut short, so that another file
    // than the one named could be opened.
    if (name.empty() || name.find('\0') != std::string::npos)
        throw EOptionValue("needs a file name after empirical:");
    const TFileDescriptor file{::open(name.c_str(), O_RDONLY | O_CLOEXEC)};
    // The message is built before the throw unwinds, so the destructor's close cannot change errno
    // first.
    if (file.Fd < 0)
        throw EOptionValue(SystemReason(name, errno));
    struct stat status {};
    // Asked of the open descriptor, so the size is that of the file being read even if its path is
    // renamed meanwhile.
    if (::fstat(file.Fd, &status) != 0)
        throw EOptionValue(SystemReason(name, errno));
    // A regular file's size is known before reading; a pipe's is counted as
    // it comes.
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > MaxEmpiricalFileBytes)
        throw EOptionValue(TooLarge(name));
    try {
        TValueLines lines(name);
        const auto buffer = std::make_unique<char[]>(1 << 16);
        std::uint64_t total = 0;
        for (;;) {
            const ssize_t got = ::read(file.Fd, buffer.get(), 1 << 16);
            // A signal can interrupt a read before any byte has come; the read is then tried
            // again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw EOptionValue(SystemReason(name, errno));
            if (got == 0)
                break;
            // Counted for regular files too, so that one that grows while it is read still meets
            // the limit. Exactly 2^30 bytes pass; a piece that goes beyond is refused before it is
            // parsed.
            total += static_cast<std::uint64_t>(got);
            if (total > MaxEmpiricalFileBytes)
                throw EOptionValue(TooLarge(name));
            lines.Feed({buffer.get(), static_cast<std::size_t>(got)});
        }
        return lines.Finish();
    } catch (const std::bad_alloc&) {
        throw EOptionValue("needs more memory than is free to hold the values of " + name);
    }
}

TLaw ReadLaw(std::string_view text)
{
    // Only the first colon splits, so a file name may hold colons: empirical:a:b reads the file
    // a:b.
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    // Kept apart from rest, which is empty both for "exponential", a valid law, and for
    // "exponential:", which is refused.
    const bool parameter = colon != std::string_view::npos;
    const std::string_view rest = parameter ? text.substr(colon + 1) : std::string_view();
    const auto known =
        std::find_if(LawNames.begin(), LawNames.end(), [name](const TLawName& law) { return law.Name == name; });
    if (known == LawNames.end())
        throw EOptionValue("needs one of " + LawList());
    TLaw law;
    law.Kind = known->Kind;
    if (known->Parameter.empty()) {
        if (parameter)
            throw EOptionValue("needs " + std::string(name) + " alone, without a parameter");
        return law;
    }
    if (law.Kind == TLawKind::Empirical) {
        // Without a colon rest is empty, which ReadEmpiricalFile refuses as a missing file name.
        law = EmpiricalLaw(ReadEmpiricalFile(rest), std::string(rest));
        // Set after EmpiricalLaw, whose compensated mean can still depend on the order of the
        // values; the squared CV stays as worked out there.
        law.ValuesMean = EmpiricalMean(law);
        return law;
    }
    // A parameter of -1 is out of range for every law that gets here, so LawRefusal returns its
    // phrase: "erlang" alone is told "needs a whole K from 1 to 1000000 after erlang:".
    const std::string need = "needs " + LawRefusal(TLaw{law.Kind, -1, nullptr, ""});
    if (!parameter)
        throw EOptionValue(need);
    try {
        law.Parameter = law.Kind == TLawKind::Erlang
                            ? static_cast<double>(ReadCount(rest, 1, MaxErlangPhases))
                            : ReadPositiveDecimal(rest);
    } catch (const EOptionValue&) {
        throw EOptionValue(need);
    }
    // A well-formed number can still lie outside the law's own range, as in gamma:2000, where the
    // CV may reach 1000 at most.
    if (!LawRefusal(law).empty())
        throw EOptionValue(need);
    return law;
}

double EmpiricalMean(const TLaw& law)
{
    if (law.Kind != TLawKind::Empirical || law.Values == nullptr || law.Values->empty())
        throw std::invalid_argument("an empirical law needs at least one value");
    TExactSum sum;
    for (const double x : *law.Values)
        sum.Add(x);
    return static_cast<double>(sum.Value() / static_cast<__float128>(law.Values->size()));
}

} // namespace mm1sim
