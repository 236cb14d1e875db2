#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "experiment/part_file.hpp"
#include "fuzz/escape.hpp"
#include "fuzz/part_check.hpp"
#include "fuzz/targets.hpp"

namespace mm1sim {

namespace {

constexpr std::string_view ChecksumKey = "\nchecksum ";

// The text with the value of its first checksum line replaced by FNV-1a of
// everything before that line, as a hand edit that knows the rule would do;
// none when there is no checksum line. Without this the fuzzer would rarely
// get past the checksum to the fields behind it.
std::optional<std::string> Resealed(std::string_view text)
{
    const std::size_t at = text.find(ChecksumKey);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view covered = text.substr(0, at + 1);
    std::uint64_t h = 14695981039346656037u;
    for (const unsigned char c : covered)
        h = (h ^ c) * 1099511628211u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    const std::size_t lineEnd = text.find('\n', at + ChecksumKey.size());
    const std::string_view after = lineEnd == std::string_view::npos ? "\n" : text.substr(lineEnd);
    return std::string(covered) + "checksum " + hex + std::string(after);
}

void Check(const std::string& text, const char* which)
{
    const auto fail = [&](const std::string& what) {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        throw TFuzzFinding(std::string(which) + " " + Quoted(bytes) + ": " + what);
    };
    TPartialResult part;
    try {
        part = ReadPart(text);
    } catch (const EPartFile& e) {
        if (std::string_view(e.what()).empty())
            fail("refused without saying why");
        return;
    }
    const std::string why = Inconsistency(part);
    if (!why.empty())
        fail("read as a part no experiment gives: " + why);
    if (PartText(part) != text)
        fail("read as a part that writes back as other bytes");
}

} // namespace

void FuzzPartFile(std::span<const std::uint8_t> data)
{
    const std::string text(reinterpret_cast<const char*>(data.data()), data.size());
    Check(text, "the bytes");
    if (const std::optional<std::string> resealed = Resealed(text))
        Check(*resealed, "the resealed bytes");
}

} // namespace mm1sim
