// What an offline run says at its end, through the real executable: one line for each
// file written, with its length and how the song lies in it, the same on a terminal (where
// the progress line goes away first) and off one.
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "TempDir.h"
#include "VgmReader.h"
#include "console/WrittenFile.h"
#include "render/TrackRenderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

constexpr int randomRow = 8; // Peace 3: never repeats
constexpr int introRow = 15; // ends by itself
constexpr int menuRow = 16;  // loops

// Frames as a listener reads them: minutes, seconds and the nearest tenth.
std::string tenths(std::uint64_t frames) {
    const std::uint64_t t = (frames * 10 + 22050) / 44100;
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u.%u", static_cast<unsigned>(t / 600), static_cast<unsigned>(t / 10 % 60),
                  static_cast<unsigned>(t % 10));
    return text;
}

ProcessOptions inLocale(const char* locale) {
    ProcessOptions options;
    options.environment["LC_ALL"] = locale;
    return options;
}

// The lengths come from the files themselves: the VGM header's samples and loop, the
// audio's frames.
TEST(WrittenFileLine, TellsEachFilesLengthAndItsLoop) {
    TempDir dir;
    const auto result = runKestplay({"play", "-V", "menu.vgz", "-W", "menu.flac", std::to_string(menuRow)}, dir.path(),
                                    inLocale("C.UTF-8"));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Bytes vgm = gunzip(readFileBytes(dir / "menu.vgz"));
    const std::uint32_t total = readLE32(vgm, 0x18);
    const std::uint32_t loop = readLE32(vgm, 0x20);
    ASSERT_GT(loop, 0u);
    const std::string layout = "intro " + tenths(total - loop) + ", loop " + tenths(loop);
    const auto audio = readSoundFile(dir / "menu.flac");
    EXPECT_THAT(result.err, EndsWith("Now playing KEST7.ADL!\n"
                                     "Rendering 16 Menu\n"
                                     "Wrote menu.vgz: " + tenths(total) + ", " + layout + " (players repeat it)\n"
                                     "Wrote menu.flac: " + tenths(audio.frames()) + ", " + layout + " \u00d7 2, fade 10 s\n"));
}

TEST(WrittenFileLine, TellsWhereASongEndsAndItsTail) {
    TempDir dir;
    const auto result = runKestplay({"play", "--loops", "3", "-W", "intro.wav", std::to_string(introRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto audio = readSoundFile(dir / "intro.wav");
    EXPECT_THAT(result.err, MatchesRegex("(.|\n)*\nWrote intro.wav: " + tenths(audio.frames()) +
                                         ", song ends at 0:0[0-9].[0-9], tail 0.[1-9] s\n"));
}

TEST(WrittenFileLine, TellsOfTheTimeLimitAndTheFade) {
    TempDir dir;
    const auto result = runKestplay({"play", "-t", "3", "--fade", "2.5", "-V", "peace.vgm", "-W", "peace.ogg",
                                     std::to_string(randomRow)},
                                    dir.path(), inLocale("C"));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, EndsWith("\nWrote peace.vgm: 0:03.0, cut at the time limit\n"
                                     "Wrote peace.ogg: 0:03.0, cut at the time limit, fade 2.5 s\n"));
}

TEST(WrittenFileLine, InAnAsciiLocaleHasNoOtherSigns) {
    TempDir dir;
    const auto result = runKestplay({"play", "--loops", "1", "--fade", "0", "-W", "menu.wav", std::to_string(menuRow)},
                                    dir.path(), inLocale("C"));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, MatchesRegex("(.|\n)*\nWrote menu.wav: [0-9:.]+, intro [0-9:.]+, loop [0-9:.]+ x 1\n"));
}

TEST(WrittenFileLine, TellsOfARenderStoppedEarly) {
    TempDir dir;
    ProcessOptions options;
    options.signalNumber = SIGINT;
    options.signalWhen = [&] { return sizeBeingWritten(dir / "peace.wav") > 400'000; };
    const auto result = runKestplay({"play", "-t", "600", "-W", "peace.wav", std::to_string(randomRow)}, dir.path(),
                                    options);
    ASSERT_TRUE(result.signalSent);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto audio = readSoundFile(dir / "peace.wav");
    EXPECT_THAT(result.err, EndsWith("\nWrote peace.wav: " + tenths(audio.frames()) + ", stopped early\n"));
}

// The progress line is taken away before the lines that say what was written: nothing is
// left of it on the terminal.
TEST(WrittenFileLine, ReplacesTheProgressLineOnATerminal) {
    TempDir dir;
    auto options = inLocale("C.UTF-8");
    options.stderrIsTerminal = true;
    options.environment["TERM"] = "xterm";
    const auto result = runKestplay({"play", "-W", "menu.wav", std::to_string(menuRow)}, dir.path(), options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto erased = result.err.rfind("\r\x1b[K");
    ASSERT_NE(erased, std::string::npos) << result.err;
    EXPECT_THAT(result.err.substr(0, erased), HasSubstr("\rRendering 16 Menu: "));
    EXPECT_THAT(result.err.substr(erased), MatchesRegex("\r\x1b\\[KWrote menu.wav: [^\r\n]*\r\n"));
}

// A recording cut at the largest size of a VGM file says so (no test makes 4 GiB); a name
// with control characters in it shows them escaped, as every message does.
TEST(WrittenFileLine, TellsOfARecordingCutAtTheLargestSizeAndEscapesTheName) {
    RenderOutcome outcome;
    outcome.plan.ending = RenderPlan::Ending::Cut;
    outcome.recordingCut = true;
    outcome.recordingFrames = 875401458;
    EXPECT_EQ(writtenFileLine("b\x1b[2J.vgz", false, outcome, RenderOptions{}),
              "Wrote b\\x1B[2J.vgz: 330:50.4, cut at the largest size of a VGM file");
}

} // namespace
