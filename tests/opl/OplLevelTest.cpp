/*
 * Measures how loud held tones come out, as sample peaks, RMS or decibels. Each rendering starts
 * from its own chip, and the tone's registers are written before its key-on. The attenuation tests
 * go through heldLevelDb, on whose scale an unattenuated sine lies at about 0 dB.
 */
#include "OplTone.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace opl_tone;
using signal_measure::rmsDb;

// Level in dB of a held carrier, over whole periods of its 32-sample cycle.
double heldLevelDb(OplTone tone) {
    auto chip = nativeChip();
    writeTone(chip, 2, tone);
    keyOn(chip, 2, tone);
    const auto s = renderMono(chip, 32 * 400);
    return rmsDb(s, 32 * 10, 32 * 400);
}

OplTone periodic32() {
    OplTone t;
    // The phase moves 0x200 x 2^6 = 32768 of 2^20 units a sample, so a cycle takes exactly 32
    // samples.
    t.fnum = 0x200;
    t.block = 6;
    t.multiplier = 1;
    return t;
}

TEST(OplLevel, FullLevelSinePeaksAtPlus4084AndMinus4085) {
    auto chip = nativeChip();
    chip.writeRegBuffered(0x01, 0x20); // the silent modulator's absolute sine adds nothing
    OplTone tone = periodic32();
    writeTone(chip, 0, tone);
    keyOn(chip, 0, tone);
    const auto s = renderMono(chip, 32 * 100);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 4084);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -4085);
    EXPECT_NEAR(signal_measure::rms(s, 320, s.size()), 2887.7, 1.5);
}

TEST(OplLevel, TotalLevelAttenuatesByThreeQuartersOfADecibelPerStep) {
    for (const int tl : {1, 2, 5, 8, 16, 31, 32, 48, 63}) {
        OplTone tone = periodic32();
        tone.totalLevel = static_cast<std::uint8_t>(tl);
        // The tolerance is under half a step, so a neighbouring level cannot pass: 8 must give -6
        // dB, and 9 would give -6.75.
        EXPECT_NEAR(heldLevelDb(tone), -0.75 * tl, 0.25) << "total level " << tl;
    }
}

TEST(OplLevel, KeyScaleLevelFollowsTheChipsTableAtFnum0x244) {
    // Extra attenuation by block 1..7 for key scale level 1, 2, 3.
    const double table[7][3] = {
        {0.75, 0.38, 1.5},    {3.76, 1.88, 7.52},   {6.77, 3.39, 13.54},  {9.78, 4.89, 19.56},
        {12.79, 6.40, 25.59}, {15.80, 7.90, 31.61}, {18.81, 9.40, 37.63},
    };
    for (int block = 0; block < 8; ++block) {
        OplTone tone;
        tone.fnum = 0x244;
        tone.block = static_cast<std::uint8_t>(block);
        // With multiplier 1, block 0 would put only about 7 cycles in the measured 12480 samples;
        // multiplier 8 puts about 55 there.
        tone.multiplier = block < 2 ? 8 : 1;
        const double reference = heldLevelDb(tone);
        for (int ksl = 1; ksl <= 3; ++ksl) {
            tone.keyScaleLevel = static_cast<std::uint8_t>(ksl);
            const double expected = block == 0 ? 0.0 : table[block - 1][ksl - 1];
            EXPECT_NEAR(reference - heldLevelDb(tone), expected, 0.1) << "block " << block << " KSL " << ksl;
        }
    }
}

} // namespace
