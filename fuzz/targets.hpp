#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

// A property checked by a fuzz target did not hold; the message names the
// property and the input.
class TFuzzFinding : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Read the bytes as run-count text with ParseInteger and with a plain reading
// of the rules; raises TFuzzFinding unless both agree. O(size).
void FuzzIntegerText(std::span<const std::uint8_t> data);

// Format a double taken from the bytes with FormatGeneral and check notation,
// trailing zeros and the value read back against an independent rounding to
// 15 significant digits; raises TFuzzFinding on any difference. O(size).
void FuzzGeneralFormat(std::span<const std::uint8_t> data);

// Play the bytes as queue operations over a few queues and items, checking
// every invariant and the expected contents after every step; raises
// TFuzzFinding on any difference. O(size).
void FuzzQueue(std::span<const std::uint8_t> data);
