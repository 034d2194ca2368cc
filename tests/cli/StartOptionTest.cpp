// --start through the real executable, offline: the audio begins that far into the song
// and is, from there, the very audio of a render from the start; the time limit counts
// from the start point; what cannot work is refused before any file is made.
#include "RefusedValues.h"
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

constexpr std::size_t rate = 44100;
constexpr int randomRow = 8; // Peace 3: never repeats
constexpr int introRow = 15; // ends at 0:05.0, its tail at 0:05.5
constexpr int menuRow = 16;  // intro 0:14.2, loop 0:28.4

SoundFileContents render(const TempDir& dir, std::vector<std::string> args, const std::string& file) {
    args.insert(args.begin(), {"play", "-W", file});
    const auto result = runKestplay(args, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return readSoundFile(dir / file);
}

std::vector<std::int16_t> from(const std::vector<std::int16_t>& samples, std::size_t frame) {
    return {samples.begin() + 2 * static_cast<std::ptrdiff_t>(frame), samples.end()};
}

struct StartCase {
    std::string start;
    std::size_t frames;                          // where it is in the song
    bool keepsLoop;   // the file still carries the sampler loop
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << "--start " << c.start;
}

class StartOffline : public ::testing::TestWithParam<StartCase> {};

// From 0:10, before the loop: the file still carries the loop, from where it begins; from
// 0:30, inside it, none.
TEST_P(StartOffline, BeginsTheAudioThatFarIntoTheSong) {
    TempDir dir;
    const auto whole = render(dir, {std::to_string(menuRow)}, "whole.wav");
    const auto part = render(dir, {"--start", GetParam().start, std::to_string(menuRow)}, "part.wav");
    EXPECT_TRUE(part.samples == from(whole.samples, GetParam().frames));
    ASSERT_TRUE(whole.loop);
    const auto frames = static_cast<std::uint32_t>(GetParam().frames);
    if (GetParam().keepsLoop) {
        ASSERT_TRUE(part.loop);
        EXPECT_EQ(part.loop->first, whole.loop->first - frames);
        EXPECT_EQ(part.loop->second, whole.loop->second - frames);
    } else {
        EXPECT_FALSE(part.loop);
    }
}

INSTANTIATE_TEST_SUITE_P(Points, StartOffline, ::testing::Values(
    StartCase{"10", 10 * rate, true}, StartCase{"0:10.0", 10 * rate, true}, StartCase{"30", 30 * rate, false},
    StartCase{"0:30", 30 * rate, false}));

// At another rate, from a point that falls between frames: the audio is the whole render's
// from some frame on, and the sampler loop moves back by just as many frames.
TEST(StartOffline, AtAnotherRateTheLoopMovesWithTheAudio) {
    TempDir dir;
    const auto whole = render(dir, {"--rate", "48000", std::to_string(menuRow)}, "whole.wav");
    const auto part = render(dir, {"--start", "0.1234", "--rate", "48000", std::to_string(menuRow)}, "part.wav");
    ASSERT_EQ(part.sampleRate, 48000);
    ASSERT_TRUE(whole.loop);
    ASSERT_TRUE(part.loop);
    // 0.1234 s is 5923.2 frames at 48 kHz: the audio begins at one of the frames about it.
    std::size_t begins = 0;
    for (std::size_t frame = 5920; frame <= 5926 && begins == 0; ++frame)
        if (part.samples == from(whole.samples, frame))
            begins = frame;
    ASSERT_NE(begins, 0u) << "the audio is not the whole render's from about 0.1234 s on";
    EXPECT_EQ(part.loop->first, whole.loop->first - begins);
    EXPECT_EQ(part.loop->second, whole.loop->second - begins);
}

TEST(StartOffline, TheTimeLimitCountsFromTheStartPoint) {
    TempDir dir;
    const auto whole = render(dir, {"-t", "25", "--fade", "2", std::to_string(randomRow)}, "whole.flac");
    const auto part = render(dir, {"--start", "20", "-t", "5", "--fade", "2", std::to_string(randomRow)}, "part.flac");
    EXPECT_EQ(part.frames(), 5 * rate);
    EXPECT_TRUE(part.samples == from(whole.samples, 20 * rate));
}

TEST(StartOffline, TheLineSaysWhereTheAudioBegins) {
    TempDir dir;
    ProcessOptions options;
    options.environment["LC_ALL"] = "C";
    const auto result = runKestplay({"play", "--start", "30", "-W", "part.wav", std::to_string(menuRow)}, dir.path(),
                                    options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, EndsWith("\nWrote part.wav: 0:51.1 from 0:30.0, intro 0:14.2, loop 0:28.4 x 2, fade 10 s\n"));
}

struct RefusedCase {
    std::vector<std::string> args;
    int status;
    std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << commandLineText(c.args);
}

class StartRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(StartRefused, WithItsReasonAndNoFile) {
    TempDir dir;
    const auto result = runKestplay(GetParam().args, dir.path());
    EXPECT_EQ(result.exitStatus, GetParam().status);
    EXPECT_THAT(result.err, HasSubstr(GetParam().message));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.vgm"));
}

INSTANTIATE_TEST_SUITE_P(Values, StartRefused, ::testing::Values(
    RefusedCase{{"play", "--start", "x", "-W", "x.wav", "8"}, 1, "--start x" + refused::startAllowed},
    RefusedCase{{"play", "--start", "-1", "-W", "x.wav", "8"}, 1, "--start -1" + refused::startAllowed},
    RefusedCase{{"play", "--start", "1:60", "-W", "x.wav", "8"}, 1, "--start 1:60" + refused::startAllowed},
    RefusedCase{{"play", "--start", "1:5", "-W", "x.wav", "8"}, 1, "--start 1:5" + refused::startAllowed},
    RefusedCase{{"play", "--start", "86401", "-W", "x.wav", "8"}, 1, "--start 86401" + refused::startAllowed},
    RefusedCase{{"jukebox", "--start", "", "8"}, 1, "--start ''" + refused::startAllowed},
    RefusedCase{{"play", "--start", "3", "-V", "x.vgm", "8"}, 1,
                "--start does not go with -V: a VGM file begins where the song begins.\n"},
    RefusedCase{{"play", "--start", "3", "-V", "x.vgm", "-W", "x.wav", "8"}, 1, "--start does not go with -V"},
    // The Intro sounds until 0:05.5 with its tail; the Menu's audio ends after its fade.
    RefusedCase{{"play", "--start", "1:30", "-W", "x.wav", std::to_string(introRow)}, 2,
                "kestplay: --start 1:30.0 is past the end of 15 Intro (0:05.5)\n"},
    RefusedCase{{"play", "--start", "5.6", "-W", "x.wav", std::to_string(introRow)}, 2,
                "kestplay: --start 0:05.6 is past the end of 15 Intro (0:05.5)\n"},
    RefusedCase{{"play", "--start", "90", "-W", "x.wav", std::to_string(menuRow)}, 2,
                "kestplay: --start 1:30.0 is past the end of 16 Menu (1:21.1)\n"}));

} // namespace
