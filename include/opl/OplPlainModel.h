#pragma once

// The chip's pipeline, one native sample at a time, the way the chip itself computes it:
// the model to read first, and the one the fast renderer (OplFastRenderer.h) agrees with
// sample for sample.
//
// A native sample is one pass over the 18 operator slots, in their time order. In each slot:
//   envelope  the attenuation the operator sounds at on this sample: its envelope as it
//             stands plus its level and tremolo; then the envelope is clocked on;
//   phase     the wave index it reads: the top bits of its phase counter, moved by its
//             feedback (a modulator) or by its modulator's output of this same sample (a
//             carrier in FM connection); in rhythm mode the hi-hat, snare and cymbal build
//             their index from bits of the hi-hat's and the cymbal's phases and the noise;
//   output    the waveform's attenuation at that index plus the operator's, through the
//             output table: a linear value with the chip's sign. Then the phase counter
//             moves on by its step (with vibrato), or starts again from 0 when a key-on
//             restarted the note on this sample.
// The mix: every carrier's output (with its modulator's in additive connection); in rhythm
// mode the bass drum's carrier and the other four drums twice over; the sum clipped to 16
// bits. Then the chip moves on a sample: the LFOs (the tremolo's position and the latch of
// its depth; the vibrato follows the sample count), the envelope timer (the sample count
// too) and the noise register.

#include "opl/OplChipState.h"

#include <array>
#include <cstdint>

namespace opl::plain {

// The next native sample, and the chip moved on past it. No write falls due before it.
std::int32_t nextSample(ChipState& chip);
// The same sample's voices, each what it adds to the sum, before the clip.
std::array<std::int32_t, voice::count> nextVoices(ChipState& chip);

// `count` native samples into `out`.
void render(ChipState& chip, std::int32_t* out, std::uint32_t count);
// `count` native samples of each voice, into its own buffer.
void renderVoices(ChipState& chip, const VoiceOutputs& voices, std::uint32_t count);

} // namespace opl::plain
