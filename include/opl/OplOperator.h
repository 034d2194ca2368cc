#pragma once

#include "opl/OplRegisters.h"
#include "opl/OplTables.h"

#include <cstdint>

namespace opl {

enum class EnvelopeStage : std::uint8_t { Attack, Decay, Sustain, Release };

// Key-on sources of an operator: its channel's key bit and, in rhythm mode, its drum bit.
inline constexpr std::uint8_t keyFromChannel = 1;
inline constexpr std::uint8_t keyFromRhythm = 2;

// The phase step: the F-number shifted by the block and halved, times twice the
// multiplier, halved again; the halvings drop low bits at low blocks.
constexpr std::uint32_t phaseStepOf(unsigned fnum, unsigned block, unsigned multiplier) {
    return (((fnum << block) >> 1) * multiplierTimesTwo[multiplier]) >> 1;
}

// One of the chip's 18 operators: its registers, the values the chip derives from them and
// from its channel's frequency, and its running phase and envelope.
struct Operator {
    OperatorRegisters regs;
    std::uint8_t channel = 0;

    // Derived
    std::uint32_t phaseStep = 0;        // added to the phase every sample, without vibrato
    std::uint16_t level = 0;            // total level plus key scale level, envelope units
    std::uint8_t rateOffset = 0;        // key scale rate: added to 4 x rate
    std::uint8_t sustainTarget = 0;     // decay ends where the envelope's top five bits reach it
    std::uint8_t wave = 0;              // waveform in use (after the wave-select enable)

    // Running state: the phase counter (its bits 9-18 index the wave), the envelope
    // level, its stage and the key bits that hold the note.
    std::uint32_t phase = 0;
    std::uint16_t envelope = envelopeSilent;
    EnvelopeStage stage = EnvelopeStage::Release;
    std::uint8_t keyBits = 0;
    // The fast renderer's note of the first sample on which the envelope may change; a write
    // to the operator's registers or keys brings it back to 0 (may change at once).
    std::uint64_t envelopeChangesAt = 0;

    bool silent() const { return envelope == envelopeSilent; }
    bool atRest() const { return silent() && stage == EnvelopeStage::Release && keyBits == 0; }
};

// The phase counter's bits 9-18 index the wave.
inline std::uint32_t phaseIndex(std::uint32_t counter) { return counter >> 9; }

// An operator's output: the waveform's attenuation at the phase index (modulation already
// added) plus the operator's own, turned into a linear amplitude with the chip's sign.
inline std::int32_t operatorOutput(const std::uint16_t* wave, std::uint32_t index, std::uint32_t attenuation) {
    return outputTable[wave[index & 0x3FF] + attenuation];
}

} // namespace opl
