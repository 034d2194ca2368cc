// Every way of computing the chip's samples gives the per-sample model's: scenes that put
// the shortcuts to the test, rendered every way, are equal sample for sample.
#include "OplRenderWay.h"
#include "OplScript.h"
#include "opl/OplChip.h"
#include "opl/OplEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Scene = std::function<void(opl::OplChip&, const std::function<void(std::uint32_t)>& render)>;

void write(opl::OplChip& chip, int reg, int value) {
    chip.writeRegBuffered(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
}

// The scene's output, rendered in calls of 64 samples, the given way.
std::vector<std::int16_t> render(const Scene& scene, const opl_way::RenderWay& way) {
    opl::OplChip chip;
    way.applyTo(chip);
    std::vector<std::int16_t> out;
    scene(chip, [&](std::uint32_t frames) {
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t n = std::min(frames - done, 64u);
            const std::size_t at = out.size();
            out.resize(at + n);
            chip.generate(out.data() + at, n);
            done += n;
        }
    });
    return out;
}

void expectEveryWayExact(const Scene& scene) {
    const auto exact = render(scene, opl_way::plainModel());
    for (const opl_way::RenderWay& way : opl_way::everyWay())
        EXPECT_EQ(opl_way::firstDifference(render(scene, way), exact), "") << way.name;
}

TEST(OplShortcuts, ASnareStruckAfterASilenceSoundsTheSameEveryWay) {
    // The snare rings out, the chip stays silent for 1,000 frames, then the snare is struck
    // again: phases and noise must have run on through the silence.
    const Scene scene = [](opl::OplChip& chip, const auto& frames) {
        write(chip, 0x01, 0x20);
        for (const auto& [reg, value] : {std::pair{0x34, 0x21}, {0x54, 0x00}, {0x74, 0xF8}, {0x94, 0x0F},
                                         {0x31, 0x01}, {0x51, 0x00}, {0x71, 0xF8}, {0x91, 0x0F}})
            write(chip, reg, value);
        write(chip, 0xA7, 0x57);
        write(chip, 0xB7, 0x09);
        write(chip, 0xBD, 0x28); // rhythm mode, snare on
        frames(200);
        write(chip, 0xBD, 0x20);
        frames(1000);
        write(chip, 0xBD, 0x28);
        frames(2000);
    };
    const auto exact = render(scene, opl_way::plainModel());
    const auto strike = std::vector<std::int16_t>(exact.begin() + 1200, exact.end());
    EXPECT_GT(*std::max_element(strike.begin(), strike.end()), 1000);
    expectEveryWayExact(scene);
}

struct SignOnlyChannelCase {
    const char* name;
    int fnum;
    int block;
    int feedbackConnection; // register 0xC0
    int waves;              // modulator's in the low bits, carrier's above
};

// A channel whose operators stay silent: keyed on with attack rate 0, which starts the
// phases again from 0 but leaves the envelopes silent. Then, once, a loud stretch: both
// operators at full level for a while, and released fast, so that the feedback history
// holds more than signs when the channel turns sign-only.
Scene signOnlyChannel(const SignOnlyChannelCase& c) {
    return [c](opl::OplChip& chip, const auto& frames) {
        write(chip, 0x01, 0x20);
        for (const int slot : {0x00, 0x03}) {
            write(chip, 0x20 + slot, 0x21);
            write(chip, 0x40 + slot, 0x00);
            write(chip, 0x60 + slot, 0x00);
            write(chip, 0x80 + slot, 0x0F);
        }
        write(chip, 0xE0, c.waves & 3);
        write(chip, 0xE3, c.waves >> 2);
        write(chip, 0xC0, c.feedbackConnection);
        write(chip, 0xA0, c.fnum & 0xFF);
        write(chip, 0xB0, 0x20 | c.block << 2 | c.fnum >> 8);
        frames(2700);
        // Loud at once: attack rate 15 on a new key-on...
        write(chip, 0x60, 0xF0);
        write(chip, 0x63, 0xF0);
        write(chip, 0xB0, c.block << 2 | c.fnum >> 8);
        frames(1);
        write(chip, 0xB0, 0x20 | c.block << 2 | c.fnum >> 8);
        frames(300);
        // ...and release rate 15 takes them to sign-only within a few samples.
        write(chip, 0xB0, c.block << 2 | c.fnum >> 8);
        frames(1500);
    };
}

class OplSignOnlyChannel : public ::testing::TestWithParam<SignOnlyChannelCase> {};

TEST_P(OplSignOnlyChannel, GivesTheSignsOfItsPhasesEveryWay) {
    expectEveryWayExact(signOnlyChannel(GetParam()));
}

// Phase steps of 128, 256 and 512 a sample land the modulator exactly on index 0x200 (and
// stand there for 4, 2 and 1 samples), where the feedback decides its half; a step of 0
// stands at index 0 for ever.
INSTANTIATE_TEST_SUITE_P(Channels, OplSignOnlyChannel, ::testing::Values(
    SignOnlyChannelCase{"StandingFmFeedback1", 0x000, 0, 0x02, 0},
    SignOnlyChannelCase{"StandingFmFeedback7", 0x000, 0, 0x0E, 0},
    SignOnlyChannelCase{"Step128FmFeedback1", 0x100, 0, 0x02, 0},
    SignOnlyChannelCase{"Step128AdditiveFeedback4", 0x100, 0, 0x09, 0},
    SignOnlyChannelCase{"Step256FmFeedback7", 0x100, 1, 0x0E, 0},
    SignOnlyChannelCase{"Step512AdditiveFeedback1", 0x100, 2, 0x03, 0},
    SignOnlyChannelCase{"Step512FmNoFeedback", 0x100, 2, 0x00, 0},
    SignOnlyChannelCase{"MidFmFeedback5", 0x155, 4, 0x0A, 0},
    SignOnlyChannelCase{"FastestAdditiveFeedback6", 0x3FF, 7, 0x0D, 0},
    SignOnlyChannelCase{"HalfSineModulator", 0x155, 4, 0x0A, 0x1},
    SignOnlyChannelCase{"AbsoluteSineCarrier", 0x155, 4, 0x0B, 0x8},
    SignOnlyChannelCase{"NoSineAtAll", 0x155, 4, 0x0A, 0xB}),
    [](const ::testing::TestParamInfo<SignOnlyChannelCase>& info) { return std::string(info.param.name); });

TEST(OplShortcuts, LeavingRhythmModeHandsTheDrumsLastOutputsToTheirChannelsFeedback) {
    // All four drums silent but running: hi-hat and tom-tom 4 phase steps a sample
    // (F-number 0x100, block 4), the cymbal 8. At samples 254 and 255 the hi-hat's index is
    // 1016 and 1020 and the cymbal's the sample before 1000 and 1008: the metallic bit is 1;
    // the tom-tom's index is 1016 and 1020: both drums output -1. Rhythm mode ends before
    // sample 256, where both counters are back at index 0; channels 7 and 8 are additive
    // with feedback 7, so those -1s move their modulators to index 0x3FF: -1 each.
    const Scene scene = [](opl::OplChip& chip, const auto& frames) {
        write(chip, 0x01, 0x20);
        for (const int slot : {0x11, 0x12, 0x14, 0x15}) {
            write(chip, 0x20 + slot, slot == 0x15 ? 0x22 : 0x21);
            write(chip, 0x40 + slot, slot < 0x13 ? 0x00 : 0x3F);
            write(chip, 0x60 + slot, 0x00);
            write(chip, 0xE0 + slot, slot < 0x13 ? 0 : 2);
        }
        write(chip, 0xC7, 0x0F);
        write(chip, 0xC8, 0x0F);
        for (const int ch : {7, 8}) {
            write(chip, 0xA0 + ch, 0x00);
            write(chip, 0xB0 + ch, 0x11);
        }
        write(chip, 0xBD, 0x20);
        frames(256);
        write(chip, 0xBD, 0x00);
        frames(64);
    };
    EXPECT_EQ(render(scene, opl_way::plainModel())[256], -2);
    expectEveryWayExact(scene);
}

TEST(OplShortcuts, TheEnvelopesNextStepIsTheFirstSampleItsRateMovesOn) {
    for (unsigned rate = 4; rate < 48; ++rate) {
        const opl::EnvelopeRate r = opl::EnvelopeRate::of(rate / 4, rate % 4);
        for (std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 4ull, 5ull, 100ull, 8191ull, 16384ull, 16387ull, 1000003ull}) {
            std::uint64_t m = n;
            while (r.shift(m) == 0)
                ++m;
            ASSERT_EQ(r.nextStep(n), m) << "rate " << rate << " from sample " << n;
        }
    }
}

// Register scripts of corners that the chip's reference renders do not reach
// (tests/data/opl-scripts): every way gives the per-sample model's output, and each voice's
// part of it.
const std::string sceneDir = KESTPLAY_SOURCE_DIR "/tests/data/opl-scripts/";

struct SceneCase {
    const char* script;
    opl_way::RenderWay way;
    friend void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.script << ", " << c.way.name; }
};

class OplScene : public ::testing::TestWithParam<SceneCase> {};

TEST_P(OplScene, EveryWayGivesThePerSampleModelsOutputAndVoices) {
    const auto& [script, way] = GetParam();
    std::uint64_t end = 0;
    const auto writes = opl_script::load(sceneDir + script + ".txt", &end);
    const auto exact = opl_script::renderNative(writes, end, opl_way::plainModel());
    // A scene that stayed silent would put nothing to the test.
    ASSERT_GT(*std::max_element(exact.begin(), exact.end()), 2000);
    EXPECT_EQ(opl_way::firstDifference(opl_script::renderNative(writes, end, way), exact), "") << "the output";
    const auto exactParts = opl_script::renderParts(writes, end, opl_way::plainModel());
    const auto parts = opl_script::renderParts(writes, end, way);
    for (int v = 0; v < opl::voice::count; ++v)
        EXPECT_EQ(opl_way::firstDifference(parts.voices[v], exactParts.voices[v]), "") << "voice " << v;
}

std::vector<SceneCase> everySceneEveryWay() {
    std::vector<SceneCase> cases;
    for (const char* script : {"additive_bass_drum", "rhythm_off_feedback", "decay_rate_wakes"})
        for (const opl_way::RenderWay& way : opl_way::everyWay())
            if (!way.plain)
                cases.push_back({script, way});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Scripts, OplScene, ::testing::ValuesIn(everySceneEveryWay()),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             return std::string(info.param.script) + "_" + info.param.way.name;
                         });

} // namespace
