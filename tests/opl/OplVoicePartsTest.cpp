// The chip's output taken apart voice by voice: the voices add up to the mix, every way the
// chip computes its samples; a voice left out of the mix changes nothing of the others.
#include "OplRenderWay.h"
#include "OplScript.h"
#include "opl/OplChip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

const std::string referenceDir = KESTPLAY_SOURCE_DIR "/tests/data/opl-reference/";
// Two seconds of each excerpt: notes, drums and silences enough.
constexpr std::size_t excerptSamples = 2 * opl::nativeRate;

using opl_script::Parts;
using opl_script::renderParts;

std::int32_t clip(std::int32_t value) {
    return std::clamp(value, std::int32_t{-32768}, std::int32_t{32767});
}

// The first sample where the heard voices' sum, clipped, is not the mix; -1 if none.
long firstMismatch(const Parts& parts, std::uint16_t heard, const std::vector<std::int16_t>& mix) {
    for (std::size_t i = 0; i < mix.size(); ++i) {
        std::int32_t sum = 0;
        for (int v = 0; v < opl::voice::count; ++v)
            if ((heard >> v) & 1)
                sum += parts.voices[v][i];
        if (clip(sum) != mix[i])
            return static_cast<long>(i);
    }
    return -1;
}

class OplVoiceParts : public ::testing::TestWithParam<std::string> {};

TEST_P(OplVoiceParts, TheVoicesAddUpToTheMixEveryWay) {
    const auto writes = opl_script::load(referenceDir + GetParam() + ".txt");
    const auto mix = opl_script::renderNative(writes, excerptSamples, opl_way::plainModel());
    for (const opl_way::RenderWay& way : {opl_way::plainModel(), opl_way::allShortcuts(),
                                          opl_way::RenderWay{"noShortcuts", false, opl::Shortcuts::none()}}) {
        const Parts parts = renderParts(writes, excerptSamples, way);
        // Taking the voices apart leaves the output as it is.
        EXPECT_EQ(opl_way::firstDifference(parts.mix, mix), "") << way.name;
        EXPECT_EQ(parts.whole, parts.mix) << way.name;
        EXPECT_EQ(firstMismatch(parts, 0x3FFF, parts.mix), -1) << way.name;
    }
}

TEST_P(OplVoiceParts, AMutedVoiceChangesNothingOfTheOthers) {
    const auto writes = opl_script::load(referenceDir + GetParam() + ".txt");
    const Parts all = renderParts(writes, excerptSamples, opl_way::allShortcuts());
    // The snare shares the hi-hat's phase and the noise; voice 1 is a melodic one.
    for (const int mutedVoice : {static_cast<int>(opl::voice::snare), 0}) {
        const auto heard = static_cast<std::uint16_t>(0x3FFF & ~(1u << mutedVoice));
        const Parts muted = renderParts(writes, excerptSamples, opl_way::allShortcuts(), heard);
        EXPECT_EQ(muted.voices, all.voices) << mutedVoice;
        EXPECT_EQ(muted.whole, all.mix) << mutedVoice;
        EXPECT_EQ(firstMismatch(muted, heard, muted.mix), -1) << mutedVoice;
        const auto& alone = all.voices[mutedVoice];
        if (std::any_of(alone.begin(), alone.end(), [](std::int16_t s) { return std::abs(int{s}) > 2; })) {
            EXPECT_NE(muted.mix, all.mix) << mutedVoice;
        }
    }
}

TEST_P(OplVoiceParts, ThroughTheDacEachPartIsWhatTheChipWouldPutOutPlayingItAlone) {
    const auto writes = opl_script::load(referenceDir + GetParam() + ".txt");
    const auto heard = static_cast<std::uint16_t>(0x3FFF & ~(1u << opl::voice::snare));
    const Parts linear = renderParts(writes, excerptSamples, opl_way::allShortcuts(), heard);
    const Parts dac = renderParts(writes, excerptSamples, opl_way::allShortcuts(), heard, opl::OutputStage::opl2Dac);
    const auto staged = [](const std::vector<std::int16_t>& samples) {
        std::vector<std::int16_t> out(samples.size());
        std::transform(samples.begin(), samples.end(), out.begin(),
                       [](std::int16_t s) { return opl::throughOpl2Dac(s); });
        return out;
    };
    EXPECT_EQ(dac.mix, staged(linear.mix));
    EXPECT_EQ(dac.whole, staged(linear.whole));
    for (int v = 0; v < opl::voice::count; ++v)
        EXPECT_EQ(dac.voices[v], staged(linear.voices[v])) << "voice " << v;
}

// The output with voices left out, and the whole mix beside it, with no voice asked for
// alone: what a render with muted voices asks of the chip.
struct Heard {
    std::vector<std::int16_t> mix;
    std::vector<std::int16_t> whole;
};

Heard renderHeard(const std::vector<opl_script::TimedWrite>& writes, const opl_way::RenderWay& way,
                  std::uint16_t heard, opl::OutputStage stage) {
    opl::OplChip chip;
    way.applyTo(chip);
    chip.setHeardVoices(heard);
    chip.setOutputStage(stage);
    Heard out{std::vector<std::int16_t>(excerptSamples), std::vector<std::int16_t>(excerptSamples)};
    std::size_t next = 0;
    for (std::size_t done = 0; done < excerptSamples;) {
        const std::size_t until = std::min(excerptSamples, done + 1000);
        for (; next < writes.size() && writes[next].sample < until; ++next)
            chip.writeRegAt(writes[next].sample, writes[next].reg, writes[next].value);
        const auto n = static_cast<std::uint32_t>(until - done);
        // Half the calls with the whole mix, half without.
        if ((done / 1000) % 2 == 0)
            chip.generateParts(out.mix.data() + done, n, out.whole.data() + done, {});
        else
            chip.generate(out.mix.data() + done, n);
        done = until;
    }
    return out;
}

TEST_P(OplVoiceParts, MutedVoicesLeaveTheSameOutputAndWholeMixEveryWay) {
    const auto writes = opl_script::load(referenceDir + GetParam() + ".txt");
    // Voice 1 and the bass drum muted; the hi-hat and the cymbal, which share their phase
    // bits with the heard snare and tom-tom; every drum.
    for (const std::uint16_t muted : {static_cast<std::uint16_t>(1u << 0 | 1u << opl::voice::bassDrum),
                                      static_cast<std::uint16_t>(1u << opl::voice::hiHat | 1u << opl::voice::cymbal),
                                      static_cast<std::uint16_t>(0x1F << opl::voice::bassDrum)}) {
        const auto heard = static_cast<std::uint16_t>(0x3FFF & ~muted);
        for (const opl::OutputStage stage : {opl::OutputStage::linear, opl::OutputStage::opl2Dac}) {
            const Parts exact = renderParts(writes, excerptSamples, opl_way::plainModel(), heard, stage);
            for (const opl_way::RenderWay& way : opl_way::everyWay()) {
                const Heard got = renderHeard(writes, way, heard, stage);
                EXPECT_EQ(opl_way::firstDifference(got.mix, exact.mix), "") << way.name << ", muted " << muted;
                for (std::size_t at = 0; at < excerptSamples; at += 2000) {
                    const std::size_t end = std::min(excerptSamples, at + 1000);
                    ASSERT_EQ(opl_way::firstDifference(got.whole, exact.whole, at, end), "")
                        << way.name << ", muted " << muted;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DemoExcerpts, OplVoiceParts, ::testing::Values("song2", "song6", "song16"));

TEST(OplVoicePeaks, AreEachVoicesLargestOutput) {
    const auto writes = opl_script::load(referenceDir + "song16.txt");
    opl::OplChip chip;
    chip.takeVoicePeaks(); // starts the watch
    std::size_t next = 0;
    std::vector<std::int16_t> mix(4096);
    std::array<std::vector<std::int16_t>, opl::voice::count> buffers;
    std::array<std::int16_t*, opl::voice::count> voices;
    for (int v = 0; v < opl::voice::count; ++v) {
        buffers[v].resize(4096);
        voices[v] = buffers[v].data();
    }
    for (; next < writes.size() && writes[next].sample < 40 * 4096; ++next)
        chip.writeRegAt(writes[next].sample, writes[next].reg, writes[next].value);
    for (int block = 0; block < 40; ++block) {
        chip.generateParts(mix.data(), 4096, nullptr, voices);
        const auto peaks = chip.takeVoicePeaks();
        for (int v = 0; v < opl::voice::count; ++v) {
            int largest = 0;
            for (const std::int16_t s : buffers[v])
                largest = std::max(largest, std::abs(int{s}));
            EXPECT_EQ(peaks[v], largest) << "voice " << v << " block " << block;
        }
    }
}

} // namespace

namespace {

void write(opl::OplChip& chip, int reg, int value) {
    chip.writeRegBuffered(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
}

// The voices that give more than an idle chip's -1s in `frames` frames after the writes.
std::vector<int> soundingVoices(opl::OplChip& chip, std::uint32_t frames) {
    std::vector<std::int16_t> mix(frames);
    std::array<std::vector<std::int16_t>, opl::voice::count> buffers;
    std::array<std::int16_t*, opl::voice::count> voices;
    for (int v = 0; v < opl::voice::count; ++v) {
        buffers[v].resize(frames);
        voices[v] = buffers[v].data();
    }
    chip.generateParts(mix.data(), frames, nullptr, voices);
    std::vector<int> sounding;
    for (int v = 0; v < opl::voice::count; ++v)
        if (std::any_of(buffers[v].begin(), buffers[v].end(), [](std::int16_t s) { return std::abs(int{s}) > 2; }))
            sounding.push_back(v);
    return sounding;
}

// An operator (by its register offset) that sounds at once, at full level.
void loudOperator(opl::OplChip& chip, int slot) {
    write(chip, 0x20 + slot, 0x21);
    write(chip, 0x40 + slot, 0x00);
    write(chip, 0x60 + slot, 0xF0);
    write(chip, 0x80 + slot, 0x0F);
}

struct DrumCase {
    unsigned key;  // its bit in 0xBD
    int voice;
};

class OplVoicePartOf : public ::testing::TestWithParam<DrumCase> {};

// Each drum struck alone is heard in its own part and in no other.
TEST_P(OplVoicePartOf, ADrumStruckAloneIsHeardInItsOwnPart) {
    for (const opl_way::RenderWay& way : {opl_way::plainModel(), opl_way::allShortcuts()}) {
        opl::OplChip chip;
        way.applyTo(chip);
        for (const int slot : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15})
            loudOperator(chip, slot);
        for (const int channel : {6, 7, 8}) {
            write(chip, 0xA0 + channel, 0x57);
            write(chip, 0xB0 + channel, 0x09);
        }
        write(chip, 0xBD, 0x20 | GetParam().key);
        EXPECT_EQ(soundingVoices(chip, 2000), std::vector<int>{GetParam().voice}) << way.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Drums, OplVoicePartOf, ::testing::Values(
    DrumCase{0x10, opl::voice::bassDrum}, DrumCase{0x08, opl::voice::snare}, DrumCase{0x04, opl::voice::tomTom},
    DrumCase{0x02, opl::voice::cymbal}, DrumCase{0x01, opl::voice::hiHat}));

TEST(OplVoicePartOf, AMelodicChannelIsHeardInTheVoiceOfItsNumber) {
    for (const bool additive : {false, true}) {
        opl::OplChip chip;
        loudOperator(chip, 0x09); // channel 4's modulator and carrier by their register offsets
        loudOperator(chip, 0x0C);
        write(chip, 0xC4, additive ? 1 : 0);
        write(chip, 0xA4, 0x57);
        write(chip, 0xB4, 0x31);
        EXPECT_EQ(soundingVoices(chip, 2000), std::vector<int>{4}) << additive;
    }
}

} // namespace
