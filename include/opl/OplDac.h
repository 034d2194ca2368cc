#pragma once

// What leaves the chip. The chip adds up its voices and clips the sum to 16 bits: that is
// its linear output, what the die-level reference renders hold. The OPL2 itself never puts
// it out as it is: it hands each sample to its DAC in a floating-point format, a 10-bit
// mantissa with a 3-bit exponent, so a loud sample loses its lowest bits. The output stage
// gives either, as one explicit step after the sum.

#include <algorithm>
#include <cstdint>

namespace opl {

enum class OutputStage : std::uint8_t {
    linear,    // the sum as it is
    opl2Dac,   // the sum as the OPL2 hands it to its DAC
};

// The bits of a sample's size that the mantissa keeps.
inline constexpr int dacMantissaBits = 10;

// One sample through the OPL2's DAC format. The sample is saturated to 16 bits; its size
// is the sample itself, or -v - 1 for a negative one (so that -2^n is as large as 2^n - 1).
// A size below 2^10 fits the mantissa and passes unchanged; a size from 2^(9+k) up to
// below 2^(10+k) loses its k lowest bits, cleared in two's complement, so that a negative
// sample falls to the step below it.
//
// In shifts and masks alone, so that a block of samples goes through side by side: the
// size's bits above the mantissa, smeared down to bit 0, are the bits the sample loses.
constexpr std::int16_t throughOpl2Dac(std::int32_t sample) {
    const std::int32_t v = std::clamp<std::int32_t>(sample, -32768, 32767);
    const std::int32_t size = v ^ (v >> 31);   // -v - 1 is ~v
    std::int32_t lost = size >> dacMantissaBits;   // at most 5 bits
    lost |= lost >> 1;
    lost |= lost >> 2;
    lost |= lost >> 4;
    return static_cast<std::int16_t>(v & ~lost);
}

// One sample through the stage: saturated to 16 bits, and through the DAC's format if
// that is the stage.
constexpr std::int16_t throughStage(OutputStage stage, std::int32_t sample) {
    if (stage == OutputStage::opl2Dac)
        return throughOpl2Dac(sample);
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(sample, -32768, 32767));
}

} // namespace opl
