// Real-time playback and offline rendering give the very same samples, at every rate: the
// emulator's output and its conversion do not depend on how the audio device's callback
// slices it.
#include "AdlBuilder.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "WavReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Runs the player twice with the same song, rate and converter: once writing a WAV file, once
// playing into a raw file that takes the device's output. Both results are read as interleaved
// 16-bit stereo and lined up at their first non-zero sample. From there they must agree exactly
// over the length they share, which has to exceed four seconds so that a truncated run cannot
// pass.
constexpr int introRow = 15; // ends by itself after about five seconds

std::vector<std::int16_t> samplesOf(const Bytes& bytes, std::size_t from, std::size_t count) {
    // The count is in bytes, two to a sample, so an odd last byte is dropped. Copying rather than
    // casting the pointer avoids reading 16-bit values from a misaligned address.
    std::vector<std::int16_t> out(count / 2);
    std::memcpy(out.data(), bytes.data() + from, out.size() * 2);
    return out;
}

std::size_t firstNonZero(const std::vector<std::int16_t>& s) {
    const auto first = std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; });
    // Pure silence gives the vector's size, which is why the test checks both results against
    // their sizes before using them as positions.
    return static_cast<std::size_t>(first - s.begin());
}

struct RateCase {
    const char* option;
    std::uint32_t rate;
    const char* dac = "opl2";
};

class OplRealTime : public ::testing::TestWithParam<RateCase> {};

TEST_P(OplRealTime, PlaybackThroughTheSoundCardGivesTheSamplesOfTheOfflineRender) {
    TempDir dir;
    const char* rateOption = GetParam().option;
    const char* dac = GetParam().dac;
    ASSERT_EQ(runKestplay({"play", "--rate", rateOption, "--dac", dac, "-W", "intro.wav", std::to_string(introRow)},
                          dir.path())
                  .exitStatus,
              0);
    const Bytes wav = readFileBytes(dir / "intro.wav");
    const WavInfo info = readWavInfo(wav);
    ASSERT_EQ(info.error, "");
    ASSERT_EQ(info.bitsPerSample, 16);
    ASSERT_EQ(info.sampleRate, GetParam().rate);
    const auto offline = samplesOf(wav, info.dataOffset, info.dataBytes);
    // Two channels times the rate times four seconds, counted in samples, not frames: 352800 at
    // 44100 Hz.
    const std::size_t fourSeconds = 2u * GetParam().rate * 4;
    ASSERT_GT(offline.size(), fourSeconds);

    // SDL's disk driver stands in for the sound card, at full speed.
    ProcessOptions options;
    options.environment["SDL_AUDIODRIVER"] = "disk";
    options.environment["SDL_DISKAUDIOFILE"] = (dir / "device.raw").string();
    options.environment["SDL_DISKAUDIODELAY"] = "0";
    const auto played =
        runKestplay({"play", "--rate", rateOption, "--dac", dac, std::to_string(introRow)}, dir.path(), options);
    ASSERT_EQ(played.exitStatus, 0) << played.err;
    const Bytes raw = readFileBytes(dir / "device.raw");
    // Clearing the low two bits keeps only whole stereo frames of four bytes, so 4099 bytes count
    // as 4096.
    const auto device = samplesOf(raw, 0, raw.size() & ~std::size_t{3});

    // The device played silence until the song began; from there on, sample for sample.
    const std::size_t songStart = firstNonZero(offline);
    const std::size_t deviceStart = firstNonZero(device);
    ASSERT_LT(songStart, offline.size());
    ASSERT_LT(deviceStart, device.size());
    // The subtraction below is unsigned and would wrap round to a huge offset if the device's
    // sound came first.
    ASSERT_GE(deviceStart, songStart);
    const std::size_t offset = deviceStart - songStart;
    const std::size_t common = std::min(offline.size(), device.size() - offset);
    EXPECT_GT(common, fourSeconds) << "the device did not get the whole song";
    for (std::size_t i = 0; i < common; ++i)
        ASSERT_EQ(device[offset + i], offline[i]) << "frame " << i / 2 << (i % 2 ? ", right" : ", left");
}

INSTANTIATE_TEST_SUITE_P(Rates, OplRealTime,
                         ::testing::Values(RateCase{"44100", 44100}, RateCase{"48000", 48000},
                                           RateCase{"22050", 22050}, RateCase{"native", 49716},
                                           RateCase{"native", 49716, "linear"}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             // The converter is part of the name because the rate option alone
                             // repeats: native_opl2 and native_linear must differ, as test names
                             // have to be unique.
                             return std::string(info.param.option) + "_" + info.param.dac;
                         });

} // namespace
