#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "fuzz/targets.hpp"

// MM1_FUZZ_TARGET names the check this executable runs; every other exception
// escapes and ends the process, which libFuzzer reports as a crash too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        mm1sim::MM1_FUZZ_TARGET(std::span<const std::uint8_t>(data, size));
    } catch (const mm1sim::TFuzzFinding& finding) {
        std::fprintf(stderr, "fuzz finding: %s\n", finding.what());
        std::abort();
    }
    return 0;
}
