// Real-time playback through the real executable: keys on a terminal, the time limit, the
// jukebox; what reaches the sound card, through SDL's disk driver.
#include "DemoSoundtrack.h"
#include "realtime/Keys.h"
#include "music/MusicTracks.h"
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr std::uint32_t rate = 44100;
constexpr std::uint32_t deviceChunk = 4096; // frames per mixer call, as the device is opened
constexpr std::size_t introRow = 15;        // ends by itself after about 5 s
constexpr std::size_t loseTRow = 23;        // ends by itself after about 8 s
constexpr std::size_t menuRow = 16;         // loops for ever

// Keys ------------------------------------------------------------------------------------

struct KeysCase {
    std::string input;
    std::vector<Key> keys;
};

class KeyDecoding : public ::testing::TestWithParam<KeysCase> {};

TEST_P(KeyDecoding, NamesWhatTheTerminalSent) {
    EXPECT_THAT(decodeKeys(GetParam().input), ElementsAreArray(GetParam().keys));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoding, ::testing::Values(
    KeysCase{" ", {Key::PauseResume}},
    KeysCase{"qQ", {Key::Quit, Key::Quit}},
    KeysCase{"\x1b", {Key::Quit}},
    KeysCase{"+=-_", {Key::VolumeUp, Key::VolumeUp, Key::VolumeDown, Key::VolumeDown}},
    KeysCase{"nNbB", {Key::Next, Key::Next, Key::Previous, Key::Previous}},
    KeysCase{"xyz\r\n\t0", {}},
    // Arrows, in normal and in application mode: no Esc, no quit.
    KeysCase{"\x1b[A\x1b[B\x1b[C\x1b[D", {Key::VolumeUp, Key::VolumeDown, Key::Next, Key::Previous}},
    KeysCase{"\x1bOA\x1bOD", {Key::VolumeUp, Key::Previous}},
    // Other keys' sequences, with parameters, and Alt combinations mean nothing...
    KeysCase{"\x1b[1;5C\x1b[5~\x1b[15~\x1bq\x1b ", {}},
    // ...and neither does a sequence cut short; what follows a sequence still counts.
    KeysCase{"\x1b[1;", {}},
    KeysCase{"\x1b[Cq \x1b", {Key::Next, Key::Quit, Key::PauseResume, Key::Quit}}));

// What the device played ----------------------------------------------------------------

std::vector<std::int16_t> deviceSamples(const std::filesystem::path& raw) {
    const Bytes bytes = readFileBytes(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
    return samples;
}

bool frameIsSilent(const std::vector<std::int16_t>& samples, std::size_t frame) {
    return samples[2 * frame] == 0 && samples[2 * frame + 1] == 0;
}

std::size_t frameCount(const std::vector<std::int16_t>& samples) {
    return samples.size() / 2;
}

// The first frame at or after `from` that is not silent, or the end.
std::size_t nextSound(const std::vector<std::int16_t>& samples, std::size_t from) {
    while (from < frameCount(samples) && frameIsSilent(samples, from))
        ++from;
    return from;
}

// Just past the last frame of sound that starts at `from` and is followed by at least a
// device chunk of silence (or the end).
std::size_t endOfSound(const std::vector<std::int16_t>& samples, std::size_t from) {
    std::size_t end = from;
    for (std::size_t frame = from; frame < frameCount(samples) && frame - end < deviceChunk; ++frame) {
        if (!frameIsSilent(samples, frame))
            end = frame + 1;
    }
    return end;
}

std::vector<std::int16_t> framesOf(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    return {samples.begin() + 2 * static_cast<std::ptrdiff_t>(from), samples.begin() + 2 * static_cast<std::ptrdiff_t>(to)};
}

// The device's output with every silent chunk taken out: what was played while not paused.
std::vector<std::int16_t> withoutSilentChunks(const std::vector<std::int16_t>& samples, int& silentChunksBetween) {
    std::vector<std::int16_t> kept;
    silentChunksBetween = 0;
    int silentRun = 0;
    for (std::size_t chunk = 0; (chunk + 1) * deviceChunk <= frameCount(samples); ++chunk) {
        const auto part = framesOf(samples, chunk * deviceChunk, (chunk + 1) * deviceChunk);
        if (std::all_of(part.begin(), part.end(), [](std::int16_t s) { return s == 0; })) {
            ++silentRun;
            continue;
        }
        if (!kept.empty())
            silentChunksBetween += silentRun;
        silentRun = 0;
        kept.insert(kept.end(), part.begin(), part.end());
    }
    return kept;
}

// The disk driver in place of a sound card; without a delay it plays as fast as the
// machine renders, with one at the pace of a real card.
ProcessOptions diskAudio(const std::filesystem::path& raw, bool realPace) {
    ProcessOptions options;
    options.environment["SDL_AUDIODRIVER"] = "disk";
    options.environment["SDL_DISKAUDIOFILE"] = raw.string();
    if (!realPace)
        options.environment["SDL_DISKAUDIODELAY"] = "0";
    options.timeout = 30s;
    return options;
}

ProcessOptions onTerminal(ProcessOptions options, std::vector<ProcessOptions::Typing> typing) {
    options.stdinIsTerminal = true;
    options.stderrIsTerminal = true;
    options.timeout = 20s;
    options.typing = std::move(typing);
    return options;
}

// Keys on a terminal ----------------------------------------------------------------------

class QuitKey : public ::testing::TestWithParam<std::string> {};

TEST_P(QuitKey, EndsPlaybackWithStatusZeroAndGivesTheTerminalItsModeBack) {
    TempDir dir;
    const auto options = onTerminal({}, {{"Playing 16 Menu", GetParam()}});
    const auto result = runKestplay({"play", std::to_string(menuRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut) << "the key did not end the song that loops for ever";
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Single keys while playing, the mode the terminal had once done.
    EXPECT_THAT(result.terminalModeChangedAtStep, ElementsAre(true));
    EXPECT_FALSE(result.terminalModeChanged);
}

// Ctrl-C reaches kestplay as SIGINT, whose handler only raises the quit flag.
INSTANTIATE_TEST_SUITE_P(Keys, QuitKey, ::testing::Values("q", "\x1b", "\x03"));

TEST(RealTimeKeys, PauseHoldsTheSongAndTheVolumeKeysScaleIt) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    const auto options = onTerminal(diskAudio(raw, true), {
        {"Playing 16 Menu", " ", 200ms},
        {"(paused)", " ", 300ms},
        {"volume 100%", "-", 200ms},
        {"volume 90%", "q", 200ms},
    });
    const auto result = runKestplay({"play", std::to_string(menuRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_FALSE(result.terminalModeChanged);

    // Paused, the card got silence; playing on, the song went on from where it stood, at
    // full volume up to the key and at nine tenths from a step of the render on.
    int silentChunksBetween = 0;
    const auto played = withoutSilentChunks(deviceSamples(raw), silentChunksBetween);
    EXPECT_GE(silentChunksBetween, 2);
    const auto song = referenceAudio(demoFile(musicTracks[menuRow].filename), musicTracks[menuRow].track,
                                     static_cast<std::uint32_t>(frameCount(played)));
    const auto differs = std::mismatch(played.begin(), played.end(), song.begin()).first;
    const auto change = static_cast<std::size_t>(differs - played.begin()) / 2 / 64 * 64;
    ASSERT_LT(change, frameCount(played)) << "the volume never changed";
    EXPECT_GE(change, deviceChunk);
    for (std::size_t i = 2 * change; i < played.size(); ++i) {
        ASSERT_EQ(played[i], std::lround(song[i] * 0.9)) << "frame " << i / 2;
    }
}

TEST(RealTimeKeys, ASuspendedPlayerGetsItsKeysBackWhenItContinues) {
    TempDir dir;
    const auto options = onTerminal({}, {
        {"Playing 16 Menu", "\x1a", 100ms}, // Ctrl-Z: the terminal stops the process
        {"", "", 200ms, SIGCONT},
        {"Playing 16 Menu", "q", 200ms},
    });
    const auto result = runKestplay({"play", std::to_string(menuRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut) << "no key reached the player after it continued";
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Stopped, the terminal had its own mode back for the shell; continued, single keys.
    EXPECT_THAT(result.terminalModeChangedAtStep, ElementsAre(true, false, true));
    EXPECT_FALSE(result.terminalModeChanged);
}

TEST(RealTimeKeys, AreNotReadOffATerminal) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    auto options = diskAudio(raw, false);
    options.standardInput = "q";
    const auto result = runKestplay({"play", "-t", "1", std::to_string(menuRow)}, dir.path(), options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The whole second was played: the q was never taken for a key.
    const auto samples = deviceSamples(raw);
    const std::size_t start = nextSound(samples, 0);
    EXPECT_GT(endOfSound(samples, start) - start, rate * 9 / 10);
}

// Limits and the jukebox ------------------------------------------------------------------

TEST(RealTimeLimits, TheTimeLimitEndsALoopingSongAfterThatMuchMusic) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    const auto result = runKestplay({"play", "-t", "2", std::to_string(menuRow)}, dir.path(), diskAudio(raw, false));
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    // The song starts with a device chunk; from there it sounds for 2 s, to the last tenth
    // of a second, and not a frame longer.
    const auto samples = deviceSamples(raw);
    const std::size_t start = nextSound(samples, 0) / deviceChunk * deviceChunk;
    const std::size_t end = endOfSound(samples, start);
    EXPECT_LE(end - start, 2 * rate);
    EXPECT_GT(end - start, 2 * rate - rate / 10);
    EXPECT_EQ(nextSound(samples, end), frameCount(samples));
}

TEST(RealTimeLimits, LoopsAndFadeShapeALoopingSongAsOfflineRenderingDoes) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    std::vector<std::string> args{"play", "--loops", "1", "--fade", "2.5", std::to_string(menuRow)};
    const auto result = runKestplay(args, dir.path(), diskAudio(raw, false));
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    // The same song rendered offline, as the reference.
    args.insert(args.begin() + 1, {"-W", "menu.wav"});
    ASSERT_EQ(runKestplay(args, dir.path()).exitStatus, 0);
    const auto song = readSoundFile(dir / "menu.wav").samples;
    const auto samples = deviceSamples(raw);
    const std::size_t start = nextSound(samples, 0) / deviceChunk * deviceChunk;
    const std::size_t end = start + frameCount(song);
    ASSERT_LE(end, frameCount(samples));
    EXPECT_TRUE(framesOf(samples, start, end) == song);
    EXPECT_EQ(nextSound(samples, end), frameCount(samples));
}

TEST(Jukebox, PlaysItsTracksBackToBackAndEndsWithStatusZero) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    const auto result = runKestplay({"jukebox", std::to_string(introRow), std::to_string(loseTRow)}, dir.path(),
                                    diskAudio(raw, false));
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("Now playing KEST0.ADL!\nNow playing KEST1.ADL!\n"));

    // Each song sounds exactly as `play -W` renders it, with the release of its last
    // notes, from the start of a device chunk on; then silence until the next, and after
    // the last.
    const auto samples = deviceSamples(raw);
    std::size_t from = 0;
    for (const std::size_t row : {introRow, loseTRow}) {
        SCOPED_TRACE(musicTracks[row].name);
        ASSERT_EQ(runKestplay({"play", "-W", "song.wav", std::to_string(row)}, dir.path()).exitStatus, 0);
        const auto song = readSoundFile(dir / "song.wav").samples;
        const std::size_t start = nextSound(samples, from) / deviceChunk * deviceChunk;
        const std::size_t end = start + frameCount(song);
        ASSERT_LE(end, frameCount(samples));
        EXPECT_TRUE(framesOf(samples, start, end) == song);
        from = end;
    }
    EXPECT_EQ(nextSound(samples, from), frameCount(samples));
}

TEST(Jukebox, ShufflingPlaysEveryTrackGivenOnce) {
    TempDir dir;
    const auto result = runKestplay({"jukebox", "--shuffle", "--loops", "0", "--fade", "0.1", std::to_string(introRow),
                                     std::to_string(loseTRow), std::to_string(menuRow)},
                                    dir.path(), diskAudio(dir / "device.raw", false));
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    for (const char* file : {"KEST0.ADL", "KEST1.ADL", "KEST7.ADL"}) {
        const std::string line = std::string("Now playing ") + file + "!\n";
        EXPECT_EQ(result.err.find(line), result.err.rfind(line)) << result.err;
        EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
    }
}

TEST(Jukebox, ATrackThatCannotBePlayedIsReportedAndSkipped) {
    TempDir dir;
    std::filesystem::create_directories(dir / "data");
    writeFileBytes(dir / "data" / "KEST1.ADL", {}); // loose files come before the archives
    const auto raw = dir / "device.raw";
    const auto result = runKestplay({"jukebox", std::to_string(loseTRow), std::to_string(introRow)}, dir.path(),
                                    diskAudio(raw, false));
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.err, HasSubstr("kestplay: Cannot load ./data/KEST1.ADL: it is empty\n"
                                      "Now playing KEST0.ADL!\n"));
    // The Intro was played all the same.
    const auto samples = deviceSamples(raw);
    const std::size_t start = nextSound(samples, 0);
    EXPECT_GT(endOfSound(samples, start) - start, 4 * rate);
}

TEST(Jukebox, TheKeysGoToTheNextAndThePreviousTrack) {
    TempDir dir;
    const auto options = onTerminal({}, {
        {"Playing 16 Menu", "n"},
        {"Playing 15 Intro", "b"},
        {"Playing 16 Menu", "q"},
    });
    const auto result = runKestplay({"jukebox", std::to_string(menuRow), std::to_string(introRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, ::testing::ContainsRegex("Now playing KEST7.ADL!.*Now playing KEST0.ADL!.*"
                                                     "Now playing KEST7.ADL!"));
    EXPECT_FALSE(result.terminalModeChanged);
}

} // namespace
