#!/usr/bin/env python3
"""The documented construction of a run's two streams, written apart from the
program, to print the words that the stream tests pin.

key = SplitMix64(seed) XOR run; eight SplitMix64 outputs w0..w7 from state key;
gaps: PCG64 with state w0:w1 and stream w2:w3; services: state w4:w5, stream
w6:w7. PCG64 here is the PCG library's pcg64: 128-bit LCG, XSL-RR output of the
state after each step, seeded as pcg's (state, stream) constructor does.
"""
import sys

M64 = (1 << 64) - 1
M128 = (1 << 128) - 1
MULT = (2549297995355413924 << 64) + 4865540595714422341


def splitmix(state):
    state = (state + 0x9E3779B97F4A7C15) & M64
    z = state
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M64
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M64
    return state, z ^ (z >> 31)


class Pcg64:
    def __init__(self, state, stream):
        self.inc = ((stream << 1) | 1) & M128
        self.state = (state + self.inc) & M128
        self.state = (self.state * MULT + self.inc) & M128

    def __call__(self):
        # 128-bit PCG engines advance first and output the new state.
        self.state = (self.state * MULT + self.inc) & M128
        x = ((self.state >> 64) ^ self.state) & M64
        rot = self.state >> 122
        return ((x >> rot) | (x << ((64 - rot) & 63))) & M64


def engines(seed, run):
    state, key = splitmix(seed)
    h = key ^ run
    w = []
    for _ in range(8):
        h, out = splitmix(h)
        w.append(out)
    return (Pcg64((w[0] << 64) | w[1], (w[2] << 64) | w[3]),
            Pcg64((w[4] << 64) | w[5], (w[6] << 64) | w[7]))


if __name__ == "__main__":
    for seed, run in [(7, 0), (0, 0), (2**64 - 1, 123456789)]:
        gaps, services = engines(seed, run)
        print(seed, run, "gaps", hex(gaps()), hex(gaps()), "services", hex(services()), hex(services()))
