/*
 * Exercises the five drums of rhythm mode and the noise generator behind some of them. Most tests
 * call strike, which sets up a whole kit on a new chip, keys the chosen drums through register
 * 0xBD and returns the samples. Since equal setups render equal samples, tests can compare two
 * strikes exactly, or subtract an idle kit to isolate one drum. The noise test instead checks
 * opl::NoiseGenerator against a plain step-by-step register.
 */
#include "OplTone.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace opl_tone;
using namespace signal_measure;

constexpr double rate = opl::nativeRate;

// The values are the key bits of register 0xBD, so they can be combined: 0x1F strikes all five,
// and with rhythmOn the register holds 0x3F.
enum Drum : std::uint8_t { hiHat = 0x01, cymbal = 0x02, tomTom = 0x04, snare = 0x08, bassDrum = 0x10 };
constexpr std::uint8_t rhythmOn = 0x20;

void write(opl::OplChip& chip, int reg, int value) {
    chip.writeRegBuffered(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
}

// A held, full-level operator at register offset `slot`.
void drumOperator(opl::OplChip& chip, int slot, int multiplier, int totalLevel = 0, int attack = 15) {
    write(chip, 0x20 + slot, 0x20 | multiplier);
    write(chip, 0x40 + slot, totalLevel);
    write(chip, 0x60 + slot, attack << 4);
    // Sustain level 0 holds the drum at its peak, and release rate 0 means it would not fade after
    // key-off; a test that needs silence must write a faster release.
    write(chip, 0x80 + slot, 0x00);
    write(chip, 0xE0 + slot, 0);
}

void channelFrequency(opl::OplChip& chip, int ch, int fnum, int block) {
    write(chip, 0xA0 + ch, fnum & 0xFF);
    // The key-on bit, 0x20, stays clear, so the drums are keyed through 0xBD alone. F-number 0x2A0
    // at block 4 writes 0xA0 and then 0x12.
    write(chip, 0xB0 + ch, (block << 2) | (fnum >> 8));
}

// Channels 6-8 set up as a drum kit: bass drum with a silent modulator at 220 Hz, hi-hat
// and snare on channel 7, tom-tom and cymbal on channel 8.
opl::OplChip drumKit(int channel7Fnum = 0x1C0, int channel8Fnum = 0x2A0, int level = 0) {
    auto chip = nativeChip();
    // Attack rate 0 keeps the modulator from ever rising out of silence, so the bass drum's
    // carrier sounds as a plain sine.
    drumOperator(chip, 0x10, 1, 63, 0);
    for (const int slot : {0x13, 0x11, 0x14, 0x12, 0x15})
        drumOperator(chip, slot, 1, level);
    channelFrequency(chip, 6, 0x244, 3);
    channelFrequency(chip, 7, channel7Fnum, 5);
    channelFrequency(chip, 8, channel8Fnum, 4);
    return chip;
}

Samples strike(std::uint8_t drums, std::size_t frames = 16384, int channel7Fnum = 0x1C0, int channel8Fnum = 0x2A0,
               int level = 0) {
    auto chip = drumKit(channel7Fnum, channel8Fnum, level);
    // This comes last, so the envelopes start with the kit's settings in place. With no drum bits
    // it gives the idle kit.
    write(chip, 0xBD, rhythmOn | drums);
    return renderMono(chip, frames);
}

TEST(OplRhythm, BassDrumIsPitchedByChannelSixAndHeardTwiceAsLoud) {
    const auto s = strike(bassDrum, 2 * opl::nativeRate);
    const double expected = 0x244 * 8 * rate / 1048576.0;
    EXPECT_NEAR(frequencyHz(s, rate), expected, expected * 0.0005);
    // Twice the amplitude is 20 x log10(2) = 6.02 dB above a single full-level sine.
    EXPECT_NEAR(rmsDb(s, 1000), 6.02, 0.1);
    EXPECT_GT(autocorrelationPeak(Samples(s.begin(), s.begin() + 8192), 16, 1024), 0.95);
    EXPECT_LT(spectralFlatness(s), 0.01);
}

TEST(OplRhythm, TomTomIsChannelEightsFirstOperatorAlone) {
    const auto s = strike(tomTom, 2 * opl::nativeRate);
    const double expected = 0x2A0 * 16 * rate / 1048576.0;
    EXPECT_NEAR(frequencyHz(s, rate), expected, expected * 0.0005);
}

TEST(OplRhythm, HiHatAndSnareAreNoise) {
    for (const auto drum : {hiHat, snare}) {
        const auto s = strike(drum);
        EXPECT_GT(rmsDb(s), -20.0) << int{drum};
        EXPECT_GT(spectralFlatness(s), 0.1) << int{drum};
    }
}

TEST(OplRhythm, HiHatAndCymbalCombineThePhasesOfChannelsSevenAndEight) {
    for (const auto drum : {hiHat, cymbal}) {
        const auto base = strike(drum);
        EXPECT_GT(rmsDb(base), -20.0) << int{drum};
        // One channel's F-number changes at a time, so each comparison shows the influence of that
        // channel alone.
        EXPECT_NE(base, strike(drum, 16384, 0x1C0, 0x1A0)) << int{drum} << " ignores channel 8";
        EXPECT_NE(base, strike(drum, 16384, 0x2C0, 0x2A0)) << int{drum} << " ignores channel 7";
    }
    // The snare follows channel 7 only: what striking it adds to the idle kit (whose silent
    // operators leave their -1s) does not change with channel 8.
    const auto added = [](int channel8Fnum) {
        auto s = strike(snare, 16384, 0x1C0, channel8Fnum);
        // The idle kit must use the same channel 8 F-number, because the signs of the silent
        // tom-tom and cymbal follow that channel's phase.
        const auto idle = strike(0, 16384, 0x1C0, channel8Fnum);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<std::int16_t>(s[i] - idle[i]);
        return s;
    };
    EXPECT_EQ(added(0x2A0), added(0x1A0));
}

TEST(OplRhythm, EachBitKeysItsOwnDrumAndTheDrumsMixLinearly) {
    const Drum drums[] = {hiHat, cymbal, tomTom, snare, bassDrum};
    std::vector<Samples> alone;
    for (const auto d : drums) {
        // Level 12 takes off 12 x 0.75 = 9 dB. Five full-level drums, each heard twice, could
        // reach 5 x 8168 = 40840, beyond 16 bits; 9 dB lower they stay near 14500.
        alone.push_back(strike(d, 16384, 0x1C0, 0x2A0, 12));
        EXPECT_GT(rmsDb(alone.back()), -20.0) << int{d};
    }
    // Each drum adds its own output to the idle kit's.
    const auto all = strike(0x1F, 16384, 0x1C0, 0x2A0, 12);
    const auto idle = strike(0, 16384, 0x1C0, 0x2A0, 12);
    // The idle output goes in once and each drum adds only its difference from it; summing the
    // strikes themselves would count the idle output five times.
    std::vector<int> sum(idle.begin(), idle.end());
    for (const auto& s : alone)
        for (std::size_t i = 0; i < s.size(); ++i)
            sum[i] += s[i] - idle[i];
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], sum[i]) << "sample " << i;
    // No two drums may sound alike, which would suggest two bits keying the same operator.
    for (std::size_t a = 0; a < alone.size(); ++a)
        for (std::size_t b = a + 1; b < alone.size(); ++b)
            EXPECT_NE(alone[a], alone[b]);
}

TEST(OplRhythm, DrumBitsDoNothingOutsideRhythmModeAndLeavingItReleasesTheDrums) {
    auto chip = drumKit();
    auto untouched = drumKit();
    write(chip, 0xBD, 0x1F);
    // Both chips render the same number of samples, so they differ only by the write to 0xBD.
    EXPECT_EQ(renderMono(chip, 4096), renderMono(untouched, 4096));

    // Release rate 15 replaces the kit's 0; otherwise the drums would hold on after rhythm mode
    // ends.
    for (const int slot : {0x10, 0x13, 0x11, 0x14, 0x12, 0x15})
        write(chip, 0x80 + slot, 0x0F);
    write(chip, 0xBD, 0x3F);
    EXPECT_GT(rmsDb(renderMono(chip, 4096)), -20.0);
    write(chip, 0xBD, 0x00);
    // These samples are dropped to give the releases time to finish.
    renderMono(chip, 4096);
    // Channels 6-8 are melodic again, their three carriers silent.
    EXPECT_TRUE(idleOutput(renderMono(chip, 4096), -3));
}

// The noise register stepped one slot at a time from reset, as the chip does it: 36
// steps a sample, each shifting right and feeding bit 0 xor bit 14 in at bit 22.
std::vector<std::uint32_t> noiseBitsByStepping(std::size_t samples, unsigned slot) {
    // The register must not start at 0: the feedback would then be 0 for ever.
    std::uint32_t state = 1;
    std::vector<std::uint32_t> bits;
    for (std::size_t n = 0; n < samples; ++n)
        for (unsigned s = 0; s < 36; ++s) {
            // The bit is read before the slot's own step, so sample n sees the register after 36n
            // + slot steps: slot 13 of sample 1 reads it after 49.
            if (s == slot)
                bits.push_back(state & 1u);
            state = (state >> 1) | ((((state >> 14) ^ state) & 1u) << 22);
        }
    return bits;
}

TEST(OplNoise, SlotsReadTheRegisterAsTheSlotsBeforeThemLeftItAndSkippingEqualsStepping) {
    constexpr std::size_t samples = 5000;
    for (const unsigned slot : {13u, 16u}) {
        const auto expected = noiseBitsByStepping(samples, slot);
        opl::NoiseGenerator noise;
        for (std::size_t n = 0; n < samples; ++n) {
            ASSERT_EQ(noise.bitForSlot(slot), expected[n]) << "slot " << slot << ", sample " << n;
            // Moves on a whole sample, so the slot's bit has to be read first.
            noise.nextSample();
        }
        // Skips must stay below 5000, the number of expected bits. Skipping 1234 samples must
        // match 1234 x 36 = 44424 single steps, and skipping 0 must leave the reset state.
        for (const std::uint64_t skip : {0ull, 1ull, 7ull, 1234ull, 4999ull}) {
            opl::NoiseGenerator skipped;
            skipped.skipSamples(skip);
            EXPECT_EQ(skipped.bitForSlot(slot), expected[skip]) << "slot " << slot << ", skip " << skip;
        }
    }
}

} // namespace
