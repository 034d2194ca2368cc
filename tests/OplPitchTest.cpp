/*
 * Plays single held notes on the emulated chip and compares their measured frequency with the one
 * computed from F-number, block and multiplier, to within 0.05 percent. The table of cases runs at
 * the chip's native rate; the last test resets the chip to other output rates, where the pitch
 * must stay the same. A tone's settings are written before its key goes on, then two seconds are
 * rendered.
 */
#include "OplTone.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace opl_tone;
using signal_measure::frequencyHz;

struct PitchCase {
    std::uint16_t fnum;
    std::uint8_t block;
    std::uint8_t multiplier;
    // The factor that the register value `multiplier` stands for. The two differ in places: 0
    // means 0.5, 11 means 10 and 13 means 12.
    double multiplierValue;
};

// The divisor is 2 to the 20th. F-number 0x244 (580) in block 4 with factor 1 gives 580 * 49716 *
// 16 / 1048576 = 440.0 Hz.
double expectedHz(const PitchCase& c) {
    return c.fnum * c.multiplierValue * 49716.0 * std::pow(2.0, c.block) / 1048576.0;
}

class OplPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(OplPitch, HeldNoteSoundsAtFnumTimesMultiplierTimesTwoToTheBlock) {
    const PitchCase c = GetParam();
    auto chip = nativeChip();
    OplTone tone;
    tone.fnum = c.fnum;
    tone.block = c.block;
    tone.multiplier = c.multiplier;
    writeTone(chip, 4, tone);
    keyOn(chip, 4, tone);
    const auto s = renderMono(chip, 2 * opl::nativeRate);
    EXPECT_NEAR(frequencyHz(s, opl::nativeRate), expectedHz(c), expectedHz(c) * 0.0005);
}

INSTANTIATE_TEST_SUITE_P(FnumBlockMultiplier, OplPitch, ::testing::Values(
    PitchCase{0x244, 4, 1, 1.0},   // 440 Hz
    PitchCase{0x244, 4, 0, 0.5},
    PitchCase{0x100, 0, 15, 15.0},
    PitchCase{0x3FF, 0, 3, 3.0},
    PitchCase{0x080, 1, 5, 5.0},
    PitchCase{0x155, 2, 13, 12.0},
    PitchCase{0x1C8, 3, 2, 2.0},
    PitchCase{0x2AE, 5, 11, 10.0},
    PitchCase{0x0F0, 6, 8, 8.0},
    PitchCase{0x3FF, 7, 1, 1.0}));

TEST(OplPitchResampled, KeepsThePitchAtTheOutputRate) {
    for (const std::uint32_t rate : {44100u, 22050u, 96000u}) {
        opl::OplChip chip;
        chip.reset(rate);
        OplTone tone; // F-number 0x244, block 4: 440 Hz
        writeTone(chip, 0, tone);
        keyOn(chip, 0, tone);
        const auto s = renderMono(chip, 2 * rate);
        const double expected = 0x244 * 49716.0 * 16 / 1048576.0;
        EXPECT_NEAR(frequencyHz(s, rate), expected, expected * 0.0005) << rate;
        EXPECT_NEAR(expected, 440.0, 0.01);
    }
}

} // namespace
