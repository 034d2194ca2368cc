// The OPL2's output stage in the render: after the chip's sum, before the volume, the fade
// and the conversion to other rates, on every demo track.
#include "DemoSoundtrack.h"
#include "FileClasses/adl/RateConverter.h"
#include "music/MusicTracks.h"
#include "opl/OplDac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int nativeRate = RateConverter::nativeRate;
constexpr std::uint32_t twentySeconds = 20 * 44100;

class DacStage : public ::testing::TestWithParam<int> {};

TEST_P(DacStage, TheNativeAudioIsTheLinearSumThroughTheDac) {
    const MusicTrackEntry& row = musicTracks[static_cast<std::size_t>(GetParam())];
    const Bytes file = demoFile(row.filename);
    const auto linear = referenceAudio(file, row.track, twentySeconds, nativeRate, DacFormat::linear);
    const auto opl2 = referenceAudio(file, row.track, twentySeconds, nativeRate, DacFormat::opl2);
    ASSERT_EQ(opl2.size(), linear.size());
    ASSERT_GT(linear.size(), 0u);
    for (std::size_t i = 0; i < linear.size(); ++i)
        ASSERT_EQ(opl2[i], opl::throughOpl2Dac(linear[i])) << "frame " << i / 2;
}

INSTANTIATE_TEST_SUITE_P(EveryDemoTrack, DacStage, ::testing::Range(0, 32),
                         [](const ::testing::TestParamInfo<int>& info) { return "track" + std::to_string(info.param); });

// At another rate the audio is the chip's samples through the DAC, converted: the stage
// comes before the conversion.
TEST(DacStage, ComesBeforeTheConversion) {
    constexpr int menuRow = 16;
    const MusicTrackEntry& row = musicTracks[menuRow];
    const Bytes file = demoFile(row.filename);
    const auto native = referenceAudio(file, row.track, twentySeconds, nativeRate, DacFormat::opl2);
    const auto audio = referenceAudio(file, row.track, twentySeconds, 44100, DacFormat::opl2);
    std::vector<std::int16_t> left(native.size() / 2);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = native[2 * i];
    RateConverter converter(44100);
    converter.push(left.data(), left.size());
    const std::size_t frames = std::min(converter.available(), audio.size() / 2);
    ASSERT_GT(frames, 19u * 44100);
    std::vector<std::int16_t> converted(2 * frames);
    converter.pull(converted.data(), frames);
    EXPECT_TRUE(std::equal(converted.begin(), converted.end(), audio.begin()));
}

} // namespace
