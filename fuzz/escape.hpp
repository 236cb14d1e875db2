#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mm1sim {

// The bytes as a C-style quoted string, printable in any message.
inline std::string Quoted(std::span<const std::uint8_t> data)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text = "\"";
    for (const std::uint8_t b : data) {
        if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\') {
            text += static_cast<char>(b);
        } else {
            text += "\\x";
            text += Hex[b >> 4];
            text += Hex[b & 15];
        }
    }
    return text + "\"";
}

} // namespace mm1sim
