// Where the chip interface says each voice lives: a voice played through its key bit, its
// channel and its slot, as the tables give them, is heard in the emulator's part of that
// voice and in no other.
#include "FileClasses/adl/OplVoices.h"
#include "opl/OplChip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

void write(opl::OplChip& chip, int reg, int value) {
    chip.writeRegBuffered(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
}

// Every operator silent: full attenuation, no attack.
void silenceAll(opl::OplChip& chip) {
    for (int slot = 0; slot < 0x16; ++slot) {
        write(chip, 0x40 + slot, 0x3F);
        write(chip, 0x60 + slot, 0x00);
    }
}

// The operator of `slot` at full level, sounding at once and held.
void sound(opl::OplChip& chip, int slot) {
    write(chip, 0x20 + slot, 0x21);
    write(chip, 0x40 + slot, 0x00);
    write(chip, 0x60 + slot, 0xF0);
    write(chip, 0x80 + slot, 0x00);
}

// The voices whose part rises above what an idle operator gives.
std::vector<int> soundingVoices(opl::OplChip& chip) {
    constexpr std::uint32_t samples = 4096;
    std::vector<std::int16_t> mix(samples);
    std::array<std::vector<std::int16_t>, oplvoice::count> buffers;
    std::array<std::int16_t*, oplvoice::count> voices{};
    for (int v = 0; v < oplvoice::count; ++v) {
        buffers[v].resize(samples);
        voices[v] = buffers[v].data();
    }
    chip.generateParts(mix.data(), samples, nullptr, voices);
    std::vector<int> sounding;
    for (int v = 0; v < oplvoice::count; ++v)
        if (std::any_of(buffers[v].begin(), buffers[v].end(), [](std::int16_t s) { return std::abs(int{s}) > 100; }))
            sounding.push_back(v);
    return sounding;
}

TEST(OplVoices, EachMelodicVoiceIsHeardThroughItsChannelsCarrier) {
    for (int channel = 0; channel < oplvoice::melodicCount; ++channel) {
        SCOPED_TRACE(channel);
        opl::OplChip chip;
        silenceAll(chip);
        sound(chip, oplvoice::modulatorSlot[channel] + 3);
        write(chip, 0xA0 + channel, 0x44);
        write(chip, 0xB0 + channel, 0x32);
        EXPECT_EQ(soundingVoices(chip), std::vector<int>{channel});
    }
}

TEST(OplVoices, EachDrumIsHeardThroughItsSlotWhenItsKeyBitIsSet) {
    for (int drum = 0; drum < oplvoice::drumCount; ++drum) {
        SCOPED_TRACE(drum);
        opl::OplChip chip;
        write(chip, 0x01, 0x20);
        silenceAll(chip);
        sound(chip, oplvoice::drumSlot[drum]);
        // The drum's channel at a middle pitch, its key off: the drum's bit alone plays it.
        write(chip, 0xA0 + oplvoice::drumChannel[drum], 0x44);
        write(chip, 0xB0 + oplvoice::drumChannel[drum], 0x12);
        write(chip, 0xBD, 0x20 | oplvoice::drumKeyBit[drum]);
        EXPECT_EQ(soundingVoices(chip), std::vector<int>{oplvoice::ofDrum(drum)});
    }
}

} // namespace
