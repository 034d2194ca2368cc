// Rhythm mode's drums on channels 7 and 8: the hi-hat, tom-tom, snare and cymbal, one
// operator each.

#include "opl/OplChip.h"

#include <algorithm>

namespace opl {

namespace {

// The phase bit the hi-hat and the cymbal share, from bits of the hi-hat's and the cymbal's
// phase counters.
inline std::uint32_t metallicBit(std::uint32_t hiHat, std::uint32_t cymbal) {
    return (((hiHat >> 2) ^ (hiHat >> 7)) | ((hiHat >> 3) ^ (cymbal >> 5)) | ((cymbal >> 3) ^ (cymbal >> 5))) & 1u;
}

} // namespace

// One drum's operator over a stretch, in working copies: its phase, and how it sounds. A
// drum past hearing on every sample of the stretch gives nothing but the sign: -1 in the
// negative half of a sine.
struct OplChip::Drum {
    Operator& op;
    std::uint32_t phase;
    std::uint32_t step;
    const std::uint16_t* wave;
    const std::uint16_t* track;
    bool audible;
    std::int32_t sine;

    Drum(Operator& o, std::uint32_t phaseStep, const std::uint16_t* attenuation, bool heard)
        : op(o), phase(o.phase), step(phaseStep), wave(waveformTable[o.wave].data()), track(attenuation),
          audible(heard), sine(o.wave == 0 ? -1 : 0) {}

    std::uint32_t index() const { return phaseIndex(phase) & 0x3FF; }
    // The phase index `i` samples on.
    std::uint32_t indexAt(std::uint32_t i) const { return phaseIndex(phase + i * step) & 0x3FF; }
    std::int32_t output(std::uint32_t index, std::uint32_t i) const {
        if (!audible)
            return -static_cast<std::int32_t>((index >> 9) & 1u) & sine;
        return operatorOutput(wave, index, track[i]);
    }
    void advance() { phase += step; }
    void store() const { op.phase = phase; }
};

// Rhythm mode's channels 7 and 8: four drums of one operator each, without modulation. The
// tom-tom is channel 8's first operator as it is; the hi-hat, snare and cymbal replace
// their phase by bits of the hi-hat's and cymbal's phase counters mixed with noise. Each
// drum is heard twice as loud as a melodic voice. (The bass drum, channel 6, is rendered
// with the two-operator voices.)
void OplChip::renderRhythm(std::int32_t* out, std::uint32_t count) {
    enum { hiHat = 13, tomTom = 14, snare = 16, cymbal = 17 };
    Drum hh(operators[hiHat], currentStep(operators[hiHat]), drumTrack(hiHat), heard(hiHat));
    Drum tt(operators[tomTom], currentStep(operators[tomTom]), drumTrack(tomTom), heard(tomTom));
    Drum sd(operators[snare], currentStep(operators[snare]), drumTrack(snare), heard(snare));
    Drum tc(operators[cymbal], currentStep(operators[cymbal]), drumTrack(cymbal), heard(cymbal));
    // The noise only sets index bits below the sign: drums past hearing do not need it.
    const bool noiseHeard = hh.audible || sd.audible;
    NoiseGenerator bits = noise;
    if (noiseHeard && noiseSample != sample)
        bits.skipSamples(sample - noiseSample);
    if (!hh.audible && !tt.audible && !sd.audible && !tc.audible) {
        renderQuietDrums(out, count, hh, tt, sd, tc);
        return;
    }
    std::uint32_t cymbalBefore = cymbalPhase;
    std::int32_t history7[2] = {channels[7].previousOutput[0], channels[7].previousOutput[1]};
    std::int32_t history8[2] = {channels[8].previousOutput[0], channels[8].previousOutput[1]};

    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t hhPhase = hh.index();
        const std::uint32_t tcPhase = tc.index();
        // The hi-hat comes before the cymbal in the chip's slot order: it sees the
        // cymbal's bits of the sample before.
        const std::uint32_t hhBit = metallicBit(hhPhase, cymbalBefore);
        const std::uint32_t tcBit = metallicBit(hhPhase, tcPhase);
        const std::uint32_t bit8 = (hhPhase >> 8) & 1u;
        std::uint32_t hhIndex = hhBit << 9;
        std::uint32_t sdIndex = bit8 << 9;
        if (noiseHeard) {
            hhIndex |= (hhBit ^ bits.bitForSlot(hiHat)) ? 0xD0u : 0x34u;
            sdIndex |= (bit8 ^ bits.bitForSlot(snare)) << 8;
            bits.nextSample();
        }
        const std::int32_t hhOut = hh.output(hhIndex, i);
        const std::int32_t ttOut = tt.output(tt.index(), i);
        const std::int32_t sdOut = sd.output(sdIndex, i);
        const std::int32_t tcOut = tc.output((tcBit << 9) | 0x80u, i);
        out[i] += 2 * (hhOut + ttOut + sdOut + tcOut);
        // The first operators' outputs stay their channels' feedback history.
        history7[1] = history7[0];
        history7[0] = hhOut;
        history8[1] = history8[0];
        history8[0] = ttOut;
        hh.advance();
        tt.advance();
        sd.advance();
        tc.advance();
        cymbalBefore = tcPhase;
    }
    hh.store();
    tt.store();
    sd.store();
    tc.store();
    cymbalPhase = static_cast<std::uint16_t>(cymbalBefore);
    channels[7].previousOutput[0] = static_cast<std::int16_t>(history7[0]);
    channels[7].previousOutput[1] = static_cast<std::int16_t>(history7[1]);
    channels[8].previousOutput[0] = static_cast<std::int16_t>(history8[0]);
    channels[8].previousOutput[1] = static_cast<std::int16_t>(history8[1]);
    if (noiseHeard) {
        noise = bits;
        noiseSample = sample + count;
    }
}

// All four drums past hearing throughout the stretch: each gives only its sign, -1 (heard
// twice) in the negative half of a sine, which needs no noise and no running state.
void OplChip::renderQuietDrums(std::int32_t* out, std::uint32_t count, Drum& hh, Drum& tt, Drum& sd, Drum& tc) {
    const auto negatives = [&](std::uint32_t i, std::uint32_t cymbalBefore) {
        const std::uint32_t hhPhase = hh.indexAt(i);
        const std::uint32_t hhBit = metallicBit(hhPhase, cymbalBefore);
        const std::uint32_t tcBit = metallicBit(hhPhase, tc.indexAt(i));
        return (hhBit & hh.sine) + ((tt.indexAt(i) >> 9) & tt.sine) + ((hhPhase >> 8) & 1u & sd.sine) +
               (tcBit & tc.sine);
    };
    // The hi-hat sees the cymbal's bits of the sample before: on the first sample, those left
    // from before the stretch.
    out[0] -= 2 * static_cast<std::int32_t>(negatives(0, cymbalPhase));
    for (std::uint32_t i = 1; i < count; ++i)
        out[i] -= 2 * static_cast<std::int32_t>(negatives(i, tc.indexAt(i - 1)));
    // The first operators' last outputs stay their channels' feedback history.
    for (std::uint32_t i = count >= 2 ? count - 2 : 0; i < count; ++i) {
        const std::uint32_t cymbalBefore = i == 0 ? cymbalPhase : tc.indexAt(i - 1);
        Channel& ch7 = channels[7];
        Channel& ch8 = channels[8];
        ch7.previousOutput[1] = ch7.previousOutput[0];
        ch7.previousOutput[0] = static_cast<std::int16_t>(-static_cast<std::int32_t>(
            metallicBit(hh.indexAt(i), cymbalBefore) & static_cast<std::uint32_t>(hh.sine)));
        ch8.previousOutput[1] = ch8.previousOutput[0];
        ch8.previousOutput[0] = static_cast<std::int16_t>(-static_cast<std::int32_t>(
            (tt.indexAt(i) >> 9) & static_cast<std::uint32_t>(tt.sine)));
    }
    cymbalPhase = static_cast<std::uint16_t>(tc.indexAt(count - 1));
    for (Drum* d : {&hh, &tt, &sd, &tc}) {
        d->phase += count * d->step;
        d->store();
    }
}

} // namespace opl
