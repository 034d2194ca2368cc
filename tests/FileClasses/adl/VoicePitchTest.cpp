// The pitch a melodic voice is heard at, from its operators' multipliers, waveforms and
// levels and its connection: the rule, and the chip's own sound as its judge.
#include "FileClasses/adl/OplVoices.h"
#include "FileClasses/adl/VoicePitch.h"
#include "Fundamental.h"
#include "opl/OplChip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using oplvoice::PitchRegisters;

struct Case {
    std::string name;
    int modulatorMultiplier = 1;
    int carrierMultiplier = 1;
    int modulatorLevel = 16; // total level
    int carrierLevel = 0;
    int modulatorWave = 0;
    int carrierWave = 0;
    bool additive = false;
    int modulatorAttack = 15;
    int modulatorKeyScale = 0;
    unsigned block = 2; // F-number 0x244: 110 Hz at block 2
    int halves = 2;     // the fundamental the rule should find, in halves of the channel's frequency
};

PitchRegisters registersOf(const Case& c) {
    PitchRegisters r;
    r.modulatorFlags = static_cast<std::uint8_t>(0x20 | c.modulatorMultiplier);
    r.carrierFlags = static_cast<std::uint8_t>(0x20 | c.carrierMultiplier);
    r.modulatorLevel = static_cast<std::uint8_t>(c.modulatorKeyScale << 6 | c.modulatorLevel);
    r.carrierLevel = static_cast<std::uint8_t>(c.carrierLevel);
    r.modulatorAttack = static_cast<std::uint8_t>(c.modulatorAttack << 4);
    r.carrierAttack = 0xF0;
    r.modulatorWave = static_cast<std::uint8_t>(c.modulatorWave);
    r.carrierWave = static_cast<std::uint8_t>(c.carrierWave);
    r.connection = c.additive ? 1 : 0;
    r.waveSelect = true;
    r.fnum = 0x244;
    r.block = c.block;
    return r;
}

// The voice on channel 0 of a chip at its own rate, held at full level for half a second;
// the fundamental measured from 50 ms on, as a MIDI pitch.
double soundingPitch(const PitchRegisters& r) {
    opl::OplChip chip;
    const auto w = [&](int reg, int value) {
        chip.writeRegBuffered(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
    };
    w(0x01, r.waveSelect ? 0x20 : 0);
    w(0x20, r.modulatorFlags);
    w(0x23, r.carrierFlags);
    w(0x40, r.modulatorLevel);
    w(0x43, r.carrierLevel);
    w(0x60, r.modulatorAttack);
    w(0x63, r.carrierAttack);
    w(0x80, 0x00); // sustain at full level
    w(0x83, 0x00);
    w(0xE0, r.modulatorWave);
    w(0xE3, r.carrierWave);
    w(0xC0, r.connection);
    w(0xA0, r.fnum & 0xFF);
    w(0xB0, 0x20 | r.block << 2 | r.fnum >> 8);
    constexpr std::size_t frames = 24858; // half a second
    std::vector<std::int16_t> samples(frames);
    chip.generate(samples.data(), static_cast<std::uint32_t>(frames));
    const std::vector<double> mono(samples.begin() + 2486, samples.end());
    const auto hz = fundamental::fundamentalHz(mono, 3579545.0 / 72.0);
    return hz ? fundamental::midiPitchOf(*hz) : 0;
}

class VoicePitch : public testing::TestWithParam<Case> {};

TEST_P(VoicePitch, TheRuleNamesTheFundamentalTheChipSounds) {
    const Case& c = GetParam();
    const PitchRegisters r = registersOf(c);
    EXPECT_EQ(oplvoice::fundamentalHalves(r), c.halves);
    const double expected = oplvoice::midiPitch(r.fnum, r.block) + 12 * std::log2(c.halves / 2.0);
    EXPECT_NEAR(soundingPitch(r), expected, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Connections, VoicePitch,
    testing::Values(
        Case{.name = "BothAtOne"},
        // The round bass of the demo: both at 2, an octave above the F-number's pitch.
        Case{.name = "BothAtTwo", .modulatorMultiplier = 2, .carrierMultiplier = 2, .halves = 4},
        // Carrier at 2, modulator at 1: the sideband one modulator frequency below the carrier.
        Case{.name = "SidebandBelowTheCarrier", .carrierMultiplier = 2, .halves = 2},
        Case{.name = "SilentModulator", .carrierMultiplier = 2, .modulatorAttack = 0, .halves = 4},
        // Total level 63 and the steepest key scale level at block 4: 67 dB down, the sideband
        // 45 dB below the carrier.
        Case{.name = "WeakModulator", .carrierMultiplier = 2, .modulatorLevel = 63, .modulatorKeyScale = 3,
             .block = 4, .halves = 4},
        Case{.name = "BothAtOneHalf", .modulatorMultiplier = 0, .carrierMultiplier = 0, .halves = 1},
        Case{.name = "ModulatorAtOneHalf", .modulatorMultiplier = 0, .halves = 1},
        // Partials at 3 + 7k: 3, 4, 10, 11...: the lowest is the carrier's, not their common 1.
        Case{.name = "SevenOverThree", .modulatorMultiplier = 7, .carrierMultiplier = 3, .halves = 6},
        // The absolute sine repeats every half cycle: the carrier sounds at twice its multiplier.
        Case{.name = "AbsoluteSineCarrier", .modulatorMultiplier = 2, .carrierWave = 2, .halves = 4},
        Case{.name = "AdditiveLowerOperator", .modulatorMultiplier = 2, .modulatorLevel = 10, .carrierLevel = 6,
             .additive = true, .halves = 2},
        // The carrier 47 dB below the modulator does not count.
        Case{.name = "AdditiveQuietCarrier", .modulatorMultiplier = 2, .modulatorLevel = 0, .carrierLevel = 63,
             .additive = true, .halves = 4}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
