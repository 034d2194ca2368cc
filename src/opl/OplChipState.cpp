// The chip's state from sample to sample: power-on, the vibrato, the noise.

#include "opl/OplChipState.h"

namespace opl {

void ChipState::reset() {
    regs = {};
    operators = {};
    channels = {};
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

// The F-number moved by vibrato: by its top three bits at positions 2 and 6 of the eight,
// half that at the odd positions, nothing at 0 and 4, downwards in the second half; halved
// again when shallow.
std::uint32_t ChipState::vibratoStep(const Operator& op, unsigned position) const {
    const Channel& ch = channelOf(op);
    const unsigned fnum = ch.regs.fnum();
    unsigned swing = (fnum >> 7) & 7;
    if (position & 1)
        swing >>= 1;
    if (!regs.vibratoDeep())
        swing >>= 1;
    const unsigned moved = (position & 4) ? fnum - swing : fnum + swing;
    return phaseStepOf(moved, ch.regs.block(), op.regs.multiplier());
}

NoiseGenerator& ChipState::noiseNow() {
    if (noiseSample != sample) {
        noise.skipSamples(sample - noiseSample);
        noiseSample = sample;
    }
    return noise;
}

} // namespace opl
