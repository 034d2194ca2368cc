#pragma once

#include "opl/OplChannel.h"
#include "opl/OplOperator.h"
#include "opl/OplTables.h"

#include <cstdint>

namespace opl {

// An operator's output: the waveform's log attenuation at the phase index (plus the
// modulation) with the envelope's, turned into a linear amplitude with the chip's sign.
inline std::int32_t operatorOutput(const std::uint16_t* wave, std::uint32_t index, std::uint32_t attenuation) {
    return outputTable[wave[index & 0x3FF] + attenuation];
}

// The phase counter's bits 9-18 index the wave.
inline std::uint32_t phaseIndex(std::uint32_t counter) { return counter >> 9; }

// A two-operator channel set up for one stretch of samples: its envelopes already run
// into tracks, its phases and feedback history in working copies. An operator whose
// attenuation holds through the stretch ("steady") may be looked up in the output table
// moved on by that attenuation instead of through its track.
struct Voice {
    Channel* channel;
    Operator* modulator;
    Operator* carrier;
    const std::uint16_t* modWave;
    const std::uint16_t* carWave;
    const std::uint16_t* modTrack;
    const std::uint16_t* carTrack;
    const std::int16_t* modLevel; // the output table at a steady operator's attenuation
    const std::int16_t* carLevel;
    bool modSteady;
    std::uint32_t modPhase;
    std::uint32_t carPhase;
    std::uint32_t modStep;
    std::uint32_t carStep;
    // Feedback k adds (previous0 + previous1) / 2^(9 - k) to the modulator's phase index;
    // as a product by 2^k (0 without feedback) and a constant shift.
    std::int32_t feedbackFactor;
    std::int32_t modulates;    // all ones for FM connection, 0 for additive
    std::int32_t heard;        // all ones when the modulator's own output is heard
    std::int32_t previous0;    // the modulator's last two outputs
    std::int32_t previous1;

    // The modulator's next sample.
    template <bool Steady = false>
    std::int32_t nextModulator(std::uint32_t i) {
        const std::int32_t feedback = ((previous0 + previous1) * feedbackFactor) >> 9;
        const std::uint32_t index = (phaseIndex(modPhase) + static_cast<std::uint32_t>(feedback)) & 0x3FF;
        const std::int32_t out = Steady ? modLevel[modWave[index]] : operatorOutput(modWave, index, modTrack[i]);
        previous1 = previous0;
        previous0 = out;
        modPhase += modStep;
        return out;
    }

    // The carrier's next sample, with the modulator's output of the same sample.
    template <bool Steady = false>
    std::int32_t nextCarrier(std::uint32_t i, std::int32_t modOut) {
        const std::uint32_t index = (phaseIndex(carPhase) + static_cast<std::uint32_t>(modOut & modulates)) & 0x3FF;
        const std::int32_t out = Steady ? carLevel[carWave[index]] : operatorOutput(carWave, index, carTrack[i]);
        carPhase += carStep;
        return out + (modOut & heard);
    }

    std::int32_t next(std::uint32_t i) { return nextCarrier(i, nextModulator(i)); }

    void store() const {
        modulator->phase = modPhase;
        carrier->phase = carPhase;
        channel->previousOutput[0] = static_cast<std::int16_t>(previous0);
        channel->previousOutput[1] = static_cast<std::int16_t>(previous1);
    }
};

// `count` samples of N voices' modulators into `modOut`, stepped side by side: each one's
// feedback makes it wait for its own last outputs, so the processor overlaps several.
// Worked on in local copies, which the stores cannot touch, so that their state stays in
// registers.
template <int N, bool Steady>
void renderModulators(Voice* voices, std::int32_t (*modOut)[64], std::uint32_t count) {
    Voice local[N];
    for (int v = 0; v < N; ++v)
        local[v] = voices[v];
    for (std::uint32_t i = 0; i < count; ++i)
        for (int v = 0; v < N; ++v)
            modOut[v][i] = local[v].template nextModulator<Steady>(i);
    for (int v = 0; v < N; ++v)
        voices[v] = local[v];
}

// How many voices of `remaining` to step side by side next: two to four (a voice alone
// only when it is the only one).
inline int modulatorGroupSize(int remaining) {
    return remaining <= 4 ? remaining : remaining == 5 || remaining == 6 || remaining == 9 ? 3 : 4;
}

// The modulators of a group of `n` voices (1 to 4), all steady or read through their tracks.
inline void renderModulatorGroup(Voice* voices, int n, bool steady, std::int32_t (*modOut)[64], std::uint32_t count) {
    switch (n * 2 + (steady ? 1 : 0)) {
    case 2: renderModulators<1, false>(voices, modOut, count); break;
    case 3: renderModulators<1, true>(voices, modOut, count); break;
    case 4: renderModulators<2, false>(voices, modOut, count); break;
    case 5: renderModulators<2, true>(voices, modOut, count); break;
    case 6: renderModulators<3, false>(voices, modOut, count); break;
    case 7: renderModulators<3, true>(voices, modOut, count); break;
    case 8: renderModulators<4, false>(voices, modOut, count); break;
    default: renderModulators<4, true>(voices, modOut, count); break;
    }
}

// `count` samples of a voice's carrier, from its modulator's outputs, added `Gain` times
// into `out` (the bass drum is heard twice as loud as a melodic voice).
template <bool Steady, int Gain>
void renderCarrier(Voice& voice, const std::int32_t* modOut, std::int32_t* out, std::uint32_t count) {
    Voice local = voice;
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] += Gain * local.template nextCarrier<Steady>(i, modOut[i]);
    voice = local;
}

// `count` samples of a voice whose two operators are past hearing on every one of them,
// added `gain` times into `steps` (count + 1 entries) as changes: steps[i] gains how much
// the output at sample i differs from that at sample i - 1 (the caller sums them up). Exactly
// what `next` would give: each operator with the sine wave outputs -1 while its phase is
// in the negative half, 0 otherwise, and the other waves output 0. It is worked out run
// by run between the samples where a phase crosses into the other half; sample by sample
// only where the modulator's feedback can decide which half it is in.
void renderQuietVoice(Voice& voice, std::int32_t* steps, std::uint32_t count, int gain = 1);

} // namespace opl
