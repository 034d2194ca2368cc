// The fast renderer's drums on channels 7 and 8: the hi-hat, tom-tom, snare and cymbal, one
// operator each.

#include "opl/OplFastRenderer.h"

#include "opl/OplRhythm.h"

#include <algorithm>

namespace opl {

// One drum's operator over a stretch, in working copies: its phase, and how it sounds. A
// drum given as its sign (sign-only on every sample of the stretch) is -1 in the negative
// half of a sine, else 0.
struct FastRenderer::Drum {
    Operator& op;
    std::uint32_t phase;
    std::uint32_t step;
    const std::uint16_t* wave;
    const std::uint16_t* track;
    bool inFull;
    std::int32_t sine;

    Drum(Operator& o, std::uint32_t phaseStep, const std::uint16_t* attenuation)
        : op(o), phase(o.phase), step(phaseStep), wave(waveformTable[o.wave].data()), track(attenuation),
          inFull(attenuation != nullptr), sine(o.wave == 0 ? -1 : 0) {}

    std::uint32_t index() const { return phaseIndex(phase) & 0x3FF; }
    // The phase index `i` samples on.
    std::uint32_t indexAt(std::uint32_t i) const { return phaseIndex(phase + i * step) & 0x3FF; }
    std::int32_t output(std::uint32_t index, std::uint32_t i) const {
        if (!inFull)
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
// with the two-operator channels.)
void FastRenderer::renderRhythm(std::uint32_t count) {
    const auto drumOf = [&](int op) {
        Operator& o = chip->operators[op];
        const bool inFull = !shortcuts.signOnlyDrums || !signOnly(op);
        return Drum(o, chip->phaseStep(o), inFull ? trackOf(op) : nullptr);
    };
    Drum hh = drumOf(drum::hiHat);
    Drum tt = drumOf(drum::tomTom);
    Drum sd = drumOf(drum::snare);
    Drum tc = drumOf(drum::cymbal);
    if (!hh.inFull && !tt.inFull && !sd.inFull && !tc.inFull) {
        renderSignOnlyDrums(count, hh, tt, sd, tc);
        return;
    }
    // The noise only sets index bits below the sign: drums given as their signs do not need it.
    const bool noiseRead = !shortcuts.noiseWhenRead || hh.inFull || sd.inFull;
    // Each drum into its own target, whether apart or in the heard or the muted sum.
    if (targets != Targets::one)
        noiseRead ? renderDrums<true, true>(count, hh, tt, sd, tc) : renderDrums<false, true>(count, hh, tt, sd, tc);
    else
        noiseRead ? renderDrums<true, false>(count, hh, tt, sd, tc) : renderDrums<false, false>(count, hh, tt, sd, tc);
}

template <bool NoiseRead, bool Apart>
void FastRenderer::renderDrums(std::uint32_t count, Drum& hh, Drum& tt, Drum& sd, Drum& tc) {
    std::int32_t* out = target[voice::hiHat];
    NoiseGenerator bits = NoiseRead ? chip->noiseNow() : NoiseGenerator{};
    std::uint32_t cymbalBefore = chip->cymbalPhase;
    Channel& ch7 = chip->channels[drum::hiHatChannel];
    Channel& ch8 = chip->channels[drum::tomTomChannel];
    std::int32_t history7[2] = {ch7.previousOutput[0], ch7.previousOutput[1]};
    std::int32_t history8[2] = {ch8.previousOutput[0], ch8.previousOutput[1]};

    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t hhPhase = hh.index();
        const std::uint32_t tcPhase = tc.index();
        // The hi-hat comes before the cymbal in the chip's slot order: it sees the
        // cymbal's bits of the sample before.
        const std::uint32_t hhNoise = NoiseRead ? bits.bitForSlot(drum::hiHat) : 0;
        const std::uint32_t sdNoise = NoiseRead ? bits.bitForSlot(drum::snare) : 0;
        if (NoiseRead)
            bits.nextSample();
        const std::int32_t hhOut = hh.output(rhythm::hiHatIndex(rhythm::metallicBit(hhPhase, cymbalBefore), hhNoise), i);
        const std::int32_t ttOut = tt.output(tt.index(), i);
        const std::int32_t sdOut = sd.output(rhythm::snareIndex(hhPhase, sdNoise), i);
        const std::int32_t tcOut = tc.output(rhythm::cymbalIndex(rhythm::metallicBit(hhPhase, tcPhase)), i);
        if (Apart) {
            target[voice::hiHat][i] += 2 * hhOut;
            target[voice::tomTom][i] += 2 * ttOut;
            target[voice::snare][i] += 2 * sdOut;
            target[voice::cymbal][i] += 2 * tcOut;
        } else {
            out[i] += 2 * (hhOut + ttOut + sdOut + tcOut);
        }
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
    chip->cymbalPhase = static_cast<std::uint16_t>(cymbalBefore);
    ch7.previousOutput[0] = static_cast<std::int16_t>(history7[0]);
    ch7.previousOutput[1] = static_cast<std::int16_t>(history7[1]);
    ch8.previousOutput[0] = static_cast<std::int16_t>(history8[0]);
    ch8.previousOutput[1] = static_cast<std::int16_t>(history8[1]);
    if (NoiseRead) {
        chip->noise = bits;
        chip->noiseSample = chip->sample + count;
    }
}

// All four drums sign-only throughout the stretch: each gives only its sign, -1 (heard
// twice) in the negative half of a sine, which needs no noise and no running state.
void FastRenderer::renderSignOnlyDrums(std::uint32_t count, Drum& hh, Drum& tt, Drum& sd, Drum& tc) {
    // Where the drums go is decided once for the stretch: the per-sample loop stays free of
    // tests, and goes side by side.
    switch (targets) {
    case Targets::one: addSignOnlyDrums<Targets::one>(count, hh, tt, sd, tc); break;
    case Targets::heardAndMuted: addSignOnlyDrums<Targets::heardAndMuted>(count, hh, tt, sd, tc); break;
    case Targets::apart: addSignOnlyDrums<Targets::apart>(count, hh, tt, sd, tc); break;
    }
    // The first operators' last outputs stay their channels' feedback history.
    const std::uint32_t cymbalPhase = chip->cymbalPhase;
    Channel& ch7 = chip->channels[drum::hiHatChannel];
    Channel& ch8 = chip->channels[drum::tomTomChannel];
    for (std::uint32_t i = count >= 2 ? count - 2 : 0; i < count; ++i) {
        const std::uint32_t cymbalBefore = i == 0 ? cymbalPhase : tc.indexAt(i - 1);
        ch7.pushFirstOutput(-static_cast<std::int32_t>(rhythm::metallicBit(hh.indexAt(i), cymbalBefore) &
                                                        static_cast<std::uint32_t>(hh.sine)));
        ch8.pushFirstOutput(-static_cast<std::int32_t>((tt.indexAt(i) >> 9) & static_cast<std::uint32_t>(tt.sine)));
    }
    chip->cymbalPhase = static_cast<std::uint16_t>(tc.indexAt(count - 1));
    for (Drum* d : {&hh, &tt, &sd, &tc}) {
        d->phase += count * d->step;
        d->store();
    }
}

// The sign-only drums' samples added to the voices' outputs.
template <FastRenderer::Targets T>
void FastRenderer::addSignOnlyDrums(std::uint32_t count, const Drum& hh, const Drum& tt, const Drum& sd,
                                    const Drum& tc) {
    // Plain numbers of their own: nothing written below can change them, and the loop is
    // free to go side by side. A drum's sign is 1 where it outputs -1.
    const std::uint32_t hhPhase = hh.phase, hhStep = hh.step, hhSign = static_cast<std::uint32_t>(hh.sine) & 1u;
    const std::uint32_t ttPhase = tt.phase, ttStep = tt.step, ttSign = static_cast<std::uint32_t>(tt.sine) & 1u;
    const std::uint32_t sdSign = static_cast<std::uint32_t>(sd.sine) & 1u;
    const std::uint32_t tcPhase = tc.phase, tcStep = tc.step, tcSign = static_cast<std::uint32_t>(tc.sine) & 1u;
    const auto index = [](std::uint32_t phase, std::uint32_t step, std::uint32_t i) {
        return phaseIndex(phase + i * step) & 0x3FF;
    };
    std::int32_t* const hiHatOut = target[voice::hiHat];
    std::int32_t* const tomTomOut = target[voice::tomTom];
    std::int32_t* const snareOut = target[voice::snare];
    std::int32_t* const cymbalOut = target[voice::cymbal];
    // In two sums, each drum's sign goes to one of them: all bits set for the heard sum.
    const auto heardBits = [&](int v) { return heard(v) ? ~0u : 0u; };
    const std::uint32_t hhHeard = heardBits(voice::hiHat), ttHeard = heardBits(voice::tomTom);
    const std::uint32_t sdHeard = heardBits(voice::snare), tcHeard = heardBits(voice::cymbal);
    std::int32_t* const heardSum = heardOut;
    std::int32_t* const mutedSum = mutedOut;
    const std::uint32_t cymbalLeft = chip->cymbalPhase;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The hi-hat sees the cymbal's bits of the sample before: on the first sample, those
        // left from before the stretch.
        const std::uint32_t cymbalBefore = i == 0 ? cymbalLeft : index(tcPhase, tcStep, i - 1);
        const std::uint32_t hhIndex = index(hhPhase, hhStep, i);
        const std::uint32_t hhNegative = rhythm::metallicBit(hhIndex, cymbalBefore) & hhSign;
        const std::uint32_t ttNegative = (index(ttPhase, ttStep, i) >> 9) & ttSign;
        const std::uint32_t sdNegative = (hhIndex >> 8) & sdSign;
        const std::uint32_t tcNegative = rhythm::metallicBit(hhIndex, index(tcPhase, tcStep, i)) & tcSign;
        if constexpr (T == Targets::apart) {
            hiHatOut[i] -= 2 * static_cast<std::int32_t>(hhNegative);
            tomTomOut[i] -= 2 * static_cast<std::int32_t>(ttNegative);
            snareOut[i] -= 2 * static_cast<std::int32_t>(sdNegative);
            cymbalOut[i] -= 2 * static_cast<std::int32_t>(tcNegative);
        } else if constexpr (T == Targets::heardAndMuted) {
            const std::uint32_t all = hhNegative + ttNegative + sdNegative + tcNegative;
            const std::uint32_t inHeard =
                (hhNegative & hhHeard) + (ttNegative & ttHeard) + (sdNegative & sdHeard) + (tcNegative & tcHeard);
            heardSum[i] -= 2 * static_cast<std::int32_t>(inHeard);
            mutedSum[i] -= 2 * static_cast<std::int32_t>(all - inHeard);
        } else {
            hiHatOut[i] -= 2 * static_cast<std::int32_t>(hhNegative + ttNegative + sdNegative + tcNegative);
        }
    }
}

} // namespace opl
