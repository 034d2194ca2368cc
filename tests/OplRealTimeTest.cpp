// Real-time playback and offline rendering give the very same samples: the emulator's
// output does not depend on how the audio device's callback slices it.
#include "AdlBuilder.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int introRow = 15; // ends by itself after about five seconds

std::uint32_t le32(const Bytes& d, std::size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

std::vector<std::int16_t> samplesOf(const Bytes& bytes, std::size_t from, std::size_t count) {
    std::vector<std::int16_t> out(count / 2);
    std::memcpy(out.data(), bytes.data() + from, out.size() * 2);
    return out;
}

// The sample data of a 16-bit PCM WAV file, whatever other chunks it holds.
std::vector<std::int16_t> wavSamples(const Bytes& file) {
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = le32(file, at + 4);
        if (std::memcmp(file.data() + at, "data", 4) == 0)
            return samplesOf(file, at + 8, std::min<std::size_t>(size, file.size() - at - 8));
        at += 8 + size + (size & 1);
    }
    return {};
}

std::size_t firstNonZero(const std::vector<std::int16_t>& s) {
    return static_cast<std::size_t>(std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; }) - s.begin());
}

TEST(OplRealTime, PlaybackThroughTheSoundCardGivesTheSamplesOfTheOfflineRender) {
    TempDir dir;
    ASSERT_EQ(runKestplay({"play", "-W", "intro.wav", std::to_string(introRow)}, dir.path()).exitStatus, 0);
    const auto offline = wavSamples(readFileBytes(dir / "intro.wav"));
    ASSERT_GT(offline.size(), 2u * 44100 * 4);

    // SDL's disk driver stands in for the sound card, at full speed.
    ProcessOptions options;
    options.environment["SDL_AUDIODRIVER"] = "disk";
    options.environment["SDL_DISKAUDIOFILE"] = (dir / "device.raw").string();
    options.environment["SDL_DISKAUDIODELAY"] = "0";
    const auto played = runKestplay({"play", std::to_string(introRow)}, dir.path(), options);
    ASSERT_EQ(played.exitStatus, 0) << played.err;
    const Bytes raw = readFileBytes(dir / "device.raw");
    const auto device = samplesOf(raw, 0, raw.size() & ~std::size_t{3});

    // The device played silence until the song began; from there on, sample for sample.
    const std::size_t songStart = firstNonZero(offline);
    const std::size_t deviceStart = firstNonZero(device);
    ASSERT_LT(songStart, offline.size());
    ASSERT_LT(deviceStart, device.size());
    ASSERT_GE(deviceStart, songStart);
    const std::size_t offset = deviceStart - songStart;
    const std::size_t common = std::min(offline.size(), device.size() - offset);
    EXPECT_GT(common, 2u * 44100 * 4) << "the device did not get the whole song";
    for (std::size_t i = 0; i < common; ++i)
        ASSERT_EQ(device[offset + i], offline[i]) << "frame " << i / 2 << (i % 2 ? ", right" : ", left");
}

} // namespace
