// Real-time playback through the real executable: keys on a terminal, how soon they act,
// seeking, the time limit, the jukebox and its tracks back to back; what reaches the sound
// card, through SDL's disk driver.
#include "DemoSoundtrack.h"
#include "console/Keys.h"
#include "music/MusicTracks.h"
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::size_t rate = 44100;
constexpr std::size_t deviceBlock = 512;     // frames per mixer call, as the device is opened
constexpr std::size_t introRow = 15;         // ends by itself after about 5 s
constexpr std::size_t menuRow = 16;          // loops for ever
constexpr std::size_t winPRow = 21;          // ends at 0:11.4, its tail lasts to 0:13.1
constexpr std::size_t loseTRow = 23;         // ends by itself after about 8 s

// Keys ------------------------------------------------------------------------------------

struct KeysCase {
    std::string input;
    std::vector<Key> keys;
};

void PrintTo(const KeysCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input);
}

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
    KeysCase{"hH?", {Key::ListKeys, Key::ListKeys, Key::ListKeys}},
    KeysCase{".,:;", {Key::SeekForward, Key::SeekBack, Key::SeekFarForward, Key::SeekFarBack}},
    KeysCase{"xyz\r\n\t0", {}},
    // Arrows, in normal and in application mode: no Esc, no quit.
    KeysCase{"\x1b[C\x1b[D\x1b[A\x1b[B", {Key::SeekForward, Key::SeekBack, Key::SeekFarForward, Key::SeekFarBack}},
    KeysCase{"\x1bOC\x1bOB", {Key::SeekForward, Key::SeekFarBack}},
    // Other keys' sequences, with parameters, and Alt combinations mean nothing...
    KeysCase{"\x1b[1;5C\x1b[5~\x1b[15~\x1bq\x1b ", {}},
    // ...and neither does a sequence cut short; what follows a sequence still counts.
    KeysCase{"\x1b[1;", {}},
    KeysCase{"\x1b[Cq \x1b", {Key::SeekForward, Key::Quit, Key::PauseResume, Key::Quit}}));

TEST(KeyDecoding, SeekingKeysJumpTenSecondsOrAMinute) {
    EXPECT_EQ(seekSeconds(Key::SeekForward), 10);
    EXPECT_EQ(seekSeconds(Key::SeekBack), -10);
    EXPECT_EQ(seekSeconds(Key::SeekFarForward), 60);
    EXPECT_EQ(seekSeconds(Key::SeekFarBack), -60);
    EXPECT_EQ(seekSeconds(Key::Next), 0);
}

// What the device played ----------------------------------------------------------------

std::vector<std::int16_t> deviceSamples(const std::filesystem::path& raw) {
    const Bytes bytes = readFileBytes(raw);
    std::vector<std::int16_t> samples(bytes.size() / 4 * 2);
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
// tenth of a second of silence (or the end).
std::size_t endOfSound(const std::vector<std::int16_t>& samples, std::size_t from) {
    std::size_t end = from;
    for (std::size_t frame = from; frame < frameCount(samples) && frame - end < rate / 10; ++frame) {
        if (!frameIsSilent(samples, frame))
            end = frame + 1;
    }
    return end;
}

std::vector<std::int16_t> framesOf(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    to = std::min(to, frameCount(samples));
    return {samples.begin() + 2 * static_cast<std::ptrdiff_t>(from), samples.begin() + 2 * static_cast<std::ptrdiff_t>(to)};
}

// Where in the device's output the song that `song` renders began: its first sound lies
// as far into the device's sound as into the song.
std::size_t songStart(const std::vector<std::int16_t>& device, const std::vector<std::int16_t>& song) {
    const std::size_t deviceSound = nextSound(device, 0);
    const std::size_t songSound = nextSound(song, 0);
    EXPECT_GE(deviceSound, songSound);
    return deviceSound - std::min(deviceSound, songSound);
}

// The frame at which `played` first differs from `song` from `from` on (the end of the
// shorter when it never does).
std::size_t firstDifference(const std::vector<std::int16_t>& played, std::size_t playedFrom,
                            const std::vector<std::int16_t>& song, std::size_t songFrom) {
    std::size_t frames = 0;
    while (playedFrom + frames < frameCount(played) && songFrom + frames < frameCount(song) &&
           played[2 * (playedFrom + frames)] == song[2 * (songFrom + frames)] &&
           played[2 * (playedFrom + frames) + 1] == song[2 * (songFrom + frames) + 1])
        ++frames;
    return frames;
}

// The longest run of device blocks of silence after `from`: where it begins and its
// length, in frames.
std::pair<std::size_t, std::size_t> longestSilence(const std::vector<std::int16_t>& samples, std::size_t from) {
    std::pair<std::size_t, std::size_t> longest{0, 0};
    std::size_t runStart = 0;
    std::size_t run = 0;
    for (std::size_t block = from / deviceBlock; (block + 1) * deviceBlock <= frameCount(samples); ++block) {
        const auto part = framesOf(samples, block * deviceBlock, (block + 1) * deviceBlock);
        if (!std::all_of(part.begin(), part.end(), [](std::int16_t s) { return s == 0; })) {
            run = 0;
            continue;
        }
        if (run == 0)
            runStart = block * deviceBlock;
        run += deviceBlock;
        if (run > longest.second)
            longest = {runStart, run};
    }
    return longest;
}

// How fast the disk driver, in place of a sound card, takes its blocks: as fast as the
// machine renders, at the pace of a real card, or three milliseconds a block, about four
// times a card's pace. That leaves what is made ready on the side (the next track, a
// length) a quarter of the time a card gives it: at a millisecond a block, a busy
// machine's sanitizer build has been seen to need longer.
enum class Pace { Fastest, RealCard, Quick };

ProcessOptions diskAudio(const std::filesystem::path& raw, Pace pace) {
    ProcessOptions options;
    options.environment["SDL_AUDIODRIVER"] = "disk";
    options.environment["SDL_DISKAUDIOFILE"] = raw.string();
    if (pace != Pace::RealCard)
        options.environment["SDL_DISKAUDIODELAY"] = pace == Pace::Fastest ? "0" : "3";
    options.timeout = 30s;
    return options;
}

ProcessOptions onTerminal(ProcessOptions options, std::vector<ProcessOptions::Typing> typing) {
    return keysOnTerminal(std::move(typing), std::move(options));
}

// `play` with the arguments, in real time on the disk driver as fast as it goes.
ProcessResult playOnDisk(const TempDir& dir, const std::filesystem::path& raw, std::vector<std::string> args) {
    args.insert(args.begin(), "play");
    return runKestplay(args, dir.path(), diskAudio(raw, Pace::Fastest));
}

std::vector<std::int16_t> offlineRender(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"play", "-W", "song.wav"});
    const auto result = runKestplay(args, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return readSoundFile(dir / "song.wav").samples;
}

std::vector<std::int16_t> songOfRow(std::size_t row, std::size_t frames) {
    return referenceAudio(demoFile(musicTracks[row].filename), musicTracks[row].track,
                          static_cast<std::uint32_t>(frames));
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
    const auto options = onTerminal(diskAudio(raw, Pace::RealCard), {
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
    // full volume up to the key and at nine tenths from then on.
    const auto samples = deviceSamples(raw);
    const auto song = songOfRow(menuRow, frameCount(samples));
    const std::size_t start = songStart(samples, song);
    const auto [pause, pauseLength] = longestSilence(samples, start);
    EXPECT_GE(pauseLength, rate / 5);
    auto played = framesOf(samples, start, pause);
    const auto after = framesOf(samples, pause + pauseLength, frameCount(samples));
    played.insert(played.end(), after.begin(), after.end());
    const auto differs = std::mismatch(played.begin(), played.end(), song.begin()).first;
    const auto change = static_cast<std::size_t>(differs - played.begin()) / 2;
    ASSERT_LT(change, frameCount(played)) << "the volume never changed";
    EXPECT_GE(change, pause - start);
    for (std::size_t i = 2 * change; i < played.size(); ++i) {
        ASSERT_EQ(played[i], std::lround(song[i] * 0.9)) << "frame " << i / 2;
    }
}

// Pause and play on 139 ms later, at the pace of a real card: the silence between lasts
// as long, give or take 30 ms. With the device's blocks of 4096 frames (93 ms) it could
// only have lasted 93 or 186 ms.
TEST(RealTimeKeys, ActWithinThirtyMilliseconds) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    constexpr auto interval = 139ms;
    const auto options = onTerminal(diskAudio(raw, Pace::RealCard), {
        {"Playing 16 Menu  0:01", " "},
        {"", " ", interval},
        {"", "q", 300ms},
    });
    const auto result = runKestplay({"play", std::to_string(menuRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const auto samples = deviceSamples(raw);
    const auto silence = longestSilence(samples, songStart(samples, songOfRow(menuRow, frameCount(samples)))).second;
    const double silentMs = 1000.0 * static_cast<double>(silence) / rate;
    EXPECT_NEAR(silentMs, static_cast<double>(interval.count()), 30.0);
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
    auto options = diskAudio(raw, Pace::Fastest);
    options.standardInput = "q";
    const auto result = runKestplay({"play", "-t", "1", std::to_string(menuRow)}, dir.path(), options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The whole second was played: the q was never taken for a key.
    const auto samples = deviceSamples(raw);
    const std::size_t start = nextSound(samples, 0);
    EXPECT_GT(endOfSound(samples, start) - start, rate * 9 / 10);
}

// Seeking ---------------------------------------------------------------------------------

// Where the played sound jumps within the song: the frame of the device's output, and the
// frame of the song it goes on from.
struct Jump {
    std::size_t at;
    std::size_t to;
};

// Follows the device's output through the song from `start`, a jump at a time: each
// jump's frames are looked for in `song` within `reach` frames of `expected`.
std::vector<Jump> jumpsThroughTheSong(const std::vector<std::int16_t>& device, std::size_t start,
                                      const std::vector<std::int16_t>& song, std::size_t end) {
    std::vector<Jump> jumps;
    std::size_t at = start;
    std::size_t from = 0;
    constexpr std::size_t probe = 2048; // frames that must agree to tell where the sound went on
    while (true) {
        at += firstDifference(device, at, song, from);
        from += at - (jumps.empty() ? start : jumps.back().at);
        if (at >= end)
            return jumps;
        // Where in the song the sound goes on: the one place its next frames agree with.
        std::size_t to = frameCount(song);
        for (std::size_t candidate = 0; candidate + probe < frameCount(song); ++candidate) {
            if (firstDifference(device, at, song, candidate) >= probe) {
                to = candidate;
                break;
            }
        }
        jumps.push_back({at, to});
        if (to == frameCount(song))
            return jumps;
        from = to;
    }
}

// Right, left, up and down, as the listener presses them: the sound jumps by ten seconds
// or a minute of the song, never before its start, and goes on exactly as the song
// rendered from its start does.
TEST(Seeking, JumpsExactlyThatFarAndSoundsAsARenderFromTheStart) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    // Each key once the line shows that the one before has taken the song there, and a
    // little of it has played. Some seconds of seeking, rendered the slow way of a
    // sanitizer's build, may take many more.
    auto options = onTerminal(diskAudio(raw, Pace::RealCard), {
        {"Playing 16 Menu  0:01", "\x1b[C"},
        {"Playing 16 Menu  0:1", "\x1b[D", 100ms},
        {"Playing 16 Menu  0:0", "\x1b[A", 100ms},
        {"Playing 16 Menu  1:0", "\x1b[B", 100ms},
        {"Playing 16 Menu  0:0", "\x1b[B", 100ms},   // a minute back from 0:0x: the start
        {"Playing 16 Menu  0:00", "q", 100ms},
    });
    options.timeout = 60s;
    const auto result = runKestplay({"play", std::to_string(menuRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut) << result.err;
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    const auto samples = deviceSamples(raw);
    const auto song = songOfRow(menuRow, 80 * rate);
    const std::size_t start = songStart(samples, song);
    const std::size_t end = endOfSound(samples, start);
    const auto jumps = jumpsThroughTheSong(samples, start, song, end);
    ASSERT_EQ(jumps.size(), 5u) << "the played sound is not the song's, with its jumps";
    const std::int64_t expected[] = {10, -10, 60, -60};
    std::size_t from = start;
    std::size_t songFrame = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        songFrame += jumps[i].at - from;
        EXPECT_EQ(static_cast<std::int64_t>(jumps[i].to) - static_cast<std::int64_t>(songFrame), expected[i] * 44100)
            << "jump " << i;
        from = jumps[i].at;
        songFrame = jumps[i].to;
    }
    EXPECT_EQ(jumps[4].to, 0u) << "a minute back from the first ten seconds is the start";
}

// At the pace of a card: the Intro, five seconds long, is left at once.
TEST(Seeking, PastTheEndOfATrackGoesToTheNext) {
    TempDir dir;
    const auto options = onTerminal(diskAudio(dir / "device.raw", Pace::RealCard), {
        {"Playing 15 Intro  0:00", "\x1b[A"},
        {"Playing 23 Lose T  0:0", "q"},
    });
    const auto result = runKestplay({"jukebox", std::to_string(introRow), std::to_string(loseTRow)}, dir.path(),
                                    options);
    ASSERT_FALSE(result.timedOut) << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, Not(HasSubstr("Playing 15 Intro  0:01")));
}

// Starting later ----------------------------------------------------------------------

// What the card gets from --start is what -W renders from there, the time limit counted
// from the start point.
TEST(StartingLater, PlaysAsTheRenderFromThatPoint) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    const std::vector<std::string> args{"--start", "0:30", "-t", "3", std::to_string(menuRow)};
    const auto result = playOnDisk(dir, raw, args);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto song = offlineRender(dir, args);
    ASSERT_EQ(frameCount(song), 3 * rate);
    const auto samples = deviceSamples(raw);
    const std::size_t start = songStart(samples, song);
    EXPECT_EQ(firstDifference(samples, start, song, 0), frameCount(song));
    EXPECT_EQ(nextSound(samples, start + frameCount(song)), frameCount(samples));
}

// In the jukebox the first track begins there, the next at its beginning, right after it.
TEST(StartingLater, InTheJukeboxOnlyTheFirstTrackBeginsLater) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    const auto result = runKestplay({"jukebox", "--start", "1", std::to_string(introRow), std::to_string(loseTRow)},
                                    dir.path(), diskAudio(raw, Pace::Quick));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    auto songs = offlineRender(dir, {"--start", "1", std::to_string(introRow)});
    const auto second = offlineRender(dir, {std::to_string(loseTRow)});
    songs.insert(songs.end(), second.begin(), second.end());
    const auto samples = deviceSamples(raw);
    const std::size_t start = songStart(samples, songs);
    EXPECT_EQ(firstDifference(samples, start, songs, 0), frameCount(songs));
}

TEST(StartingLater, PastTheEndOfTheTrackIsAnError) {
    TempDir dir;
    const auto result = runKestplay({"play", "--start", "1:00", std::to_string(introRow)}, dir.path(),
                                    diskAudio(dir / "device.raw", Pace::Fastest));
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.err, HasSubstr("kestplay: --start 1:00.0 is past the end of 15 Intro (0:05.5)\n"));
    EXPECT_THAT(result.err, Not(HasSubstr("Now playing")));
}

// The length shown ----------------------------------------------------------------------

// A song that ends is shown with the release tail that is played after it: Win P ends at
// 0:11.4 and sounds until 0:13.1. Paused at once, until the length has been measured.
TEST(RealTimeStatus, ShowsTheLengthOfASongWithItsTail) {
    TempDir dir;
    const auto options = onTerminal(diskAudio(dir / "device.raw", Pace::Quick), {
        {"Playing 21 Win P", " "},
        {"of 0:13", " "},
    });
    const auto result = runKestplay({"play", std::to_string(winPRow)}, dir.path(), options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::regex time("Playing 21 Win P  ([0-9]+:[0-9]+) of ([0-9]+:[0-9]+)");
    std::string last;
    for (auto it = std::sregex_iterator(result.err.begin(), result.err.end(), time); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ((*it)[2], "0:13");
        last = (*it)[1];
    }
    EXPECT_EQ(last, "0:13") << result.err;
}

// Limits and the jukebox ------------------------------------------------------------------

// Whatever options come after it or before it.
class RealTimeTimeLimit : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(RealTimeTimeLimit, TheTimeLimitEndsALoopingSongAfterThatMuchMusic) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    std::vector<std::string> args{"play"};
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    args.push_back(std::to_string(menuRow));
    const auto result = runKestplay(args, dir.path(), diskAudio(raw, Pace::Fastest));
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    // From its start the song sounds for 2 s, to the last tenth of a second, and not a
    // frame longer.
    const auto samples = deviceSamples(raw);
    const std::size_t start = songStart(samples, songOfRow(menuRow, 2 * rate));
    const std::size_t end = endOfSound(samples, start);
    EXPECT_LE(end - start, 2 * rate);
    EXPECT_GT(end - start, 2 * rate - rate / 10);
    EXPECT_EQ(nextSound(samples, end), frameCount(samples));
}

INSTANTIATE_TEST_SUITE_P(Options, RealTimeTimeLimit, ::testing::Values(
    std::vector<std::string>{"-t", "2"}, std::vector<std::string>{"-t", "2", "--fade", "0"},
    std::vector<std::string>{"-t", "2", "--loops", "3"}, std::vector<std::string>{"--fade", "0", "-t", "2"}),
    [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
        std::string name;
        for (const auto& arg : info.param)
            for (const char c : arg)
                if (std::isalnum(static_cast<unsigned char>(c)))
                    name += c;
        return name;
    });

TEST(RealTimeLimits, LoopsAndFadeShapeALoopingSongAsOfflineRenderingDoes) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    const std::vector<std::string> args{"--loops", "1", "--fade", "2.5", std::to_string(menuRow)};
    const auto result = playOnDisk(dir, raw, args);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    const auto song = offlineRender(dir, args);
    const auto samples = deviceSamples(raw);
    const std::size_t start = songStart(samples, song);
    const std::size_t end = start + frameCount(song);
    ASSERT_LE(end, frameCount(samples));
    EXPECT_TRUE(framesOf(samples, start, end) == song);
    EXPECT_EQ(nextSound(samples, end), frameCount(samples));
}

// Each song sounds exactly as `play -W` renders it, with the release of its last notes,
// and the next one follows in the very next frame: no gap but the song's own tail.
TEST(Jukebox, PlaysItsTracksBackToBackWithoutAGap) {
    TempDir dir;
    const auto raw = dir / "device.raw";
    const auto result = runKestplay({"jukebox", std::to_string(introRow), std::to_string(loseTRow)}, dir.path(),
                                    diskAudio(raw, Pace::Quick));
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Each track as it begins, with its number and name and its place in the list.
    EXPECT_THAT(result.err, HasSubstr("Now playing KEST0.ADL!\nPlaying 15 Intro, 1 of 2\n"
                                      "Now playing KEST1.ADL!\nPlaying 23 Lose T, 2 of 2\n"));

    auto songs = offlineRender(dir, {std::to_string(introRow)});
    const auto second = offlineRender(dir, {std::to_string(loseTRow)});
    songs.insert(songs.end(), second.begin(), second.end());
    const auto samples = deviceSamples(raw);
    const std::size_t start = songStart(samples, songs);
    const std::size_t end = start + frameCount(songs);
    ASSERT_LE(end, frameCount(samples));
    EXPECT_EQ(firstDifference(samples, start, songs, 0), frameCount(songs));
    EXPECT_EQ(nextSound(samples, end), frameCount(samples));
}

TEST(Jukebox, ShufflingPlaysEveryTrackGivenOnce) {
    TempDir dir;
    const auto result = runKestplay({"jukebox", "--shuffle", "--loops", "0", "--fade", "0.1", std::to_string(introRow),
                                     std::to_string(loseTRow), std::to_string(menuRow)},
                                    dir.path(), diskAudio(dir / "device.raw", Pace::Fastest));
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
                                    diskAudio(raw, Pace::Fastest));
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

// --start holds for the first track the first time only: come back to, it plays from 0:00.
TEST(Jukebox, TheFirstTrackComeBackToBeginsAtItsBeginning) {
    TempDir dir;
    const auto options = onTerminal({}, {
        {"Playing 16 Menu  0:3", "n"},
        {"Playing 15 Intro", "b"},
        {"Playing 16 Menu", "q", 300ms},
    });
    const auto result = runKestplay({"jukebox", "--start", "0:30", std::to_string(menuRow), std::to_string(introRow)},
                                    dir.path(), options);
    ASSERT_FALSE(result.timedOut) << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::size_t back = result.err.rfind("Now playing KEST7.ADL!");
    ASSERT_GT(back, result.err.find("Now playing KEST0.ADL!")) << result.err;
    const std::string again = result.err.substr(back);
    EXPECT_THAT(again, HasSubstr("Playing 16 Menu  0:00"));
    EXPECT_THAT(again, Not(HasSubstr("Playing 16 Menu  0:3")));
}

// The next track, asked for while paused, plays: here to its end, which ends the jukebox.
TEST(Jukebox, TheNextTrackAskedForWhilePausedPlays) {
    TempDir dir;
    const auto options = onTerminal(diskAudio(dir / "device.raw", Pace::Quick), {
        {"Playing 16 Menu", " "},
        {"(paused)", "n"},
    });
    const auto result = runKestplay({"jukebox", std::to_string(menuRow), std::to_string(introRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut) << "the Intro did not play to its end: " << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::string intro = result.err.substr(result.err.find("Now playing KEST0.ADL!"));
    EXPECT_THAT(intro, HasSubstr("Playing 15 Intro  0:05 of 0:05"));
    EXPECT_THAT(intro, Not(HasSubstr("(paused)")));
}

} // namespace
