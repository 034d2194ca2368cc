// Mute keys and the live view in real time, through a pseudo-terminal and SDL's disk driver.
#include "AdlCompiler.h"
#include "DemoSoundtrack.h"
#include "FileClasses/adl/CWemuopl.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "music/MusicTracks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr std::size_t deviceChunk = 512; // frames per mixer call, as the device is opened
constexpr int menuRow = 16;               // loops for ever, rhythm mode
constexpr int introRow = 15;              // KEST0.ADL, track 2

std::vector<std::int16_t> deviceSamples(const std::filesystem::path& raw) {
    const Bytes bytes = readFileBytes(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
    return samples;
}

std::size_t firstSound(const std::vector<std::int16_t>& samples) {
    const auto sound = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
    return static_cast<std::size_t>(sound - samples.begin()) / 2;
}

TEST(RealTimeVoices, ASoloKeyLeavesTheOtherVoicesOutOnceTheConversionHasCaughtUp) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    ProcessOptions options = keysOnTerminal({{"Playing 16 Menu", "s3", 300ms}, {"solo 3", "q", 300ms}});
    options.environment["SDL_AUDIODRIVER"] = "disk";
    options.environment["SDL_DISKAUDIOFILE"] = raw.string();
    const auto result = runKestplay({"play", std::to_string(menuRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut) << result.err;
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    // The song starts within a block of the device, where its first sound lies as far in as
    // in a render of it.
    const auto device = deviceSamples(raw);
    const auto& row = musicTracks[menuRow];
    const auto song = referenceParts(demoFile(row.filename), row.track, static_cast<std::uint32_t>(device.size() / 2));
    const std::size_t start = firstSound(device) - firstSound(song.mix);
    const std::vector<std::int16_t> played(device.begin() + static_cast<long>(2 * start), device.end());
    const auto differs = std::mismatch(played.begin(), played.end(), song.mix.begin()).first;
    ASSERT_NE(differs, played.end()) << "the solo never began";
    // The mix up to the device's block that followed the key; from it on, once the
    // conversion to the device's rate has taken up the chip's samples it looks ahead to,
    // voice 3 alone, as the chip sounds it among the others.
    const std::size_t changed = start + static_cast<std::size_t>(differs - played.begin()) / 2;
    const std::size_t block = changed / deviceChunk * deviceChunk - start;
    EXPECT_GE(block, deviceChunk);
    std::size_t alone = played.size() / 2;
    while (alone > 0 && played[2 * alone - 2] == song.voices[2][2 * alone - 2])
        --alone;
    EXPECT_LT(alone, block + CWemuopl::latency(44100)) << "voice 3 alone only from frame " << alone
                                                       << ", the key's block at " << block;
    EXPECT_THAT(result.err, HasSubstr("solo 3"));
}

// Voice 1 holds a C4 and voice 2 a G4 for three seconds, on instruments 0 and 1; the
// driver's semitones sound a whole tone below the written names.
constexpr const char* heldNotes = R"(
.instrument Piano 0
    modulator mult=1 egtype=1 level=30 attack=15 decay=3 sustain=6 release=5
    carrier   mult=1 egtype=1 level=0 attack=15 decay=2 sustain=2 release=5
.instrument Flute 1
    modulator mult=1 egtype=1 level=42 attack=7 decay=2 sustain=1 release=5
    carrier   mult=1 egtype=1 level=8 attack=7 decay=1 sustain=1 release=5
.track 2 song
.program song 1 9 10
    start first
    start second
    stop
.program first 10 0 50
    chtempo 255
    instr Piano
    C4 220
    stop
.program second 11 1 50
    chtempo 255
    instr Flute
    G4 220
    stop
)";

TEST(RealTimeVoices, TheViewShowsEachVoicesNoteInstrumentAndKeyAndGoesAwayAtTheEnd) {
    TempDir dir;
    std::filesystem::create_directories(dir / "data");
    writeFileBytes(dir / "data" / "KEST0.ADL", AdlCompiler().compile(heldNotes, "held.adls").adl);
    ProcessOptions options = keysOnTerminal({{"ins  1 on", "q", 100ms}});
    const auto result = runKestplayIsolated({"play", "--view", std::to_string(introRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut) << result.err;
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("\n1         A#3   ins  0 on   |#"));
    EXPECT_THAT(result.err, HasSubstr("\n2         F4    ins  1 on   |#"));
    // Rows for every voice: in rhythm mode's absence the drums are names alone.
    EXPECT_THAT(result.err, HasSubstr("\n3                      off  |                                        |"));
    EXPECT_THAT(result.err, HasSubstr("\nbass drum\x1b[K"));
    // Drawn in place under the line, the cursor back at its end; cleared before the end.
    EXPECT_THAT(result.err, HasSubstr("\x1b[14A\r\x1b["));
    const std::size_t lastRow = result.err.rfind("ins  1 on");
    const std::size_t cleared = result.err.rfind("\x1b[J");
    ASSERT_NE(cleared, std::string::npos);
    EXPECT_GT(cleared, lastRow);
}

TEST(RealTimeVoices, TheViewIsDrawnOnlyOnATerminal) {
    TempDir dir;
    ProcessOptions options;
    options.environment["SDL_AUDIODRIVER"] = "disk";
    options.environment["SDL_DISKAUDIOFILE"] = (dir / "device.raw").string();
    options.environment["SDL_DISKAUDIODELAY"] = "0";
    const auto result = runKestplay({"play", "--view", "-t", "1", std::to_string(menuRow)}, dir.path(), options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("\x1b[")));
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("bass drum")));
}

} // namespace
