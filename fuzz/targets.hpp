#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

namespace mm1sim {

// A property checked by a fuzz target did not hold; the message names the
// property and the input.
class TFuzzFinding : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Read the bytes as run-count text by ParseInteger and by the plain rules; raises TFuzzFinding unless they agree. O(size).
void FuzzIntegerText(std::span<const std::uint8_t> data);

// Check FormatGeneral of a double from the bytes against an independent 15-digit rounding; raises TFuzzFinding. O(size).
void FuzzGeneralFormat(std::span<const std::uint8_t> data);

// Play the bytes as queue operations, checking invariants and contents after each; raises TFuzzFinding. O(size).
void FuzzQueue(std::span<const std::uint8_t> data);

} // namespace mm1sim
