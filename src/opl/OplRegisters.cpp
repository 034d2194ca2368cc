// Register writes of the OPL chip: one function per register group, and the values each
// write implies for the operators.

#include "opl/OplChip.h"

namespace opl {

void OplChip::writeRegBuffered(std::uint16_t reg, std::uint8_t value) {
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
        writeNoteSelect(value);
    // Timers (0x02-0x04) only raise status flags, which nobody reads back here.
}

void OplChip::writeTest(std::uint8_t value) {
    waveSelectEnabled = (value & 0x20) != 0;
    for (Operator& op : operators)
        op.activeWaveform = waveSelectEnabled ? op.waveform : 0;
}

void OplChip::writeNoteSelect(std::uint8_t value) {
    noteSelect = (value & 0x40) != 0;
    for (Channel& ch : channels)
        updateFrequency(ch);
}

void OplChip::writeOperatorFlags(Operator& op, std::uint8_t value) {
    op.tremolo = (value & 0x80) != 0;
    op.vibrato = (value & 0x40) != 0;
    op.sustainHold = (value & 0x20) != 0;
    op.keyScaleRate = (value & 0x10) != 0;
    op.multiplier = value & 0x0F;
    updatePhaseIncrement(op);
    updateRates(op);
}

void OplChip::writeLevels(Operator& op, std::uint8_t value) {
    op.keyScaleLevel = value >> 6;
    op.totalLevel = value & 0x3F;
    updateLevel(op);
}

void OplChip::writeAttackDecay(Operator& op, std::uint8_t value) {
    op.attackRate = value >> 4;
    op.decayRate = value & 0x0F;
    updateRates(op);
}

void OplChip::writeSustainRelease(Operator& op, std::uint8_t value) {
    op.sustainLevel = value >> 4;
    op.releaseRate = value & 0x0F;
    // 3 dB steps; the top value means 93 dB, just short of silence.
    op.sustainAttenuation = static_cast<std::uint16_t>((op.sustainLevel == 15 ? 31 : op.sustainLevel) * 16);
    updateRates(op);
}

void OplChip::writeWaveform(Operator& op, std::uint8_t value) {
    op.waveform = value & 0x03;
    op.activeWaveform = waveSelectEnabled ? op.waveform : 0;
}

void OplChip::writeFrequencyLow(Channel& ch, std::uint8_t value) {
    ch.fnum = static_cast<std::uint16_t>((ch.fnum & 0x300) | value);
    updateFrequency(ch);
}

void OplChip::writeKeyBlockFrequency(Channel& ch, std::uint8_t value) {
    ch.fnum = static_cast<std::uint16_t>((ch.fnum & 0xFF) | ((value & 0x03) << 8));
    ch.block = (value >> 2) & 0x07;
    ch.keyOn = (value & 0x20) != 0;
    updateFrequency(ch);
    setKey(operators[ch.modulator], keyFromChannel, ch.keyOn);
    setKey(operators[ch.carrier], keyFromChannel, ch.keyOn);
}

void OplChip::writeFeedbackConnection(Channel& ch, std::uint8_t value) {
    ch.feedback = (value >> 1) & 0x07;
    ch.additive = (value & 0x01) != 0;
}

void OplChip::writeRhythm(std::uint8_t value) {
    tremoloDeep = (value & 0x80) != 0;
    vibratoDeep = (value & 0x40) != 0;
    rhythmMode = (value & 0x20) != 0;
    rhythmKeys = rhythmMode ? (value & 0x1F) : 0;
    // Bass drum keys both operators of channel 6; the other drums one operator each of
    // channels 7 and 8.
    setKey(operators[12], keyFromRhythm, rhythmKeys & 0x10);
    setKey(operators[15], keyFromRhythm, rhythmKeys & 0x10);
    setKey(operators[16], keyFromRhythm, rhythmKeys & 0x08); // snare drum
    setKey(operators[14], keyFromRhythm, rhythmKeys & 0x04); // tom-tom
    setKey(operators[17], keyFromRhythm, rhythmKeys & 0x02); // cymbal
    setKey(operators[13], keyFromRhythm, rhythmKeys & 0x01); // hi-hat
}

void OplChip::updateFrequency(Channel& ch) {
    for (const std::uint8_t index : {ch.modulator, ch.carrier}) {
        Operator& op = operators[index];
        updatePhaseIncrement(op);
        updateLevel(op);
        updateRates(op);
    }
}

void OplChip::updatePhaseIncrement(Operator& op) {
    const Channel& ch = channelOf(op);
    op.phaseIncrement = (static_cast<std::uint32_t>(ch.fnum) << ch.block) * multiplierTimesTwo[op.multiplier];
}

void OplChip::updateLevel(Operator& op) {
    const Channel& ch = channelOf(op);
    // Full slope: 6 dB per octave above the base, 32 envelope units per block.
    const int full = keyScaleLevelTable[ch.fnum >> 6] * 4 - (7 - ch.block) * 32;
    const int keyScale = op.keyScaleLevel == 0 || full <= 0 ? 0 : full >> keyScaleLevelShift[op.keyScaleLevel];
    op.levelAttenuation = static_cast<std::uint16_t>(op.totalLevel * 4 + keyScale);
}

void OplChip::updateRates(Operator& op) {
    const std::uint8_t code = channelOf(op).keyCode(noteSelect);
    op.rateOffset = op.keyScaleRate ? code : static_cast<std::uint8_t>(code >> 2);
    op.activeRate = op.rateForStage();
}

void OplChip::setKey(Operator& op, std::uint8_t source, bool on) {
    const std::uint8_t before = op.keyBits;
    op.keyBits = static_cast<std::uint8_t>(on ? (op.keyBits | source) : (op.keyBits & ~source));
    if (before == 0 && op.keyBits != 0)
        keyOn(op);
    else if (before != 0 && op.keyBits == 0)
        keyOff(op);
}

void OplChip::keyOn(Operator& op) {
    op.phase = 0;
    op.enterStage(EnvelopeStage::Attack);
    if (op.activeRate >= instantAttackRate) {
        op.envelope = 0;
        op.enterStage(op.sustainAttenuation == 0 ? EnvelopeStage::Sustain : EnvelopeStage::Decay);
    }
}

void OplChip::keyOff(Operator& op) {
    op.enterStage(EnvelopeStage::Release);
}

} // namespace opl
