// The play subcommand through the real executable on the bundled demo soundtrack.
#include "DemoSoundtrack.h"
#include "music/MusicTracks.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "VgmReader.h"
#include "Version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <numeric>
#include <string>

namespace {

constexpr int introRow = 15;    // ends by itself after about five seconds
constexpr int loopingRow = 16;  // Menu: loops for ever

// The number given to kestplay on the command line is also the index into musicTracks, so row(15)
// is the table's sixteenth entry. The index is not checked: callers pass only the constants above.
const MusicTrackEntry& row(int n) {
    return musicTracks[static_cast<std::size_t>(n)];
}

TEST(PlayEndToEnd, OfflineVgmHoldsExactlyTheRegisterWritesAndWaitsOfTheRender) {
    TempDir dir;
    const auto result = runKestplay({"play", "-V", "intro.vgm", std::to_string(introRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("Now playing KEST0.ADL!"), std::string::npos) << result.err;

    const Bytes vgm = readFileBytes(dir / "intro.vgm");
    const VgmCommands commands = decodeVgmCommands(vgm);
    // A stream that breaks off fails here with the decoder's error, before its partial writes are
    // compared.
    ASSERT_TRUE(commands.ended) << commands.error;
    // The limit is 60 seconds in samples, 2646000, far beyond the song's five seconds, so the
    // reference is the whole song.
    const auto song = referenceWrites(demoFile(row(introRow).filename), row(introRow).track, 44100 * 60);
    ASSERT_GT(song.size(), 100u);
    // The recording sets up the chip before the first note, so the expected list is those writes
    // followed by the song's. The comparison covers the order and the waits too, as each VgmWrite
    // carries its delta.
    std::vector<VgmWrite> expected = chipSetupWrites();
    expected.insert(expected.end(), song.begin(), song.end());
    EXPECT_EQ(commands.writes, expected);

    // The song ends by itself: it does not loop, and its last notes ring out after its
    // last write.
    const std::uint32_t total = std::accumulate(expected.begin(), expected.end(), 0u,
                                                [](std::uint32_t sum, const VgmWrite& w) { return sum + w.delta; });
    EXPECT_GT(commands.trailingWait, 0u);
    // The ring-out is counted in samples: it may last up to 10 seconds, 441000 samples.
    EXPECT_LT(commands.trailingWait, 10u * 44100);
    // The header's sample count includes the ring-out, whereas total stops at the last write.
    EXPECT_EQ(readLE32(vgm, 0x18), total + commands.trailingWait);
    // Loop offset and loop length are both zero in a VGM that does not loop.
    EXPECT_EQ(readLE32(vgm, 0x1C), 0u);
    EXPECT_EQ(readLE32(vgm, 0x20), 0u);
    // The end-of-file offset counts from its own position, byte 4: a file of 1000 bytes stores
    // 996.
    EXPECT_EQ(readLE32(vgm, 0x04), vgm.size() - 4);
    EXPECT_NEAR(total / 44100.0, 5.0, 0.5);
}

TEST(PlayEndToEnd, AVgmIsTaggedAndAVgzIsTheVgmCompressed) {
    TempDir dir;
    ASSERT_EQ(runKestplay({"play", "-V", "menu.vgm", std::to_string(loopingRow)}, dir.path()).exitStatus, 0);
    ASSERT_EQ(runKestplay({"play", "-V", "menu.vgz", std::to_string(loopingRow)}, dir.path()).exitStatus, 0);
    const Bytes vgm = readFileBytes(dir / "menu.vgm");
    const Bytes vgz = readFileBytes(dir / "menu.vgz");
    // The two files come from separate runs, so this also requires that a second run records the
    // same bytes.
    EXPECT_EQ(gunzip(vgz), vgm);
    EXPECT_LT(vgz.size(), vgm.size() / 2);

    const std::vector<std::string> tag = readGd3(vgm);
    ASSERT_EQ(tag.size(), 11u);
    EXPECT_EQ(tag[0], "Menu");                     // track title
    EXPECT_EQ(tag[1], "");                         // ... in the original language
    EXPECT_EQ(tag[2], "Kest");                     // game
    EXPECT_EQ(tag[3], "");
    EXPECT_EQ(tag[4], "IBM PC/AT");                // system
    EXPECT_EQ(tag[5], "");
    EXPECT_EQ(tag[6], "");                         // author
    EXPECT_EQ(tag[7], "");
    EXPECT_EQ(tag[8], "");                         // release date
    EXPECT_EQ(tag[9], std::string("kestplay ") + kestplayVersion); // ripper
    // rfind with position 0 can match only at the start, which makes this a prefix test; the
    // loop's start time after it is left open.
    EXPECT_EQ(tag[10].rfind("KEST7.ADL, track 6. The song loops: the loop starts at ", 0), 0u) << tag[10];
    // The tag follows the end command; the file's length counts it.
    EXPECT_EQ(readLE32(vgm, 0x04), vgm.size() - 4);
    // The tag's offset counts from 0x14, where it is stored: a tag at 0x500 is stored as 0x4EC,
    // and 0x14 + 0x4EC - 1 gives 0x4FF, the byte just before the tag.
    EXPECT_EQ(vgm[0x14 + readLE32(vgm, 0x14) - 1], 0x66);
}

TEST(PlayEndToEnd, TheLastOfTwoVgmOptionsIsWritten) {
    TempDir dir;
    const auto result = runKestplay({"play", "-V", "first.vgm", "-V", "second.vgm", std::to_string(introRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "first.vgm"));
    EXPECT_TRUE(decodeVgmCommands(readFileBytes(dir / "second.vgm")).ended);
}

// SDL's disk driver writes the sound to a file instead of a device, so real-time playback can be
// tested without sound hardware. Callers may add to the returned options before the run.
ProcessOptions diskAudio(const std::filesystem::path& output) {
    ProcessOptions options;
    options.environment["SDL_AUDIODRIVER"] = "disk";
    options.environment["SDL_DISKAUDIOFILE"] = output.string();
    return options;
}

TEST(PlayEndToEnd, RealTimePlaybackPlaysASongToItsEndAndExitsZero) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    auto options = diskAudio(raw);
    options.environment["SDL_DISKAUDIODELAY"] = "0"; // as fast as it renders
    // A playback that never finishes becomes a failed test after 30 seconds instead of blocking
    // the suite.
    options.timeout = std::chrono::seconds(30);
    const auto result = runKestplay({"play", std::to_string(introRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, ::testing::HasSubstr("Now playing KEST0.ADL!\nPlaying 15 Intro\n"));
    // The device got at least the song's five seconds of stereo 16-bit sound, not silence.
    const Bytes played = readFileBytes(raw);
    // Four seconds at 4 bytes a frame (two channels of 2 bytes) are 705600 bytes, which leaves a
    // margin below the 882000 of five full seconds.
    EXPECT_GE(played.size(), 4u * 44100 * 4);
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](std::uint8_t b) { return b != 0; }));
}

// Without a sound card, real-time playback ends with kestplay's own words, what failed and
// what to do instead, and none of the sound library's: ALSA, given a configuration that
// knows no device, lists what it could not use. Under -v that is shown too.
TEST(PlayEndToEnd, RealTimePlaybackWithoutAnAudioDeviceSaysWhatToDo) {
    TempDir dir;
    ProcessOptions alsaWithoutDevice;
    alsaWithoutDevice.environment["SDL_AUDIODRIVER"] = "alsa";
    alsaWithoutDevice.environment["ALSA_CONFIG_PATH"] = "/dev/null";
    ProcessOptions noSuchDriver;
    noSuchDriver.environment["SDL_AUDIODRIVER"] = "nosuchdriver";
    // Both broken set-ups run with play and with jukebox, four runs in all, since each command
    // opens the device.
    for (const auto& [options, reason] : {std::pair{alsaWithoutDevice, "ALSA: Couldn't open audio device"},
                                          std::pair{noSuchDriver, "Audio target 'nosuchdriver' not available"}}) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"-q", "play", std::to_string(introRow)},
                                                     std::vector<std::string>{"-q", "jukebox"}}) {
            SCOPED_TRACE(commandLineText(args) + " with " + reason);
            const auto result = runKestplay(args, dir.path(), options);
            EXPECT_EQ(result.exitStatus, 2);
            const auto lines = splitLines(result.err);
            // Exactly two lines means that nothing printed by the sound library got in between.
            ASSERT_EQ(lines.size(), 2u) << result.err;
            // Only the ALSA reason is followed by the system's error text; for the unknown driver
            // the line ends after "not available".
            EXPECT_EQ(lines[0], std::string("kestplay: Cannot open the audio device: ") + reason +
                                    (std::string(reason).rfind("ALSA", 0) == 0 ? ": No such file or directory" : ""));
            EXPECT_THAT(lines[1], ::testing::StartsWith("kestplay: Without a sound card, render into files instead "
                                                        "('kestplay play -W song.flac TRACK'"));
            EXPECT_THAT(lines[1], ::testing::HasSubstr("SDL_AUDIODRIVER"));
        }
    }
    const auto verbose = runKestplay({"-q", "-v", "play", std::to_string(introRow)}, dir.path(), alsaWithoutDevice);
    EXPECT_EQ(verbose.exitStatus, 2);
    EXPECT_THAT(verbose.err, ::testing::HasSubstr("ALSA lib"));
}

TEST(PlayEndToEnd, OfflineRenderingNeedsNoAudioDevice) {
    TempDir dir;
    ProcessOptions options;
    // A run that tried to open this driver would end with status 2, as in the test above, so
    // status 0 shows that recording never needs it.
    options.environment["SDL_AUDIODRIVER"] = "nosuchdriver";
    const auto result = runKestplay({"play", "-V", "out.vgm", std::to_string(introRow)}, dir.path(), options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const auto writes = decodeVgmCommands(readFileBytes(dir / "out.vgm")).writes;
    const auto song = referenceWrites(demoFile(row(introRow).filename), row(introRow).track, 44100 * 60);
    // The sizes must agree before the next line steps back song.size() elements from the end; with
    // fewer writes it would start before the beginning.
    ASSERT_EQ(writes.size(), chipSetupWrites().size() + song.size());
    // Only the tail is compared, skipping the chip setup: with 10 setup writes and 200 of the
    // song, it starts at index 10.
    EXPECT_TRUE(std::equal(song.begin(), song.end(), writes.end() - static_cast<std::ptrdiff_t>(song.size())));
}

} // namespace
