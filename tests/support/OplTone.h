#pragma once

// Setting up single test tones on the OPL chip and rendering them.

#include "opl/OplChip.h"

#include <cstdint>
#include <vector>

namespace opl_tone {

// Carrier settings of one channel. The modulator is kept silent (attack rate 0, level 63)
// and added rather than modulating, so what is heard is the carrier alone but for the
// silent modulator's -1 in the negative half of its phase. (With the wave-select enable
// set, the modulator's absolute sine is never negative: the carrier is heard alone.)
struct OplTone {
    std::uint16_t fnum = 0x244;
    std::uint8_t block = 4;
    std::uint8_t multiplier = 1;
    std::uint8_t waveform = 0;
    std::uint8_t totalLevel = 0;
    std::uint8_t keyScaleLevel = 0;
    std::uint8_t attackRate = 15;
    std::uint8_t decayRate = 0;
    std::uint8_t sustainLevel = 0;
    std::uint8_t releaseRate = 0;
    bool sustainHold = true;
    bool keyScaleRate = false;
    bool tremolo = false;
    bool vibrato = false;
};

// Register offsets of a channel's two operators (0x00-0x15 with gaps).
int modulatorSlot(int channel);
int carrierSlot(int channel);

void writeTone(opl::OplChip& chip, int channel, const OplTone& tone);
void keyOn(opl::OplChip& chip, int channel, const OplTone& tone);
void keyOff(opl::OplChip& chip, int channel, const OplTone& tone);

// The chip's next `samples` native samples.
std::vector<std::int16_t> renderMono(opl::OplChip& chip, std::size_t samples);

// A chip at its native rate, so that rendered samples are the chip's own.
opl::OplChip nativeChip();

// Nothing but what fully attenuated operators give: a sine operator outputs -1 in the
// negative half of its phase, and 0 otherwise, so every sample lies in [lowest, 0].
bool idleOutput(const std::vector<std::int16_t>& samples, int lowest);

} // namespace opl_tone
