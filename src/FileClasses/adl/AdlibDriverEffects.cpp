/*
 * Alters the pitch, registers and drum levels of the OPL chip while a song runs. The per-tick
 * effects step when their 8-bit timer wraps, and write to the channel in curChannel, which has to
 * match the Channel passed in. The other methods are handlers for song opcodes: they get one
 * operand as value, read further ones through dataptr and leave it behind the last byte used.
 * Register 0xBD holds both the depth bits and the drum bits, so these are remembered in
 * amVibratoBits and rhythmBits. The rhythm setup supplies the base levels on which the drum level
 * handlers build.
 */
#include "FileClasses/adl/AdlibDriver.h"

#include <algorithm>

namespace {

// Adds `speed` to `timer`; true when the sum wrapped, which is when an effect steps.
bool timerStep(std::uint8_t& timer, std::uint8_t speed) {
    // With the timer at 200 and speed 100 the sum wraps to 44, which is below 200, so the effect
    // steps. A higher speed wraps more often; speed 0 never does.
    const std::uint8_t before = timer;
    timer = static_cast<std::uint8_t>(timer + speed);
    return timer < before;
}

// The drums by their bit in register 0xBD: hi-hat, cymbal, tom-tom, snare, bass drum.
constexpr int drumCount = 5;
// Each register is 0x40 plus an operator offset. Hi-hat and snare are the two operators of channel
// 7, tom-tom and cymbal those of channel 8, and the bass drum is heard through the second operator
// of channel 6.
constexpr std::array<std::uint8_t, drumCount> drumLevelRegister{0x51, 0x55, 0x52, 0x54, 0x53};
enum Drum { hiHat = 0, cymbal = 1, tomTom = 2, snareDrum = 3, bassDrum = 4 };

// The level field has 6 bits and counts attenuation, so 63 is the quietest setting.
constexpr int maxDrumLevel = 63;

} // namespace

// --- Per-tick effects ---

void AdlibDriver::primaryEffect1(Channel& channel) {
    // Slides the pitch by slideStep per timer wrap, changing the octave when the frequency number
    // leaves its working range.
    if (!timerStep(channel.slideTimer, channel.slideSpeed))
        return;

    // The 10-bit frequency number is split over two registers: its top two bits share regBx with
    // the block (0x1C) and the key-on bit (0x20).
    std::uint16_t freq = static_cast<std::uint16_t>(((channel.regBx & 3) << 8) | channel.regAx);
    std::uint8_t block = channel.regBx & 0x1C;
    const std::uint8_t key = channel.regBx & 0x20;

    freq = static_cast<std::uint16_t>(freq + channel.slideStep);
    if (channel.slideStep >= 0) {
        // Halving the number while raising the block keeps the pitch: 730 + 10 = 740 becomes 370
        // one octave up. The block wraps from 7 to 0.
        if (freq > 733) {
            freq >>= 1;
            if (!(freq & 0x3FF))
                ++freq;
            freq &= 0x3FF;
            block = static_cast<std::uint8_t>((block + 4) & 0x1C);
        }
    } else {
        // The reverse on the way down: 390 - 10 = 380 becomes 760 one octave lower. A result of 0
        // is replaced, since doubling could never lift it again.
        if (freq <= 387) {
            freq = static_cast<std::uint16_t>(freq * 2);
            if (freq == 0)
                freq = 0x3FF;
            block = static_cast<std::uint8_t>((block - 4) & 0x1C);
        } else {
            freq &= 0x3FF;
        }
    }

    channel.regAx = static_cast<std::uint8_t>(freq & 0xFF);
    writeOPL(static_cast<unsigned char>(0xA0 + curChannel), channel.regAx);
    // The key bit is carried over, so the slide neither releases nor restarts the note.
    channel.regBx = static_cast<std::uint8_t>(key | block | (freq >> 8));
    writeOPL(static_cast<unsigned char>(0xB0 + curChannel), channel.regBx);
}

// Vibrato: once the delay set by noteOn() has run out, each timer wrap moves the pitch by
// vibratoStep, and the direction flips every vibratoPeriod steps.
void AdlibDriver::primaryEffect2(Channel& channel) {
    if (channel.vibratoDelayCountdown) {
        --channel.vibratoDelayCountdown;
        return;
    }
    if (!timerStep(channel.vibratoTimer, channel.vibratoSpeed))
        return;

    if (--channel.vibratoCountdown == 0) {
        // The negative step is kept as a 16-bit wrap: 3 becomes 0xFFFD, and adding that to 400
        // gives 397. The flip comes before the addition, so this step already goes the other way.
        channel.vibratoStep = static_cast<std::uint16_t>(-channel.vibratoStep);
        channel.vibratoCountdown = channel.vibratoPeriod;
    }

    const auto freq = static_cast<std::uint16_t>((((channel.regBx << 8) | channel.regAx) & 0x3FF) + channel.vibratoStep);
    channel.regAx = static_cast<std::uint8_t>(freq & 0xFF);
    channel.regBx = static_cast<std::uint8_t>((channel.regBx & 0xFC) | (freq >> 8));
    writeOPL(static_cast<unsigned char>(0xA0 + curChannel), channel.regAx);
    writeOPL(static_cast<unsigned char>(0xB0 + curChannel), channel.regBx);
}

void AdlibDriver::secondaryEffect1(Channel& channel) {
    if (!timerStep(channel.regSeqTimer, channel.regSeqSpeed))
        return;

    // The sequence is played backwards and index 0 counts too: a length of 3 repeats the offsets
    // 3, 2, 1, 0, so it covers four bytes.
    channel.regSeqIndex = static_cast<std::int8_t>(channel.regSeqIndex - 1);
    if (channel.regSeqIndex < 0)
        channel.regSeqIndex = static_cast<std::int8_t>(channel.regSeqLength);

    const DataPos pos = channel.regSeqDataOffset + channel.regSeqIndex;
    if (!fits(pos, 1)) {
        warnings.warn("AdlibDriver: register sequence of channel %d reads outside the sound data at %d, stopping it",
                      curChannel, pos);
        stopChannel(channel);
        return;
    }
    writeOPL(static_cast<unsigned char>(curOperatorOffset + channel.regSeqRegister), soundData[pos]);
}

// --- One-off pitch changes ---

int AdlibDriver::updateCallback39(DataPos& dataptr, Channel& channel, std::uint8_t value) {
    const std::uint8_t low = dataByte(dataptr++);
    // The operand and the next byte form a 16-bit mask that limits the random detune: 0x000F
    // allows 0 to 15.
    const std::uint16_t mask = static_cast<std::uint16_t>((value << 8) | low);
    const std::uint16_t detune = getRandomNr() & mask;

    // The block bits are part of the sum, so a large detune can carry into the octave. regAx and
    // regBx keep the plain pitch, from which later changes start again.
    std::uint32_t freq = static_cast<std::uint32_t>(((channel.regBx & 0x1F) << 8) | channel.regAx) + detune;
    freq |= static_cast<std::uint32_t>(channel.regBx & 0x20) << 8;
    writeOPL(static_cast<unsigned char>(0xA0 + curChannel), static_cast<unsigned char>(freq & 0xFF));
    writeOPL(static_cast<unsigned char>(0xB0 + curChannel), static_cast<unsigned char>((freq >> 8) & 0xFF));
    return 0;
}

int AdlibDriver::updateCallback46(DataPos& dataptr, Channel&, std::uint8_t value) {
    // The byte is consumed even when nothing is written, so that the song position stays right.
    const std::uint8_t entry = dataByte(dataptr++);
    // Only entries 1 to 5 of the table exist behind e + 1.
    if (value == 2 && entry + 1 < static_cast<int>(_unkTable2.size()))
        writeOPL(0xA0, _unkTable2[entry + 1][0]);
    return 0;
}

// --- Register 0xBD: depth bits and rhythm section ---

int AdlibDriver::update_setAMDepth(DataPos&, Channel&, std::uint8_t value) {
    // Just the lowest bit of the operand counts; it becomes bit 7, the tremolo depth, while the
    // vibrato depth bit is kept.
    amVibratoBits = static_cast<std::uint8_t>((amVibratoBits & ~0x80) | ((value & 1) << 7));
    writeOPL(0xBD, amVibratoBits);
    return 0;
}

int AdlibDriver::update_setVibratoDepth(DataPos&, Channel&, std::uint8_t value) {
    amVibratoBits = static_cast<std::uint8_t>((amVibratoBits & ~0x40) | ((value & 1) << 6));
    writeOPL(0xBD, amVibratoBits);
    return 0;
}

// Loads the instruments of channels 6 to 8, then reads a 0xB0 byte and a 0xA0 byte for each, so
// eight bytes follow the first operand.
int AdlibDriver::update_setupRhythmSection(DataPos& dataptr, Channel& channel, std::uint8_t value) {
    const int savedChannel = curChannel;
    const std::uint8_t savedOperatorOffset = curOperatorOffset;

    curOperatorOffset = 0x10;
    curChannel = 6;
    loadInstrument(curOperatorOffset, value, channel);
    // The passed channel serves as scratch space: each load overwrites its two operator levels, so
    // they have to be copied out before the next one.
    drumBaseLevel[bassDrum] = channel.opLevel2;

    curOperatorOffset = 0x11;
    curChannel = 7;
    loadInstrument(curOperatorOffset, dataByte(dataptr++), channel);
    drumBaseLevel[hiHat] = channel.opLevel1;
    drumBaseLevel[snareDrum] = channel.opLevel2;

    curOperatorOffset = 0x12;
    curChannel = 8;
    loadInstrument(curOperatorOffset, dataByte(dataptr++), channel);
    drumBaseLevel[tomTom] = channel.opLevel1;
    drumBaseLevel[cymbal] = channel.opLevel2;

    for (int chan = 6; chan <= 8; ++chan) {
        channels[chan].regBx = dataByte(dataptr++) & 0x2F;
        writeOPL(static_cast<unsigned char>(0xB0 + chan), channels[chan].regBx);
        writeOPL(static_cast<unsigned char>(0xA0 + chan), dataByte(dataptr++));
    }

    curChannel = savedChannel;
    // Bit 0x20 is the rhythm mode switch; no drum bit is set yet.
    rhythmBits = 0x20;
    curOperatorOffset = savedOperatorOffset;
    return 0;
}

int AdlibDriver::update_playRhythmSection(DataPos&, Channel&, std::uint8_t value) {
    // The chip starts a drum when its bit goes from 0 to 1, so the chosen bits are first written
    // as 0. With rhythmBits at 0x30 and value 0x10, this sends 0x20 and the second write sets 0x10
    // again.
    writeOPL(0xBD, static_cast<unsigned char>((rhythmBits & ~(value & 0x1F)) | 0x20));
    rhythmBits |= value;
    writeOPL(0xBD, static_cast<unsigned char>(rhythmBits | amVibratoBits | 0x20));
    return 0;
}

int AdlibDriver::update_removeRhythmSection(DataPos& dataptr, Channel&, std::uint8_t) {
    // This opcode has no operand, so the byte already taken as value is given back to the song.
    --dataptr;
    rhythmBits = 0;
    writeOPL(0xBD, amVibratoBits);
    return 0;
}

// --- Drum levels ---

template <typename LevelFunction>
void AdlibDriver::writeDrumLevels(std::uint8_t drums, LevelFunction level) {
    // The level function runs just for the drums whose bit is set, so the stored levels of the
    // others stay untouched. 0x11 selects hi-hat and bass drum.
    for (int drum = 0; drum < drumCount; ++drum) {
        if (drums & (1 << drum))
            writeOPL(drumLevelRegister[drum], level(drum));
    }
}

// Stores the amount in drumLevelB. Base 10, drumLevelA 5 and amount 4 give 10 + 5 + 8 = 23.
int AdlibDriver::updateCallback51(DataPos& dataptr, Channel&, std::uint8_t value) {
    const std::uint8_t amount = dataByte(dataptr++);
    writeDrumLevels(value, [&](int drum) {
        drumLevelB[drum] = amount;
        return static_cast<std::uint8_t>(std::min(maxDrumLevel, drumBaseLevel[drum] + drumLevelA[drum] + 2 * amount));
    });
    return 0;
}

// The whole sum is stored back into drumLevelA, so repeated calls build up: base 10, A 5, B 4 and
// amount 3 give 22, and the same call again gives 39, up to the limit of 63.
int AdlibDriver::updateCallback52(DataPos& dataptr, Channel&, std::uint8_t value) {
    const std::uint8_t amount = dataByte(dataptr++);
    writeDrumLevels(value, [&](int drum) {
        drumLevelA[drum] = static_cast<std::uint8_t>(
            std::min(maxDrumLevel, drumBaseLevel[drum] + drumLevelA[drum] + drumLevelB[drum] + amount));
        return drumLevelA[drum];
    });
    return 0;
}

// Replaces drumLevelA instead of adding to it, so repeating the call gives the same level.
int AdlibDriver::updateCallback53(DataPos& dataptr, Channel&, std::uint8_t value) {
    const std::uint8_t amount = dataByte(dataptr++);
    writeDrumLevels(value, [&](int drum) {
        drumLevelA[drum] = amount;
        return static_cast<std::uint8_t>(std::min(maxDrumLevel, drumBaseLevel[drum] + amount + drumLevelB[drum]));
    });
    return 0;
}
