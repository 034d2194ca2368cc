#pragma once

// The fast renderer's two-operator channels: one set up for a stretch, its modulators
// stepped side by side, its carriers, and sign-only channels as runs of signs.

#include "opl/OplChannel.h"
#include "opl/OplEnvelopeTrack.h"
#include "opl/OplOperator.h"
#include "opl/OplTables.h"

#include <cstdint>

namespace opl {

// A two-operator channel set up for one stretch of samples: its envelopes already run into
// tracks, its phases and feedback history in working copies. A held operator may be looked
// up in the output table moved on by its attenuation instead of through its track.
struct ChannelStretch {
    Channel* channel;
    Operator* modulator;
    Operator* carrier;
    const std::uint16_t* modWave;
    const std::uint16_t* carWave;
    const std::uint16_t* modTrack;
    const std::uint16_t* carTrack;
    const std::int16_t* modLevel; // the output table at a held operator's attenuation
    const std::int16_t* carLevel;
    bool modHeld;
    std::uint32_t modPhase;
    std::uint32_t carPhase;
    std::uint32_t modStep;
    std::uint32_t carStep;
    std::int32_t feedbackFactor;
    std::int32_t modulates;      // all ones for FM connection, 0 for additive
    std::int32_t modulatorMixed; // all ones when the modulator's own output goes to the mix
    std::int32_t previous0;      // the modulator's last two outputs
    std::int32_t previous1;

    // The modulator's next sample.
    template <bool Held = false>
    std::int32_t nextModulator(std::uint32_t i) {
        const std::int32_t feedback = feedbackOf(previous0, previous1, feedbackFactor);
        const std::uint32_t index = (phaseIndex(modPhase) + static_cast<std::uint32_t>(feedback)) & 0x3FF;
        const std::int32_t out = Held ? modLevel[modWave[index]] : operatorOutput(modWave, index, modTrack[i]);
        previous1 = previous0;
        previous0 = out;
        modPhase += modStep;
        return out;
    }

    // The carrier's next sample, with the modulator's output of the same sample.
    template <bool Held = false>
    std::int32_t nextCarrier(std::uint32_t i, std::int32_t modOut) {
        const std::uint32_t index = (phaseIndex(carPhase) + static_cast<std::uint32_t>(modOut & modulates)) & 0x3FF;
        const std::int32_t out = Held ? carLevel[carWave[index]] : operatorOutput(carWave, index, carTrack[i]);
        carPhase += carStep;
        return out + (modOut & modulatorMixed);
    }

    void store() const {
        modulator->phase = modPhase;
        carrier->phase = carPhase;
        channel->previousOutput[0] = static_cast<std::int16_t>(previous0);
        channel->previousOutput[1] = static_cast<std::int16_t>(previous1);
    }
};

// `count` samples of N channels' modulators into `modOut`, stepped side by side: each
// one's feedback makes it wait for its own last outputs, so the processor overlaps
// several. Worked on in local copies, which the stores cannot touch, so that their state
// stays in registers.
template <int N, bool Held>
void renderModulators(ChannelStretch* channels, std::int32_t (*modOut)[stretchMax], std::uint32_t count) {
    ChannelStretch local[N];
    for (int c = 0; c < N; ++c)
        local[c] = channels[c];
    for (std::uint32_t i = 0; i < count; ++i)
        for (int c = 0; c < N; ++c)
            modOut[c][i] = local[c].template nextModulator<Held>(i);
    for (int c = 0; c < N; ++c)
        channels[c] = local[c];
}

// How many channels of `remaining` to step side by side next: two to four (a channel alone
// only when it is the only one). Groups of four keep the processor busiest; three where
// four would leave one alone.
inline int modulatorGroupSize(int remaining) {
    return remaining <= 4 ? remaining : remaining == 5 || remaining == 6 || remaining == 9 ? 3 : 4;
}

// The modulators of a group of `n` channels (1 to 4), all held or read through their tracks.
inline void renderModulatorGroup(ChannelStretch* channels, int n, bool held, std::int32_t (*modOut)[stretchMax],
                                 std::uint32_t count) {
    switch (n * 2 + (held ? 1 : 0)) {
    case 2: renderModulators<1, false>(channels, modOut, count); break;
    case 3: renderModulators<1, true>(channels, modOut, count); break;
    case 4: renderModulators<2, false>(channels, modOut, count); break;
    case 5: renderModulators<2, true>(channels, modOut, count); break;
    case 6: renderModulators<3, false>(channels, modOut, count); break;
    case 7: renderModulators<3, true>(channels, modOut, count); break;
    case 8: renderModulators<4, false>(channels, modOut, count); break;
    default: renderModulators<4, true>(channels, modOut, count); break;
    }
}

// `count` samples of a channel's carrier, from its modulator's outputs, added `Gain` times
// into `out` (the bass drum is heard twice as loud as a melodic voice).
template <bool Held, int Gain>
void renderCarrier(ChannelStretch& channel, const std::int32_t* modOut, std::int32_t* out, std::uint32_t count) {
    ChannelStretch local = channel;
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] += Gain * local.template nextCarrier<Held>(i, modOut[i]);
    channel = local;
}

// The carrier of a channel, held or through its track, heard once or (the bass drum) twice.
inline void renderCarrier(ChannelStretch& channel, bool held, int gain, const std::int32_t* modOut, std::int32_t* out,
                          std::uint32_t count) {
    if (gain == 2)
        held ? renderCarrier<true, 2>(channel, modOut, out, count) : renderCarrier<false, 2>(channel, modOut, out, count);
    else
        held ? renderCarrier<true, 1>(channel, modOut, out, count) : renderCarrier<false, 1>(channel, modOut, out, count);
}

// `count` samples of a sign-only channel, added `gain` times into `steps` (count + 1
// entries) as changes: steps[i] gains how much the output at sample i differs from that at
// sample i - 1 (the caller sums them up). Exactly what the per-sample computation gives:
// each operator with the sine outputs -1 while its phase is in the negative half, 0
// otherwise, and with the other waves 0. It is worked out run by run between the samples
// where a phase crosses into the other half; sample by sample only where the modulator's
// feedback can decide which half it is in.
void renderSignOnlyChannel(ChannelStretch& channel, std::int32_t* steps, std::uint32_t count, int gain = 1);

} // namespace opl
