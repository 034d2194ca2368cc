// Skipping the noise register ahead: stepping it is linear over GF(2), so the state after
// 2^k samples is a fixed matrix applied to the state, and any distance is a product of such
// matrices.

#include "opl/OplNoise.h"

namespace opl {

namespace {

// A linear map of the 23-bit register: the image of each single bit.
using BitMatrix = std::array<std::uint32_t, noise::bits>;

constexpr std::uint32_t apply(const BitMatrix& m, std::uint32_t v) {
    std::uint32_t out = 0;
    for (int b = 0; b < noise::bits; ++b)
        if ((v >> b) & 1u)
            out ^= m[b];
    return out;
}

constexpr BitMatrix square(const BitMatrix& m) {
    BitMatrix out{};
    for (int b = 0; b < noise::bits; ++b)
        out[b] = apply(m, m[b]);
    return out;
}

constexpr BitMatrix oneSample() {
    BitMatrix m{};
    for (int b = 0; b < noise::bits; ++b) {
        std::uint32_t state = 1u << b;
        for (std::uint32_t i = 0; i < noise::stepsPerSample; ++i)
            state = noise::step(state);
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
