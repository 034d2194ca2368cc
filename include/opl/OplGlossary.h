#pragma once

// The emulator's words, each defined once here, with the numbers behind them. The rest of
// the emulator uses these words in these meanings only.
//
// native sample: one of the chip's own output samples, nativeRate a second (3579545 Hz /
//   72): one pass over all its operator slots. Writes, envelope steps and phase steps all
//   fall on native samples.
//
// operator, slot: one of the chip's 18 generators, each with its own phase, envelope and
//   waveform. The chip computes them one after the other in a fixed time order, its slots;
//   operator n is slot n (register offsets 0x00-0x05, 0x08-0x0D and 0x10-0x15, in order).
//   What one slot reads of another (the noise, the drums' phase bits) follows this order.
//
// channel: one of the nine pairs of operators, a modulator (the first) and a carrier (the
//   second). The modulator's output moves the carrier's phase (FM connection) or is added
//   to the carrier's output (additive connection); the modulator's last two outputs are
//   its feedback.
//
// voice: one part as the listener hears it: a melodic channel, or in rhythm mode one of
//   the five drums, which take the place of channels 6-8 (see `drum` below). A voice's
//   output is what its operators add to the chip's sum, the idle -1s of silent ones
//   included; the chip's output is the sum of the 14 voices' outputs, clipped to 16 bits.
//
// attenuation: how far below full scale an operator sounds on a sample: its envelope plus
//   its level (total level, key scale level) and tremolo, at most silence, in 1/256
//   octave (an envelope unit of 0.1875 dB is 8 of them). The output table is looked up
//   by the waveform's attenuation at the phase plus this one.
//
// silent: an operator whose envelope is at full attenuation (envelopeSilent). A silent
//   operator still outputs -1 in the negative half of its phase with the sine (the chip's
//   one's-complement sign of a zero amplitude), so a chip whose every operator is silent
//   is not all zeros.
//
// at rest: silent, released and with its key off: nothing about the operator changes
//   until its next key-on but its phase.
//
// sign-only: an operator whose attenuation is at least signOnlyAttenuation: every
//   amplitude is shifted out, and it outputs only its sign: 0, or -1 in the negative half
//   of the sine. Every silent operator is sign-only. A channel or drum is sign-only when
//   all its operators are.
//
// The fast renderer's words (see OplFastRenderer.h):
//
// stretch: native samples the fast renderer computes together: no write falls due within
//   them, the LFOs hold still through them, and no note restarts after their first.
// track: an operator's attenuation on each sample of a stretch.
// held: an operator whose attenuation is the same on every sample of a stretch.
// shortcut: a way of computing the very same samples with less work; each one has its
//   own switch (Shortcuts).

#include "kestplay/Voices.hpp"

#include <array>
#include <cstdint>

namespace opl {

inline constexpr std::uint32_t nativeRate = 49716;

inline constexpr int operatorCount = 18;
inline constexpr int channelCount = 9;

// Channels 0-2 pair operators 0/3, 1/4, 2/5; channels 3-5 and 6-8 the next groups of six.
constexpr int modulatorOf(int channel) { return (channel / 3) * 6 + channel % 3; }
constexpr int carrierOf(int channel) { return modulatorOf(channel) + 3; }

// The register offset of operator n, its slot's (added to 0x20, 0x40, 0x60, 0x80 and 0xE0
// for its registers): each group of six operators starts 8 offsets after the one before,
// leaving two gaps.
constexpr int slotOf(int op) { return (op / 6) * 8 + op % 6; }
// Each channel's modulator's register offset; its carrier's is 3 further.
inline constexpr std::array<std::uint8_t, channelCount> modulatorSlots = [] {
    std::array<std::uint8_t, channelCount> table{};
    for (int channel = 0; channel < channelCount; ++channel)
        table[static_cast<std::size_t>(channel)] = static_cast<std::uint8_t>(slotOf(modulatorOf(channel)));
    return table;
}();
// The operator of register offset 0x00-0x1F, -1 for the gaps.
inline constexpr std::array<std::int8_t, 32> operatorForSlot = [] {
    std::array<std::int8_t, 32> table{};
    table.fill(-1);
    for (int op = 0; op < operatorCount; ++op)
        table[static_cast<std::size_t>(slotOf(op))] = static_cast<std::int8_t>(op);
    return table;
}();

// Envelope units of 0.1875 dB, 9 bits.
inline constexpr std::uint16_t envelopeSilent = 511;

inline constexpr std::uint32_t signOnlyAttenuation = 12 << 8;

// Rhythm mode's drums: the bass drum is channel 6 with both its operators (its carrier
// heard twice as loud as a melodic voice's); the other four are one operator each of
// channels 7 and 8, each heard twice as loud.
namespace drum {

inline constexpr int bassDrumChannel = 6;
inline constexpr int bassDrumModulator = modulatorOf(bassDrumChannel);
inline constexpr int bassDrumCarrier = carrierOf(bassDrumChannel);
inline constexpr int hiHatChannel = 7;
inline constexpr int hiHat = modulatorOf(hiHatChannel);
inline constexpr int snare = carrierOf(hiHatChannel);
inline constexpr int tomTomChannel = 8;
inline constexpr int tomTom = modulatorOf(tomTomChannel);
inline constexpr int cymbal = carrierOf(tomTomChannel);

// Their key bits in register 0xBD.
inline constexpr unsigned bassDrumKey = 0x10;
inline constexpr unsigned snareKey = 0x08;
inline constexpr unsigned tomTomKey = 0x04;
inline constexpr unsigned cymbalKey = 0x02;
inline constexpr unsigned hiHatKey = 0x01;

} // namespace drum

// The voices, numbered as their outputs are told apart, as every listener numbers them
// (kestplay/Voices.hpp): the nine channels by their numbers (in rhythm mode 6 to 8 give
// nothing of their own), then the five drums.
namespace voice {

static_assert(kestplay::voice::melodicCount == channelCount);
using kestplay::voice::count;
inline constexpr int bassDrum = kestplay::voice::ofDrum(kestplay::voice::bassDrum);
inline constexpr int snare = kestplay::voice::ofDrum(kestplay::voice::snare);
inline constexpr int tomTom = kestplay::voice::ofDrum(kestplay::voice::tomTom);
inline constexpr int cymbal = kestplay::voice::ofDrum(kestplay::voice::cymbal);
inline constexpr int hiHat = kestplay::voice::ofDrum(kestplay::voice::hiHat);

} // namespace voice

} // namespace opl
