// The progress line through the real executable: the track as `list` names it, where the
// render or playback stands in the song, and nothing of it off a terminal; the form of its
// times.
#include "RunProcess.h"
#include "TempDir.h"
#include "realtime/ProgressLine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

constexpr int introRow = 15;   // KEST0.ADL track 2, ends by itself
constexpr int menuRow = 16;    // KEST7.ADL track 6, loops

TEST(ProgressLine, OfflineShowsOnlyOnATerminal) {
    TempDir dir;
    ProcessOptions onTerminal;
    onTerminal.stderrIsTerminal = true;
    auto result = runKestplay({"play", "-V", "menu.vgm", std::to_string(menuRow)}, dir.path(), onTerminal);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The track as `list` shows it, and where the render stands in the song's loop.
    EXPECT_NE(result.err.find("\rRendering 16 Menu: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" of music, intro, loop 0:28, "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("x real time"), std::string::npos) << result.err;

    result = runKestplay({"play", "-V", "menu.vgm", std::to_string(menuRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err.find('\r'), std::string::npos);
    EXPECT_EQ(result.err.find("Rendering"), std::string::npos);
}

TEST(ProgressLine, RealTimeShowsTheTrackAndItsTime) {
    TempDir dir;
    ProcessOptions options;
    options.stderrIsTerminal = true;
    options.environment["SDL_AUDIODRIVER"] = "disk";
    options.environment["SDL_DISKAUDIOFILE"] = (dir / "device.raw").string();
    options.environment["SDL_DISKAUDIODELAY"] = "0"; // as fast as it renders
    const auto result = runKestplay({"play", std::to_string(introRow)}, dir.path(), options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("\rPlaying 15 Intro  0:0"), std::string::npos) << result.err;
}

// The time on every line (offline, rip, real time): minutes, then always two digits of
// seconds, the fraction dropped.
TEST(ProgressLineTime, ShowsMinutesAndTwoDigitsOfSeconds) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00"},    {0.999, "0:00"}, {8.9, "0:08"},    {59.99, "0:59"},
        {60.0, "1:00"},   {128.0, "2:08"}, {601.5, "10:01"}, {3599.0, "59:59"},
        {3600.0, "60:00"}, {86400.0, "1440:00"},
    };
    for (const auto& [seconds, shown] : cases)
        EXPECT_EQ(ProgressLine::formatTime(seconds), shown) << seconds;
}

} // namespace
