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

// Read the bytes, and the bytes with their checksum line made right, as part
// files: each must be refused with a message or give a consistent part that
// writes back as the same bytes; raises TFuzzFinding. O(size).
void FuzzPartFile(std::span<const std::uint8_t> data);

// Build a part from the bytes, write it and read it back: it must come back
// equal exactly when it is consistent, and be refused otherwise; raises
// TFuzzFinding. O(size).
void FuzzPartRoundTrip(std::span<const std::uint8_t> data);

// Read the bytes after a selector letter with one option-value reader and
// with a plain reference of its rules; raises TFuzzFinding unless they agree.
// O(size).
void FuzzOptionValues(std::span<const std::uint8_t> data);

// After 'l', read the bytes as a LAW value: a law taken must be one the
// sampler takes and read back from its text; after 'f', as an empirical
// file's text, against a plain reading of its lines. Raises TFuzzFinding. O(size).
void FuzzLawOption(std::span<const std::uint8_t> data);

} // namespace mm1sim
