#include "OplTone.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>


namespace {

using namespace opl_tone;
using signal_measure::frequencyHz;

struct PitchCase {
    std::uint16_t fnum;
    std::uint8_t block;
    std::uint8_t multiplier;
    double hz; // F-number x multiplier x 49716 x 2^block / 2^20, but see the low blocks
};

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
    EXPECT_NEAR(frequencyHz(s, opl::nativeRate), c.hz, c.hz * 0.0005);
}

INSTANTIATE_TEST_SUITE_P(FnumBlockMultiplier, OplPitch, ::testing::Values(
    PitchCase{0x244, 4, 1, 439.992},
    PitchCase{0x244, 4, 0, 219.996},   // multiplier 1/2
    PitchCase{0x100, 0, 15, 182.065},
    PitchCase{0x080, 1, 5, 60.689},
    PitchCase{0x155, 2, 13, 776.054},  // 13 counts as 12
    PitchCase{0x1C8, 3, 2, 345.924},
    PitchCase{0x2AE, 5, 11, 10408.074}, // 11 counts as 10
    PitchCase{0x0F0, 6, 8, 5826.094},
    PitchCase{0x3FF, 7, 1, 6208.431},
    // At block 0 the chip halves the F-number before it multiplies, dropping its bit 0:
    // 0x3FF sounds as 0x3FE would (145.510 Hz unrounded).
    PitchCase{0x3FF, 0, 3, 145.368},
    // So it does at every multiplier: 511 x 15 phase units a sample, not 1023 x 15 / 2
    // (727.551 Hz unrounded); 127 x 8, not 127.5 x 8 (96.722 Hz).
    PitchCase{0x3FF, 0, 15, 726.839},
    PitchCase{0x0FF, 0, 8, 96.343},
    // With multiplier 1/2 the product is halved again: 0x157 at block 1 gives 171 phase
    // units a sample, not 171.5 (16.263 Hz unrounded).
    PitchCase{0x157, 1, 0, 16.215}));

} // namespace
