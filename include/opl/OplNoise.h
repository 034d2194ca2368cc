#pragma once

// The chip's noise: a 23-bit maximal-length shift register (x^23 + x^9 + 1 in its
// right-shifting form), stepped once per operator slot, 36 times a native sample.

#include <array>
#include <cstdint>

namespace opl {

namespace noise {

inline constexpr int bits = 23;
inline constexpr std::uint32_t stepsPerSample = 36;

// One step: shifted right, bit 0 xor bit 14 fed in at the top.
constexpr std::uint32_t step(std::uint32_t state) {
    return (state >> 1) | ((((state >> 14) ^ state) & 1u) << 22);
}

// Stepping is linear over GF(2): a sample's 36 steps map each byte of the register to a
// fixed pattern, and the register to the exclusive or of its bytes' patterns.
constexpr std::array<std::array<std::uint32_t, 256>, 3> makeSampleTable() {
    std::array<std::array<std::uint32_t, 256>, 3> t{};
    for (int part = 0; part < 3; ++part)
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            std::uint32_t state = (byte << (8 * part)) & ((1u << bits) - 1);
            for (std::uint32_t i = 0; i < stepsPerSample; ++i)
                state = step(state);
            t[part][byte] = state;
        }
    return t;
}
inline constexpr auto sampleTable = makeSampleTable();

} // namespace noise

class NoiseGenerator {
public:
    void reset() { state = 1; }

    // The bit the slot `slot` (0-22) of the current sample reads: the register's bit 0
    // after the slots before it have stepped it.
    std::uint32_t bitForSlot(unsigned slot) const { return (state >> slot) & 1u; }

    // On to the next sample.
    void nextSample() {
        state = noise::sampleTable[0][state & 0xFF] ^ noise::sampleTable[1][(state >> 8) & 0xFF] ^
                noise::sampleTable[2][state >> 16];
    }

    // On by `samples` samples at once.
    void skipSamples(std::uint64_t samples);

private:
    std::uint32_t state = 1;
};

} // namespace opl
