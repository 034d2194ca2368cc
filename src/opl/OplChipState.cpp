// The chip's state from sample to sample: power-on and the noise.

#include "opl/OplChipState.h"

namespace opl {

void ChipState::reset() {
    regs = {};
    operators = {};
    channels = {};
    // The fresh values above wiped the links between channels and operators; they are set again in
    // both directions.
    for (int c = 0; c < channelCount; ++c) {
        Channel& ch = channels[c];
        ch.modulator = static_cast<std::uint8_t>(modulatorOf(c));
        ch.carrier = static_cast<std::uint8_t>(carrierOf(c));
        operators[ch.modulator].channel = static_cast<std::uint8_t>(c);
        operators[ch.carrier].channel = static_cast<std::uint8_t>(c);
    }
    for (Operator& op : operators)
        updateOperator(op);
    sample = 0;
    tremoloDeepLatched = false;
    tremoloPosition = 0;
    noise.reset();
    noiseSample = 0;
    cymbalPhase = 0;
}

// The noise is caught up only when asked for: left at sample 100 and read at 164, it skips 64. The
// difference is unsigned, so noiseSample must not be ahead of `sample`.
NoiseGenerator& ChipState::noiseNow() {
    if (noiseSample != sample) {
        noise.skipSamples(sample - noiseSample);
        noiseSample = sample;
    }
    return noise;
}

} // namespace opl
