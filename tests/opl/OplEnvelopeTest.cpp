/*
 * Measures the chip's envelopes from its rendered sound: how fast a note attacks, decays and
 * releases, and where it holds. A test sets up a tone, writes it to a fresh chip, keys it on and
 * renders mono samples, which move the chip's time forward. The samples become a level curve in dB
 * over a window of one tone period, and a slope or a crossing time is read from that curve. Tones
 * come mostly from one helper that fixes the key scale offset, so the expected figures can be
 * looked up by rate and offset.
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

// Tones whose key code gives the wanted key-scale-rate offset (key scale rate off:
// rof = block / 2), each with a period of a power-of-two samples so that a window of one
// period measures the envelope without ripple.
struct RofTone {
    OplTone tone;
    std::size_t period;
};

// The period is 2^20 / (F-number x 2^block x multiplier) samples: block 1 with multiplier 8 gives
// 1048576 / (512 x 2 x 8) = 128, and the other three give 32. A changed block, multiplier or
// F-number needs a new period, or the level curve ripples.
RofTone toneForRof(int rof) {
    RofTone r;
    r.tone.fnum = 0x200;
    switch (rof) {
    case 0: r.tone.block = 1; r.tone.multiplier = 8; r.period = 128; break;
    case 1: r.tone.block = 3; r.tone.multiplier = 8; r.period = 32; break;
    case 2: r.tone.block = 4; r.tone.multiplier = 4; r.period = 32; break;
    default: r.tone.block = 6; r.tone.multiplier = 1; r.period = 32; break;
    }
    return r;
}

// Slope of a falling envelope from 6 dB below its start over `span` dB.
double fallingSlope(const Samples& s, std::size_t period, std::size_t from, double span) {
    const auto env = envelopeDb(s, period);
    // The reference level is read one period after `from`, and the search below never begins
    // earlier than that.
    const double start = env[from + period];
    const std::size_t begin = std::max(firstAtOrBelow(env, start - 6.0, from), from + period);
    const std::size_t end = firstAtOrBelow(env, start - 6.0 - span, begin);
    EXPECT_LT(end, env.size()) << "did not fall far enough";
    return -slopeDbPerSecond(env, begin, end, rate);
}

// Time for the fall plus 0.05 s to spare. Callers pass 0.9 of the expected slope, so a chip a
// little too slow still falls far enough to be measured.
std::size_t samplesToFall(double dbPerSecond, double db) {
    return static_cast<std::size_t>((db / dbPerSecond + 0.05) * rate);
}

// One row of the rate table: register rate, key scale offset and the slope they give. The release
// test uses the same rows with `r` as the release rate.
struct DecayCase {
    int r;
    int rof;
    double dbPerSecond; // measured on the chip
};

class OplDecay : public ::testing::TestWithParam<DecayCase> {};

TEST_P(OplDecay, FallsAtTheChipsRatePerRateAndKeyScaleOffset) {
    const DecayCase c = GetParam();
    RofTone t = toneForRof(c.rof);
    t.tone.decayRate = static_cast<std::uint8_t>(c.r);
    // The lowest sustain level, 93 dB down, keeps the decay from stopping inside the measured
    // span.
    t.tone.sustainLevel = 15;
    // The slowest rates get a shorter span to keep the render short: at 2.3 dB/s, 24 dB already
    // takes about 11.6 s. The 10 dB added below cover the 6 dB skipped before the slope is taken.
    const double span = c.r <= 2 ? 14.0 : 30.0;
    auto chip = nativeChip();
    writeTone(chip, 0, t.tone);
    keyOn(chip, 0, t.tone);
    const auto s = renderMono(chip, samplesToFall(c.dbPerSecond * 0.9, span + 10.0));
    const double slope = fallingSlope(s, t.period, 0, span);
    const double tolerance = c.r >= 13 ? 0.15 : 0.03;
    EXPECT_NEAR(slope, c.dbPerSecond, c.dbPerSecond * tolerance);
}

// A step of the offset adds a quarter of the offset 0 slope: for rate 8, 291, 364, 437, 510. A
// step of the rate doubles it, up to rate 13; rates 14 and 15 fall short of doubling.
INSTANTIATE_TEST_SUITE_P(RateTable, OplDecay, ::testing::Values(
    DecayCase{1, 0, 2.3}, DecayCase{1, 1, 2.8}, DecayCase{1, 2, 3.4}, DecayCase{1, 3, 4.0},
    DecayCase{2, 0, 4.6}, DecayCase{2, 1, 5.7}, DecayCase{2, 2, 6.8}, DecayCase{2, 3, 8.0},
    DecayCase{4, 0, 18.2}, DecayCase{4, 1, 22.8}, DecayCase{4, 2, 27.3}, DecayCase{4, 3, 31.9},
    DecayCase{6, 0, 72.8}, DecayCase{6, 1, 91.0}, DecayCase{6, 2, 109.2}, DecayCase{6, 3, 127.4},
    DecayCase{8, 0, 291}, DecayCase{8, 1, 364}, DecayCase{8, 2, 437}, DecayCase{8, 3, 510},
    DecayCase{10, 0, 1165}, DecayCase{10, 1, 1457}, DecayCase{10, 2, 1748}, DecayCase{10, 3, 2039},
    DecayCase{12, 0, 4661}, DecayCase{12, 1, 5826}, DecayCase{12, 2, 6991}, DecayCase{12, 3, 8157},
    DecayCase{13, 3, 16400}, DecayCase{14, 3, 28700}, DecayCase{15, 3, 38300}));

TEST(OplEnvelope, ReleaseUsesTheDecayRateTable) {
    const DecayCase cases[] = {{3, 1, 11.4}, {7, 2, 218.5}, {11, 0, 2330}};
    for (const auto& c : cases) {
        RofTone t = toneForRof(c.rof);
        t.tone.releaseRate = static_cast<std::uint8_t>(c.r);
        auto chip = nativeChip();
        writeTone(chip, 0, t.tone);
        keyOn(chip, 0, t.tone);
        auto s = renderMono(chip, 4096);
        keyOff(chip, 0, t.tone);
        const auto released = renderMono(chip, samplesToFall(c.dbPerSecond * 0.9, 40.0));
        // The held part stays in front so that sample 4096 of the joined signal is the key-off,
        // where the slope search starts.
        s.insert(s.end(), released.begin(), released.end());
        EXPECT_NEAR(fallingSlope(s, t.period, 4096, 30.0), c.dbPerSecond, c.dbPerSecond * 0.03) << "R " << c.r;
    }
}

TEST(OplEnvelope, KeyScaleRateUsesTheKeyCodeItselfAndNoteSelectPicksItsLowBit) {
    // Block 0, F-number 0x200: key code 1. With key scale rate on, rof 1; with note select
    // the code takes F-number bit 8 instead of bit 9, which is 0 here: rof 0.
    for (const bool noteSelect : {false, true}) {
        auto chip = nativeChip();
        chip.writeRegBuffered(0x08, noteSelect ? 0x40 : 0x00);
        OplTone tone;
        tone.fnum = 0x200;
        tone.block = 0;
        tone.multiplier = 8; // a period of 256 samples
        tone.keyScaleRate = true;
        tone.decayRate = 8;
        tone.sustainLevel = 15;
        writeTone(chip, 0, tone);
        keyOn(chip, 0, tone);
        const auto s = renderMono(chip, samplesToFall(250, 40));
        const auto env = envelopeDb(s, 256);
        const std::size_t begin = firstAtOrBelow(env, -8.0);
        const std::size_t end = firstAtOrBelow(env, -30.0);
        ASSERT_LT(end, env.size());
        const double slope = -slopeDbPerSecond(env, begin, end, rate);
        // The two slopes are the rate 8 rows for offsets 0 and 1. They lie 73 dB/s apart, so a
        // tolerance of 10 cannot take one for the other.
        EXPECT_NEAR(slope, noteSelect ? 291.0 : 364.0, 10.0) << noteSelect;
    }
}

TEST(OplEnvelope, AttackReachesFullLevelInTheChipsTime) {
    // Milliseconds from key-on to within 0.5 dB of full, rof 3, as measured on the chip.
    // Where a step comes relative to key-on moves the short times by a few samples, and
    // the chip's figures include its measuring window: hence the absolute allowance.
    const double attackMs[] = {0, 1524, 762, 387, 199, 97.8, 50.2, 23.8, 13.2, 6.4, 3.5, 1.9, 0.97, 0.64, 0.64};
    // Entry 0 of the table only fills the index; rates 0 and 15 have their own test.
    for (int r = 1; r <= 14; ++r) {
        RofTone t = toneForRof(3);
        t.tone.attackRate = static_cast<std::uint8_t>(r);
        auto chip = nativeChip();
        writeTone(chip, 0, t.tone);
        keyOn(chip, 0, t.tone);
        const auto s = renderMono(chip, static_cast<std::size_t>(attackMs[r] * 1.3e-3 * rate) + 2000);
        const auto env = envelopeDb(s, t.period);
        const double ms = static_cast<double>(firstAtOrAbove(env, -0.5)) * 1000.0 / rate;
        // The 15 percent governs up to rate 10 (3.5 ms allows 0.525 ms); from rate 11 on the fixed
        // 0.4 ms, about 20 samples, is the larger.
        EXPECT_NEAR(ms, attackMs[r], std::max(attackMs[r] * 0.15, 0.4)) << "R " << r;
    }
}

TEST(OplEnvelope, AttackRateFifteenIsImmediateAndZeroNeverMoves) {
    RofTone t = toneForRof(3);
    auto chip = nativeChip();
    writeTone(chip, 0, t.tone);
    keyOn(chip, 0, t.tone);
    const auto instant = renderMono(chip, 64);
    EXPECT_NEAR(rmsDb(instant, 0, 64), 0.0, 0.2);

    t.tone.attackRate = 0;
    auto still = nativeChip();
    writeTone(still, 0, t.tone);
    keyOn(still, 0, t.tone);
    EXPECT_TRUE(idleOutput(renderMono(still, opl::nativeRate), -2));
}

TEST(OplEnvelope, SustainLevelHoldsThreeDecibelsPerStepWhileTheKeyIsOn) {
    for (int sl = 1; sl <= 15; ++sl) {
        RofTone t = toneForRof(3);
        t.tone.decayRate = 12;
        t.tone.sustainLevel = static_cast<std::uint8_t>(sl);
        auto chip = nativeChip();
        writeTone(chip, 0, t.tone);
        keyOn(chip, 0, t.tone);
        const auto s = renderMono(chip, opl::nativeRate / 2);
        // Decay rate 12 at offset 3 falls 8157 dB/s, so even 42 dB take about 5 ms and both
        // windows, the first at 0.25 s, lie well inside the hold. Comparing them shows a level
        // that still drifts. 3200 samples are 100 whole periods.
        const double early = rmsDb(s, s.size() / 2, s.size() / 2 + 3200);
        const double late = rmsDb(s, s.size() - 3200);
        if (sl == 15) {
            // 93 dB down, below the last bit: only the idle -1s are left.
            EXPECT_TRUE(idleOutput(Samples(s.end() - 3200, s.end()), -2));
            continue;
        }
        EXPECT_NEAR(late, -3.01 * sl, 0.2) << "sustain level " << sl;
        EXPECT_NEAR(early, late, 0.05) << "sustain level " << sl;
    }
}

TEST(OplEnvelope, WithoutTheEnvelopeTypeBitReleaseBeginsAtTheSustainLevel) {
    RofTone t = toneForRof(3);
    t.tone.decayRate = 10;
    t.tone.sustainLevel = 4;
    t.tone.releaseRate = 4; // 31.9 dB/s at rof 3
    for (const bool hold : {true, false}) {
        t.tone.sustainHold = hold;
        auto chip = nativeChip();
        writeTone(chip, 0, t.tone);
        keyOn(chip, 0, t.tone);
        const auto s = renderMono(chip, opl::nativeRate);
        if (hold) {
            EXPECT_NEAR(rmsDb(s, s.size() - 3200), -12.04, 0.2);
        } else {
            // The key stays on here. The decay covers its 12 dB in about 6 ms, so by sample 5000
            // (0.1 s) the release rate alone sets the slope; the 18 dB needed from there take
            // about 0.56 s of the second rendered.
            EXPECT_NEAR(fallingSlope(s, t.period, 5000, 12.0), 31.9, 1.0);
        }
    }
}

TEST(OplEnvelope, KeyOffReleasesToSilence) {
    RofTone t = toneForRof(3);
    t.tone.releaseRate = 12;
    auto chip = nativeChip();
    writeTone(chip, 0, t.tone);
    keyOn(chip, 0, t.tone);
    renderMono(chip, 1000);
    keyOff(chip, 0, t.tone);
    // Release rate 12 at offset 3 falls 93 dB in about 570 samples, so these 2000 discarded ones
    // take the chip well past the end of the note.
    renderMono(chip, 2000);
    EXPECT_TRUE(idleOutput(renderMono(chip, 1000), -2));
}

} // namespace
