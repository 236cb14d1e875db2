#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mm1sim {

// Read `text` as an integer: leading blanks, one optional sign, then either
// decimal digits or hexadecimal digits after "$", "x" or "0x" (x in either
// case), within the signed 32-bit range and with nothing after the number.
// Returns nothing for any other text. O(text length).
std::optional<std::int32_t> ParseInteger(std::string_view text);

} // namespace mm1sim
