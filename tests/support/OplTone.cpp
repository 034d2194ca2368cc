/*
 * Sounds a single operator on one channel through register writes. writeTone sets the channel up
 * with its key off, keyOn and keyOff then rewrite its 0xB0 register, and renderMono takes the
 * samples. The tone passed to the key functions should be the one written, since that register
 * also carries part of the pitch.
 */
#include "OplTone.h"

#include <algorithm>

namespace opl_tone {

// Operators lie in groups of eight offsets, three modulators then their three carriers: channel 4
// has its modulator at 1 * 8 + 1 = 9 and its carrier at 12.
int modulatorSlot(int channel) { return (channel / 3) * 8 + channel % 3; }
int carrierSlot(int channel) { return modulatorSlot(channel) + 3; }

void writeTone(opl::OplChip& chip, int channel, const OplTone& tone) {
    const auto w = [&](int reg, int value) {
        chip.writeRegBuffered(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
    };
    const int mod = modulatorSlot(channel);
    const int car = carrierSlot(channel);
    w(0x20 + mod, 0x20);
    // Full attenuation here and attack rate 0 below keep the modulator silent.
    w(0x40 + mod, 0x3F);
    w(0x60 + mod, 0x00);
    w(0x80 + mod, 0x0F);
    w(0xE0 + mod, 2);
    w(0x20 + car, (tone.tremolo ? 0x80 : 0) | (tone.vibrato ? 0x40 : 0) | (tone.sustainHold ? 0x20 : 0) |
                      (tone.keyScaleRate ? 0x10 : 0) | (tone.multiplier & 0x0F));
    w(0x40 + car, (tone.keyScaleLevel << 6) | (tone.totalLevel & 0x3F));
    w(0x60 + car, (tone.attackRate << 4) | (tone.decayRate & 0x0F));
    w(0x80 + car, (tone.sustainLevel << 4) | (tone.releaseRate & 0x0F));
    w(0xE0 + car, tone.waveform & 3);
    // Puts the operators side by side instead of in series, so the carrier sounds unmodulated.
    w(0xC0 + channel, 0x01);
    w(0xA0 + channel, tone.fnum & 0xFF);
    // Block 4 and fnum 0x244 give 0x44 in 0xA0 and 0x12 here, with the key bit 0x20 clear; keyOn
    // writes 0x32.
    w(0xB0 + channel, (tone.block << 2) | (tone.fnum >> 8));
}

void keyOn(opl::OplChip& chip, int channel, const OplTone& tone) {
    chip.writeRegBuffered(static_cast<std::uint16_t>(0xB0 + channel),
                          static_cast<std::uint8_t>(0x20 | (tone.block << 2) | (tone.fnum >> 8)));
}

void keyOff(opl::OplChip& chip, int channel, const OplTone& tone) {
    // Block and fnum are repeated so that the release keeps its pitch.
    chip.writeRegBuffered(static_cast<std::uint16_t>(0xB0 + channel),
                          static_cast<std::uint8_t>((tone.block << 2) | (tone.fnum >> 8)));
}

std::vector<std::int16_t> renderMono(opl::OplChip& chip, std::size_t samples) {
    std::vector<std::int16_t> out(samples);
    std::size_t done = 0;
    while (done < samples) {
        // Takes at most 4096 a call: 5000 samples go as 4096 and 904.
        const std::size_t n = std::min<std::size_t>(samples - done, 4096);
        chip.generate(out.data() + done, static_cast<std::uint32_t>(n));
        done += n;
    }
    return out;
}

bool idleOutput(const std::vector<std::int16_t>& samples, int lowest) {
    // True for an empty render too.
    return std::all_of(samples.begin(), samples.end(), [&](std::int16_t v) { return v >= lowest && v <= 0; });
}

opl::OplChip nativeChip() {
    opl::OplChip chip;
    return chip;
}

} // namespace opl_tone
