#pragma once

// The chip's noise: a 23-bit maximal-length shift register (x^23 + x^9 + 1 in its
// right-shifting form), stepped once per operator slot, 36 times a native sample.

#include <array>
#include <cstdint>

namespace opl {

class NoiseGenerator {
public:
    static constexpr std::uint32_t stepsPerSample = 36;

    void reset() { state = 1; }

    // The bit the slot `slot` (0-35) of the current sample reads: the register's bit 0
    // after the slots before it have stepped it.
    std::uint32_t bitForSlot(unsigned slot) const { return (state >> slot) & 1u; }

    // On to the next sample: 36 steps, nine at a time (the nine new bits depend only on
    // bits already in the register).
    void nextSample() {
        for (int i = 0; i < 4; ++i)
            state = (state >> 9) | (((state ^ (state >> 14)) & 0x1FFu) << 14);
    }

    // On by `samples` samples at once.
    void skipSamples(std::uint64_t samples);

private:
    std::uint32_t state = 1;
};

} // namespace opl
