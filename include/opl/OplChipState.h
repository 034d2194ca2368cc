#pragma once

#include "opl/OplChannel.h"
#include "opl/OplGlossary.h"
#include "opl/OplNoise.h"
#include "opl/OplOperator.h"
#include "opl/OplRegisters.h"
#include "opl/OplTables.h"

#include <array>
#include <cstdint>

namespace opl {

// Where each voice's native samples go, one buffer per voice.
using VoiceOutputs = std::array<std::int32_t*, voice::count>;

// Everything the chip holds from one native sample to the next: its registers, one record
// per operator and per channel with the values the chip derives from the registers, and
// the chip-wide running state. Writes change it between samples (one function per register
// group); the per-sample model and the fast renderer compute samples from it and move it
// on, each in its own way, to the same state.
class ChipState {
public:
    ChipState() { reset(); }

    // Power-on: every register 0, every operator at rest.
    void reset();
    // One register write, taking effect from the next native sample on. Registers of the
    // second bank (0x100-0x1FF) are accepted and ignored.
    void write(std::uint16_t reg, std::uint8_t value);

    // The tremolo's attenuation at the next sample: the triangle's height by the depth
    // latched a sample before.
    std::uint32_t tremoloAttenuation() const {
        const std::uint32_t height =
            tremoloPosition < tremoloPositions / 2 ? tremoloPosition : tremoloPositions - tremoloPosition;
        return height >> (tremoloDeepLatched ? 2 : 4);
    }
    // An operator's level at the next sample: total level, key scale level and its tremolo.
    std::uint32_t levelOf(const Operator& op, std::uint32_t tremolo) const {
        return op.level + (op.regs.tremolo() ? tremolo : 0u);
    }
    // The phase step at the next sample, moved by vibrato when the operator has it.
    std::uint32_t phaseStep(const Operator& op) const {
        const unsigned position = vibratoPosition();
        return !op.regs.vibrato() || (position & 3) == 0 ? op.phaseStep : vibratoStep(op, position);
    }
    // The noise register as of the next sample (it may have been left behind while nothing
    // read it).
    NoiseGenerator& noiseNow();
    // The noise register stepped on, sample by sample, until it stands at sample n.
    void stepNoiseTo(std::uint64_t n) {
        for (; noiseSample < n; ++noiseSample)
            noise.nextSample();
    }

    // On by `count` samples, which never cross a multiple of tremoloSamplesPerPosition: the
    // sample count (the envelope timer and the vibrato follow it), the tremolo's position
    // and its depth's latch.
    void advance(std::uint32_t count) {
        if (count == 0)
            return;
        sample += count;
        tremoloDeepLatched = regs.tremoloDeep();
        if (sample % tremoloSamplesPerPosition == 0)
            tremoloPosition = tremoloPosition + 1 == tremoloPositions ? 0 : tremoloPosition + 1;
    }

    const Channel& channelOf(const Operator& op) const { return channels[op.channel]; }

    ChipRegisters regs;
    std::array<Operator, operatorCount> operators{};
    std::array<Channel, channelCount> channels{};

    // The next native sample.
    std::uint64_t sample = 0;
    // Tremolo's depth as of the previous sample: the chip latches its value a sample ahead.
    bool tremoloDeepLatched = false;
    std::uint32_t tremoloPosition = 0; // of 210, one every 64 samples
    NoiseGenerator noise;
    std::uint64_t noiseSample = 0; // the sample `noise` stands at
    // The cymbal's phase index at the last sample in rhythm mode: the hi-hat, an earlier
    // slot, reads it on the next one.
    std::uint16_t cymbalPhase = 0;

private:
    // Register groups
    void writeTest(std::uint8_t value);                           // 0x01
    void writeKeyboardSplit(std::uint8_t value);                  // 0x08
    void writeOperatorFlags(Operator& op, std::uint8_t value);    // 0x20
    void writeLevels(Operator& op, std::uint8_t value);           // 0x40
    void writeAttackDecay(Operator& op, std::uint8_t value);      // 0x60
    void writeSustainRelease(Operator& op, std::uint8_t value);   // 0x80
    void writeWaveform(Operator& op, std::uint8_t value);         // 0xE0
    void writeFrequencyLow(Channel& ch, std::uint8_t value);      // 0xA0
    void writeKeyBlockFrequency(Channel& ch, std::uint8_t value); // 0xB0
    void writeFeedbackConnection(Channel& ch, std::uint8_t value); // 0xC0
    void writeRhythm(std::uint8_t value);                         // 0xBD

    // What the registers imply
    void updateFrequency(Channel& ch);
    void updateOperator(Operator& op);
    void setKey(Operator& op, std::uint8_t source, bool on);

    unsigned vibratoPosition() const { return static_cast<unsigned>((sample / vibratoSamplesPerPosition) & 7); }
    // The F-number moved by vibrato: by its top three bits at positions 2 and 6 of the
    // eight, half that at the odd positions, nothing at 0 and 4, downwards in the second
    // half; halved again when shallow. Inline: every stretch of a vibrato voice asks.
    std::uint32_t vibratoStep(const Operator& op, unsigned position) const {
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
};

} // namespace opl
