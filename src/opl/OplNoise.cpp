// Skipping the noise register ahead: stepping it is linear over GF(2), so the state after
// 2^k samples is a fixed matrix applied to the state, and any distance is a product of such
// matrices.

#include "opl/OplNoise.h"

namespace opl {

namespace {

constexpr int noiseBits = 23;

// A linear map of the 23-bit register: the image of each single bit.
using BitMatrix = std::array<std::uint32_t, noiseBits>;

constexpr std::uint32_t apply(const BitMatrix& m, std::uint32_t v) {
    std::uint32_t out = 0;
    for (int b = 0; b < noiseBits; ++b)
        if ((v >> b) & 1u)
            out ^= m[b];
    return out;
}

constexpr BitMatrix square(const BitMatrix& m) {
    BitMatrix out{};
    for (int b = 0; b < noiseBits; ++b)
        out[b] = apply(m, m[b]);
    return out;
}

// One sample: 36 single steps, each shifting right and feeding bit 0 xor bit 14 in at the top.
constexpr BitMatrix oneSample() {
    BitMatrix m{};
    for (int b = 0; b < noiseBits; ++b) {
        std::uint32_t state = 1u << b;
        for (std::uint32_t i = 0; i < NoiseGenerator::stepsPerSample; ++i)
            state = (state >> 1) | ((((state >> 14) ^ state) & 1u) << 22);
        m[b] = state;
    }
    return m;
}

// Entry k: the register after 2^k samples.
constexpr std::array<BitMatrix, 64> makePowers() {
    std::array<BitMatrix, 64> powers{};
    powers[0] = oneSample();
    for (int k = 1; k < 64; ++k)
        powers[k] = square(powers[k - 1]);
    return powers;
}

constexpr auto samplePowers = makePowers();

} // namespace

void NoiseGenerator::skipSamples(std::uint64_t samples) {
    for (int k = 0; samples != 0; ++k, samples >>= 1)
        if (samples & 1u)
            state = apply(samplePowers[k], state);
}

} // namespace opl
