#include "OplScript.h"
#include "OplTone.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace opl_tone;
using namespace signal_measure;

bool allZero(const std::vector<std::int16_t>& s) {
    return std::all_of(s.begin(), s.end(), [](std::int16_t v) { return v == 0; });
}

// A chip playing a held 440 Hz note on channel 0.
opl::OplChip playing() {
    opl::OplChip chip;
    OplTone tone;
    writeTone(chip, 0, tone);
    keyOn(chip, 0, tone);
    return chip;
}

TEST(OplChip, IsSilentAfterResetAndResetSilencesAPlayingNote) {
    opl::OplChip fresh;
    EXPECT_TRUE(allZero(renderMono(fresh, 10000)));

    auto chip = playing();
    EXPECT_GT(rmsDb(renderMono(chip, 4410)), -3.0);
    chip.reset();
    EXPECT_TRUE(allZero(renderMono(chip, 10000)));
}

TEST(OplChip, WritesExactlyOneValuePerSampleAndNothingForZeroSamples) {
    auto chip = playing();
    constexpr std::int16_t guard = 0x5A5A;
    std::vector<std::int16_t> buffer(300 + 16, guard);
    chip.generate(buffer.data(), 0);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::int16_t v) { return v == guard; }));

    chip.generate(buffer.data(), 300);
    EXPECT_TRUE(std::all_of(buffer.begin() + 300, buffer.end(), [](std::int16_t v) { return v == guard; }));
    const std::vector<std::int16_t> written(buffer.begin(), buffer.begin() + 300);
    EXPECT_GT(std::count_if(written.begin(), written.end(), [](std::int16_t v) { return v != guard && v != 0; }), 250);
}

TEST(OplChip, ZeroFramesDoNotAdvanceTheChip) {
    auto a = playing();
    auto b = playing();
    std::int16_t none[1] = {0};
    for (int i = 0; i < 100; ++i)
        b.generate(none, 0);
    EXPECT_EQ(renderMono(a, 5000), renderMono(b, 5000));
}

TEST(OplChip, OutputDoesNotDependOnHowTheFramesAreSplitIntoCalls) {
    auto whole = playing();
    auto pieces = playing();
    const auto expected = renderMono(whole, 20000);
    std::vector<std::int16_t> got(expected.size());
    const std::uint32_t sizes[] = {1, 7, 300, 2, 1024, 4097, 33, 1};
    std::size_t done = 0;
    for (int k = 0; done < 20000; ++k) {
        const std::uint32_t n = std::min<std::uint32_t>(sizes[k % 8], static_cast<std::uint32_t>(20000 - done));
        pieces.generate(got.data() + done, n);
        done += n;
    }
    EXPECT_EQ(got, expected);
}

TEST(OplChip, WritesBetweenTwoCallsAreHeardFromTheSecondCallInOrder) {
    // Key-on then key-off in the same gap: the note never attacks. The other order sounds.
    for (const bool offLast : {true, false}) {
        opl::OplChip chip;
        OplTone tone;
        tone.attackRate = 12;
        writeTone(chip, 0, tone);
        EXPECT_TRUE(idleOutput(renderMono(chip, 441), -2));
        if (offLast) {
            keyOn(chip, 0, tone);
            keyOff(chip, 0, tone);
        } else {
            keyOff(chip, 0, tone);
            keyOn(chip, 0, tone);
        }
        const auto next = renderMono(chip, 4410);
        if (offLast)
            EXPECT_TRUE(idleOutput(next, -2));
        else
            EXPECT_GT(rmsDb(next), -3.0);
    }
    // The last of several F-number writes sets the pitch.
    for (const std::uint16_t last : {0x244, 0x1B0}) {
        auto chip = playing();
        renderMono(chip, 100);
        for (const std::uint16_t fnum : {std::uint16_t(0x1B0 + 0x244 - last), last}) {
            chip.writeRegBuffered(0xA0, static_cast<std::uint8_t>(fnum & 0xFF));
            chip.writeRegBuffered(0xB0, static_cast<std::uint8_t>(0x20 | (4 << 2) | (fnum >> 8)));
        }
        const double expected = last * 49716.0 * 16 / 1048576.0;
        EXPECT_NEAR(frequencyHz(renderMono(chip, opl::nativeRate), opl::nativeRate), expected, expected * 0.0005);
    }
}

TEST(OplChip, LosesNoneOfManyWritesBetweenTwoCalls) {
    auto chip = playing();
    renderMono(chip, 100);
    // 200000 level writes, the last one 48 steps down (36 dB).
    for (int i = 0; i < 200000; ++i)
        chip.writeRegBuffered(0x43, static_cast<std::uint8_t>(i % 64));
    chip.writeRegBuffered(0x43, 48);
    EXPECT_NEAR(rmsDb(renderMono(chip, 44100)), -36.0, 0.3);
}

TEST(OplChip, WritesHandedOverFarAheadAreAppliedAtTheirSamplesWhateverTheCallSizes) {
    // A held note whose level changes on every one of 20,000 samples: handed over just
    // before the call that needs them, in calls of 1, 613 and 4,096 samples, or all before
    // the first call.
    std::vector<opl_script::TimedWrite> writes =
        opl_script::parse("01=20 20=01 40=3F 23=21 63=F0 A0=44 B0=32");
    constexpr std::size_t samples = 20000;
    for (std::uint64_t n = 1; n < samples; ++n)
        writes.push_back({n, 0x43, static_cast<std::uint8_t>(n * 7 % 48)});
    const auto justInTime = opl_script::renderNative(writes, samples, opl_way::allShortcuts(), 1);
    for (const std::uint32_t call : {613u, 4096u, static_cast<std::uint32_t>(samples)})
        EXPECT_EQ(opl_way::firstDifference(opl_script::renderNative(writes, samples, opl_way::allShortcuts(), call),
                                           justInTime),
                  "")
            << "calls of " << call;
}

TEST(OplChip, ChannelsAddUpAndTheSumClipsToSixteenBits) {
    auto one = nativeChip();
    auto nine = nativeChip();
    OplTone tone;
    writeTone(one, 0, tone);
    keyOn(one, 0, tone);
    for (int ch = 0; ch < 9; ++ch)
        writeTone(nine, ch, tone);
    for (int ch = 0; ch < 9; ++ch)
        keyOn(nine, ch, tone);
    const auto single = renderMono(one, 20000);
    const auto s = renderMono(nine, 20000);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
    for (std::size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(s[i], std::clamp(9 * single[i], -32768, 32767)) << i;
}

TEST(OplChip, IgnoresTheSecondRegisterBank) {
    opl::OplChip chip;
    OplTone tone;
    writeTone(chip, 0, tone);
    chip.writeRegBuffered(0x1B0, 0x31); // key-on, had it been the first bank
    chip.writeRegBuffered(0x105, 0x01);
    EXPECT_TRUE(idleOutput(renderMono(chip, 4410), -2));
    chip.writeRegBuffered(0x143, 0x3F); // the first bank's carrier stays at full level
    keyOn(chip, 0, tone);
    EXPECT_GT(rmsDb(renderMono(chip, 4410)), -3.0);
}

TEST(OplChip, ConnectionModulatesOrAddsAndFeedbackAltersTheFirstOperator) {
    // Channel 0 with both operators at full level, at the same pitch.
    const auto render = [](int connection) {
        auto chip = nativeChip();
        for (const int slot : {0x00, 0x03}) {
            chip.writeRegBuffered(static_cast<std::uint16_t>(0x20 + slot), 0x21);
            chip.writeRegBuffered(static_cast<std::uint16_t>(0x40 + slot), 0x00);
            chip.writeRegBuffered(static_cast<std::uint16_t>(0x60 + slot), 0xF0);
        }
        chip.writeRegBuffered(0xC0, static_cast<std::uint8_t>(connection));
        chip.writeRegBuffered(0xA0, 0x00);
        chip.writeRegBuffered(0xB0, 0x20 | (6 << 2) | 2); // F-number 0x200, block 6: 32 samples
        return renderMono(chip, 32 * 200);
    };
    const auto additive = render(0x01);
    // Two equal sines in phase: twice the amplitude, still a sine.
    EXPECT_NEAR(rmsDb(additive, 320), 6.02, 0.05);
    EXPECT_LT(spectralFlatness(additive), 0.01);
    const auto fm = render(0x00);
    const auto feedback = render(0x09); // additive with feedback 4
    EXPECT_NEAR(rmsDb(fm, 320), 0.0, 0.5);     // the carrier's level, its spectrum spread
    EXPECT_NE(fm, render(0x01));
    EXPECT_NE(feedback, additive);
    // Both stay periodic at the channel's pitch.
    EXPECT_GT(autocorrelationPeak(fm, 32, 32), 0.99);
    EXPECT_GT(autocorrelationPeak(feedback, 32, 32), 0.99);
}

// The modulator alone (added, its carrier silent), with a period of 256 samples.
Samples feedbackVoice(int feedback) {
    auto chip = nativeChip();
    chip.writeRegBuffered(0x01, 0x20); // the silent carrier's absolute sine adds nothing
    OplTone tone;
    tone.fnum = 0x100;
    tone.block = 4;
    tone.totalLevel = 63;
    tone.attackRate = 0;
    tone.waveform = 2;
    writeTone(chip, 0, tone);
    for (const auto& [reg, value] : {std::pair{0x20, 0x21}, {0x40, 0x00}, {0x60, 0xF0}, {0xE0, 0x00}})
        chip.writeRegBuffered(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
    chip.writeRegBuffered(0xC0, static_cast<std::uint8_t>(feedback << 1 | 1));
    keyOn(chip, 0, tone);
    return renderMono(chip, 8192);
}

TEST(OplChip, FeedbackLevelsBendTheModulatorByTheirModulationIndex) {
    // Feedback k feeds the operator's output back into its phase with modulation index
    // beta = pi/16 x 2^(k - 1). A sine fed back so has harmonics 2/(n beta) J_n(n beta):
    // second to first J_2(2 beta) / (2 J_1(beta)), worked out from the Bessel functions.
    // Beyond level 4 (beta = pi/2) that series no longer describes the tone; levels 3 to 7
    // are pinned sample for sample by the demo-song references.
    const std::pair<int, double> secondToFirst[] = {{1, 0.0974}, {2, 0.1901}, {3, 0.3438}, {4, 0.4282}};
    for (const auto& [level, ratio] : secondToFirst) {
        const auto s = feedbackVoice(level);
        const double measured = harmonicAmplitude(s, 256, 2, 4096) / harmonicAmplitude(s, 256, 1, 4096);
        EXPECT_NEAR(measured, ratio, ratio * (level < 4 ? 0.03 : 0.06)) << "feedback " << level;
    }
    // Without feedback, a pure sine.
    const auto plain = feedbackVoice(0);
    EXPECT_LT(harmonicAmplitude(plain, 256, 2, 4096), 1.0);
    EXPECT_NEAR(harmonicAmplitude(plain, 256, 1, 4096), 4085.0, 2.0);
}

} // namespace
