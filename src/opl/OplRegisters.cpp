// Register writes of the OPL chip: one function per register group, and the values each
// write implies for the operators. A write only changes registers and key bits; the
// envelopes and phases act on them from the next native sample on.

#include "opl/OplChipState.h"

#include <algorithm>

namespace opl {

void ChipState::write(std::uint16_t reg, std::uint8_t value) {
    // The second register bank only exists on the OPL3; in OPL2 mode it has no effect.
    if (reg & 0x100)
        return;
    const unsigned address = reg & 0xFF;

    if (address >= 0x20 && address < 0xA0) {
        const int op = operatorForSlot[address & 0x1F];
        if (op < 0)
            return;
        Operator& o = operators[op];
        switch (address & 0xE0) {
        case 0x20: writeOperatorFlags(o, value); break;
        case 0x40: writeLevels(o, value); break;
        case 0x60: writeAttackDecay(o, value); break;
        case 0x80: writeSustainRelease(o, value); break;
        }
        return;
    }
    if (address >= 0xE0) {
        const int op = operatorForSlot[address & 0x1F];
        if (op >= 0)
            writeWaveform(operators[op], value);
        return;
    }
    if (address == 0xBD) {
        writeRhythm(value);
        return;
    }
    const unsigned ch = address & 0x0F;
    switch (address & 0xF0) {
    case 0xA0:
        if (ch < channelCount)
            writeFrequencyLow(channels[ch], value);
        return;
    case 0xB0:
        if (ch < channelCount)
            writeKeyBlockFrequency(channels[ch], value);
        return;
    case 0xC0:
        if (ch < channelCount)
            writeFeedbackConnection(channels[ch], value);
        return;
    }
    if (address == 0x01)
        writeTest(value);
    else if (address == 0x08)
        writeKeyboardSplit(value);
    // Timers (0x02-0x04) only raise status flags, which nobody reads back here.
}

void ChipState::writeTest(std::uint8_t value) {
    regs.test = value;
    for (Operator& op : operators)
        updateOperator(op);
}

void ChipState::writeKeyboardSplit(std::uint8_t value) {
    regs.keyboardSplit = value;
}

void ChipState::writeOperatorFlags(Operator& op, std::uint8_t value) {
    op.regs.flags = value;
    updateOperator(op);
}

void ChipState::writeLevels(Operator& op, std::uint8_t value) {
    op.regs.levels = value;
    updateOperator(op);
}

void ChipState::writeAttackDecay(Operator& op, std::uint8_t value) {
    op.regs.attackDecay = value;
    op.envelopeChangesAt = 0;
}

void ChipState::writeSustainRelease(Operator& op, std::uint8_t value) {
    op.regs.sustainRelease = value;
    updateOperator(op);
}

void ChipState::writeWaveform(Operator& op, std::uint8_t value) {
    op.regs.waveSelect = value;
    updateOperator(op);
}

void ChipState::writeFrequencyLow(Channel& ch, std::uint8_t value) {
    ch.regs.frequencyLow = value;
    ch.latchKeyCode(regs.noteSelect());
    updateFrequency(ch);
}

void ChipState::writeKeyBlockFrequency(Channel& ch, std::uint8_t value) {
    ch.regs.keyBlockFrequency = value;
    ch.latchKeyCode(regs.noteSelect());
    updateFrequency(ch);
    setKey(operators[ch.modulator], keyFromChannel, ch.regs.keyOn());
    setKey(operators[ch.carrier], keyFromChannel, ch.regs.keyOn());
}

void ChipState::writeFeedbackConnection(Channel& ch, std::uint8_t value) {
    ch.regs.feedbackConnection = value;
}

void ChipState::writeRhythm(std::uint8_t value) {
    regs.rhythm = value;
    const unsigned drums = regs.drumKeys();
    // The bass drum keys both operators of channel 6; the other drums one operator each
    // of channels 7 and 8.
    setKey(operators[drum::bassDrumModulator], keyFromRhythm, drums & drum::bassDrumKey);
    setKey(operators[drum::bassDrumCarrier], keyFromRhythm, drums & drum::bassDrumKey);
    setKey(operators[drum::snare], keyFromRhythm, drums & drum::snareKey);
    setKey(operators[drum::tomTom], keyFromRhythm, drums & drum::tomTomKey);
    setKey(operators[drum::cymbal], keyFromRhythm, drums & drum::cymbalKey);
    setKey(operators[drum::hiHat], keyFromRhythm, drums & drum::hiHatKey);
}

void ChipState::updateFrequency(Channel& ch) {
    updateOperator(operators[ch.modulator]);
    updateOperator(operators[ch.carrier]);
}

void ChipState::updateOperator(Operator& op) {
    const Channel& ch = channelOf(op);
    const unsigned fnum = ch.regs.fnum();
    const unsigned block = ch.regs.block();
    op.phaseStep = phaseStepOf(fnum, block, op.regs.multiplier());
    // Key scale level: 6 dB per octave of the full slope, from a base that rises with the
    // F-number's top bits; register value 1 takes half of it, 2 a quarter.
    const int slope = keyScaleLevelTable[fnum >> 6] * 4 - static_cast<int>(8 - block) * 32;
    const unsigned keyScale = static_cast<unsigned>(std::max(slope, 0)) >> keyScaleLevelShift[op.regs.keyScaleLevel()];
    op.level = static_cast<std::uint16_t>(op.regs.totalLevel() * 4 + keyScale);
    const std::uint8_t code = ch.keyCode;
    op.rateOffset = op.regs.keyScaleRate() ? code : static_cast<std::uint8_t>(code >> 2);
    // 3 dB steps; the top value means 93 dB, just short of silence.
    op.sustainTarget = static_cast<std::uint8_t>(op.regs.sustainLevel() == 15 ? 31 : op.regs.sustainLevel());
    op.wave = static_cast<std::uint8_t>(regs.waveSelectEnable() ? op.regs.waveform() : 0);
    op.envelopeChangesAt = 0;
}

void ChipState::setKey(Operator& op, std::uint8_t source, bool on) {
    op.keyBits = static_cast<std::uint8_t>(on ? (op.keyBits | source) : (op.keyBits & ~source));
    op.envelopeChangesAt = 0;
}

} // namespace opl
