#pragma once

#include "sim/run_stream.hpp"

namespace mm1sim {

// An engine whose next output is 0, which a real stream gives once in 2^64
// words: the state after its next step has equal halves, so the XSL-RR
// output is 0 whatever the rotation. PCG64 starts from bump(seed + inc) and
// steps before it outputs, s -> s * mult + inc, so the seed is found by
// undoing two steps with the multiplier's inverse modulo 2^128.
inline TRunEngine EngineThatDrawsZeroNext()
{
    using Word = pcg_extras::pcg128_t;
    const Word multiplier = pcg_detail::default_multiplier<Word>::multiplier();
    // Newton's iteration doubles the correct low bits of an odd number's
    // inverse each time: 3, 6, ..., past 128 in six steps.
    Word inverse = multiplier;
    for (int i = 0; i < 7; ++i)
        inverse *= 2 - multiplier * inverse;
    const Word stream = 12345;
    const Word increment = (stream << 1) | 1;
    const Word halves = (Word{0x0123456789abcdefu} << 64) | 0x0123456789abcdefu;
    const Word start = (halves - increment) * inverse;       // state before the last step
    const Word seed = (start - increment) * inverse - increment; // bump(seed + inc) = start
    return TRunEngine(seed, stream);
}

} // namespace mm1sim
