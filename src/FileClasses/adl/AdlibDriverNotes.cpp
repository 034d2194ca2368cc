/*
 * Turns notes, durations and instrument records into OPL register values. setupNote() works out
 * the pitch and leaves it in regAx and regBx; noteOn() then sets the key bit and derives the
 * vibrato step from that pitch, so it has to come second. Loading an instrument stores its
 * operator levels in the channel, and the volume methods combine them with three extra offsets.
 * The register for a channel is chosen by curChannel, which the caller has to set to match the
 * Channel passed in.
 */
#include "FileClasses/adl/AdlibDriver.h"

#include <algorithm>

namespace {

// Level byte with the sum of the channel's offsets added to its total level: the key
// scaling bits pass through, and a sum that reads as negative gives the loudest level.
std::uint8_t offsetLevel(std::uint8_t level, std::uint8_t offsets) {
    // The sum is read as signed 8 bits: level 20 with offset 0xF0 (-16) gives 4, level 10 gives -6
    // and so 0, and 60 + 10 is cut to 63.
    const auto total = static_cast<std::int8_t>((level & 0x3F) + offsets);
    const int clamped = std::clamp<int>(total, 0, 0x3F);
    return static_cast<std::uint8_t>((level & 0xC0) | clamped);
}

} // namespace

void AdlibDriver::setupNote(std::uint8_t rawNote, Channel& channel, bool flag) {
    channel.rawNote = rawNote;

    // The low nibble is the semitone and the high nibble the octave. Raw note 0x3A with a base
    // note of 4 gives 14, which becomes semitone 2 in octave 4.
    int note = static_cast<std::int8_t>((rawNote & 0x0F) + channel.baseNote);
    int octave = ((rawNote + channel.baseOctave) >> 4) & 0x0F;
    if (note > 11) {
        note -= 12;
        ++octave;
    } else if (note < 0) {
        note += 12;
        --octave;
    }

    // Semitones, bend rows and bend amounts beyond the tables are clamped into them.
    const int semitone = std::clamp(note, 0, static_cast<int>(_unkTable.size()) - 1);
    auto freq = static_cast<std::uint16_t>(_unkTable[semitone] + channel.baseFreq);

    const int bend = channel.pitchBend;
    const int row = rawNote & 0x0F;
    constexpr int lastRow = static_cast<int>(_unkTables.size()) - 1;
    constexpr int lastColumn = static_cast<int>(_unkTables[0].size()) - 1;
    // Upward bends add from two rows further on, downward bends subtract from the note's own row.
    // With flag set, a bend of 0 still adds that row's first column.
    if (bend > 0 || (bend == 0 && flag))
        freq = static_cast<std::uint16_t>(freq + _unkTables[std::min(row + 2, lastRow)][std::min(bend, lastColumn)]);
    else if (bend < 0)
        freq = static_cast<std::uint16_t>(freq - _unkTables[std::min(row, lastRow)][std::min(-bend, lastColumn)]);

    channel.regAx = static_cast<std::uint8_t>(freq & 0xFF);
    // The key bit stays as it was, so this changes the pitch without starting a note. Octave 4 and
    // frequency 0x157 give 0x11 here and 0x57 in regAx.
    channel.regBx = static_cast<std::uint8_t>((channel.regBx & 0x20) | (octave * 4) | ((freq >> 8) & 3));

    writeOPL(static_cast<unsigned char>(0xA0 + curChannel), channel.regAx);
    writeOPL(static_cast<unsigned char>(0xB0 + curChannel), channel.regBx);
}

void AdlibDriver::noteOn(Channel& channel) {
    channel.regBx |= 0x20;
    writeOPL(static_cast<unsigned char>(0xB0 + curChannel), channel.regBx);

    const int freq = ((channel.regBx << 8) | channel.regAx) & 0x3FF;
    // A greater depth shifts less and so gives a wider step: at depth 5, frequency 400 is shifted
    // by 4 to 25. The mask keeps the shift count valid for depths above 9.
    const int shift = (9 - channel.vibratoDepth) & 31;
    channel.vibratoStep = static_cast<std::uint16_t>((freq >> shift) & 0xFF);
    channel.vibratoDelayCountdown = channel.vibratoDelay;
}

void AdlibDriver::setupDuration(std::uint8_t duration, Channel& channel) {
    // The randomness is a bit mask: 0x07 adds 0 to 7 to the duration, and the sum wraps at 256.
    // The spacing point is left alone in this case.
    if (channel.durationRandomness) {
        channel.duration = static_cast<std::uint8_t>(duration + (getRandomNr() & channel.durationRandomness));
        return;
    }
    if (channel.fractionalNoteSpacing)
        channel.fractionalSpacingPoint = static_cast<std::uint8_t>(channel.fractionalNoteSpacing * (duration >> 3));
    channel.duration = duration;
}

// Adds a constant and rotates right by 3 bits, so the sequence is fixed by the starting state: 0
// is followed by 0x1249.
std::uint16_t AdlibDriver::getRandomNr() {
    randomState = static_cast<std::uint16_t>(randomState + 0x9248);
    randomState = static_cast<std::uint16_t>((randomState >> 3) | (randomState << 13));
    return randomState;
}

// Expects an 11-byte record. regOffset addresses the first operator; the second lies 3 registers
// higher.
void AdlibDriver::setupInstrument(std::uint8_t regOffset, const std::uint8_t* dataptr, Channel& channel) {
    if (dataptr == nullptr)
        return;
    const auto reg = [regOffset](int base) { return static_cast<unsigned char>(base + regOffset); };

    writeOPL(reg(0x20), dataptr[0]);
    writeOPL(reg(0x23), dataptr[1]);
    writeOPL(static_cast<unsigned char>(0xC0 + curChannel), dataptr[2]);
    // The connection bit and both levels have to be stored before the level calculations below,
    // which read them from the channel.
    channel.additive = (dataptr[2] & 1) != 0;
    writeOPL(reg(0xE0), dataptr[3]);
    writeOPL(reg(0xE3), dataptr[4]);
    channel.opLevel1 = dataptr[5];
    channel.opLevel2 = dataptr[6];
    writeOPL(reg(0x40), calculateOpLevel1(channel));
    writeOPL(reg(0x43), calculateOpLevel2(channel));
    writeOPL(reg(0x60), dataptr[7]);
    writeOPL(reg(0x63), dataptr[8]);
    writeOPL(reg(0x80), dataptr[9]);
    writeOPL(reg(0x83), dataptr[10]);
}

void AdlibDriver::loadInstrument(std::uint8_t regOffset, int instrument, Channel& channel) {
    const std::uint8_t* record = instrumentData(instrument);
    // A missing instrument leaves the previous one in place and isn't logged.
    if (record == nullptr)
        return;
    logger->logInstrument(sampleTime, curChannel, instrument);
    setupInstrument(regOffset, record, channel);
}

std::uint8_t AdlibDriver::calculateOpLevel1(Channel& channel) {
    // Without additive mode the first operator only modulates the second, so the volume offsets
    // would change its timbre, not its loudness.
    if (!channel.additive)
        return offsetLevel(channel.opLevel1, 0);
    const auto offsets = static_cast<std::uint8_t>(channel.extraLevel1 + channel.extraLevel2 + channel.extraLevel3);
    return offsetLevel(channel.opLevel1, offsets);
}

std::uint8_t AdlibDriver::calculateOpLevel2(Channel& channel) {
    const auto offsets = static_cast<std::uint8_t>(channel.extraLevel1 + channel.extraLevel2 + channel.extraLevel3);
    return offsetLevel(channel.opLevel2, offsets);
}

void AdlibDriver::adjustVolume(Channel& channel) {
    // The control channel has no voice; its level writes land on the first operator.
    const std::uint8_t offset = (curChannel >= 0 && curChannel < 9) ? _regOffset[curChannel] : 0;
    writeOPL(0x43 + offset, calculateOpLevel2(channel));
    if (channel.additive)
        writeOPL(0x40 + offset, calculateOpLevel1(channel));
}

// adjustVolume() picks its registers by curChannel, so that is switched for the call and then put
// back.
void AdlibDriver::adjustVolumeOf(int chan) {
    const int savedChannel = curChannel;
    curChannel = chan;
    adjustVolume(channels[chan]);
    curChannel = savedChannel;
}
