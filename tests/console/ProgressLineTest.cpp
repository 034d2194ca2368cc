// The progress line through the real executable: the track as `list` names it, where the
// render or playback stands in the song, nothing of it off a terminal, and on a terminal a
// line that fits its width, follows its resizing and sends no escape sequences to one
// that knows none; the form of its times; the key hint and the list of keys.
#include "RunProcess.h"
#include "TempDir.h"
#include "console/ConsoleText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int introRow = 15;   // KEST0.ADL track 2, ends by itself
constexpr int menuRow = 16;    // KEST7.ADL track 6, loops

// The texts the terminal showed, one for each time the line was written or a line ended,
// without the escape sequence that clears the rest of the line.
std::vector<std::string> shownTexts(std::string output) {
    for (std::size_t at; (at = output.find("\x1b[K")) != std::string::npos;)
        output.erase(at, 3);
    std::vector<std::string> texts;
    std::string text;
    for (const char c : output) {
        if (c == '\r' || c == '\n') {
            if (!text.empty())
                texts.push_back(text);
            text.clear();
        } else {
            text += c;
        }
    }
    if (!text.empty())
        texts.push_back(text);
    return texts;
}

std::size_t columnsOf(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Real-time playback on a terminal with keys, in a UTF-8 locale, `columns` wide.
ProcessOptions terminalWithKeys(std::vector<ProcessOptions::Typing> typing, std::optional<unsigned short> columns = {}) {
    ProcessOptions options;
    options.terminalColumns = columns;
    return keysOnTerminal(std::move(typing), std::move(options));
}

TEST(ProgressLine, OfflineShowsOnlyOnATerminal) {
    TempDir dir;
    ProcessOptions onTerminal;
    onTerminal.stderrIsTerminal = true;
    auto result = runKestplay({"play", "-V", "menu.vgm", std::to_string(menuRow)}, dir.path(), onTerminal);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The track as `list` shows it, and where the render stands in the song's loop.
    EXPECT_NE(result.err.find("\rRendering 16 Menu: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" of music  intro, loop 0:28  "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("x real time"), std::string::npos) << result.err;

    result = runKestplay({"play", "-V", "menu.vgm", std::to_string(menuRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err.find('\r'), std::string::npos);
    EXPECT_EQ(result.err.find("Rendering 16 Menu: "), std::string::npos);
    // One line tells which track renders, as the file's name does not (three tracks share it).
    EXPECT_NE(result.err.find("Now playing KEST7.ADL!\nRendering 16 Menu\n"), std::string::npos) << result.err;
}

// Real-time playback into SDL's disk driver in `dir`, as fast as it renders, its line on a
// terminal.
ProcessOptions quickDiskOnTerminal(const TempDir& dir) {
    ProcessOptions options;
    options.stderrIsTerminal = true;
    options.environment["SDL_AUDIODRIVER"] = "disk";
    options.environment["SDL_DISKAUDIOFILE"] = (dir / "device.raw").string();
    options.environment["SDL_DISKAUDIODELAY"] = "0";
    return options;
}

TEST(ProgressLine, RealTimeShowsTheTrackAndItsTime) {
    TempDir dir;
    const ProcessOptions options = quickDiskOnTerminal(dir);
    const auto result = runKestplay({"play", std::to_string(introRow)}, dir.path(), options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("\rPlaying 15 Intro  0:0"), std::string::npos) << result.err;
}

// The length shows wherever the audio has an end: a time limit, or passes of the loop
// given without one (the Menu: its intro and one pass, 0:42). The fade shows only while it
// sounds: with --fade 0 none, up to the line's last word.
TEST(ProgressLine, RealTimeTellsTheLengthAndTheFadeWhereThereAreThem) {
    TempDir dir;
    const ProcessOptions options = quickDiskOnTerminal(dir);
    const auto passes = runKestplay({"play", "--loops", "1", "--fade", "0", std::to_string(menuRow)}, dir.path(), options);
    ASSERT_EQ(passes.exitStatus, 0) << passes.err;
    EXPECT_THAT(shownTexts(passes.err).back(), HasSubstr("Playing 16 Menu  0:42 of 0:42  "));

    const auto cut = runKestplay({"play", "-t", "3", "--fade", "0", std::to_string(menuRow)}, dir.path(), options);
    ASSERT_EQ(cut.exitStatus, 0) << cut.err;
    EXPECT_THAT(shownTexts(cut.err).back(), HasSubstr("Playing 16 Menu  0:03 of 0:03  "));
    EXPECT_THAT(cut.err, Not(HasSubstr("fad")));
}

// At 40 columns the line, which needs some 60, gives up words and parts instead of
// wrapping onto a new line at every update; its time stays.
TEST(ProgressLine, FitsANarrowTerminal) {
    TempDir dir;
    const auto result = runKestplay({"play", std::to_string(menuRow)}, dir.path(),
                                    terminalWithKeys({{"vol 100%", "-", 100ms}, {"vol 90%", "q"}}, 40));
    ASSERT_FALSE(result.timedOut) << result.err;
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto texts = shownTexts(result.err.substr(result.err.find("Now playing")));
    ASSERT_GE(texts.size(), 4u);
    for (const std::string& text : texts)
        EXPECT_LT(columnsOf(text), 40u) << text;
    EXPECT_THAT(result.err, HasSubstr("\rPlaying 16 Menu  0:00  intro  vol 100%\x1b[K"));
    // The hint and the end of the line: no other line was begun while the song played.
    const std::string playing = result.err.substr(result.err.find("\x1b[K"));
    EXPECT_EQ(std::count(playing.begin(), playing.end(), '\n'), 1) << playing;
}

// Made wider, the terminal gets the line in full; made narrow again, the short one.
TEST(ProgressLine, FollowsTheTerminalsResizing) {
    TempDir dir;
    const auto result = runKestplay({"play", std::to_string(menuRow)}, dir.path(), terminalWithKeys({
        {"vol 100%", "", 0ms, 0, 100},
        {"volume 100%", "", 0ms, 0, 30},
        {"\r16 Menu  0:0", "q", 300ms},
    }, 40));
    ASSERT_FALSE(result.timedOut) << "the line did not follow the resizing: " << result.err;
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto texts = shownTexts(result.err.substr(result.err.rfind("volume 100%")));
    for (std::size_t i = 1; i < texts.size(); ++i)
        EXPECT_LT(columnsOf(texts[i]), 30u) << texts[i];
}

struct EscapeCase {
    const char* term;   // empty: as good as unset
    bool escapes;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << "TERM=" << c.term;
}

class ProgressLineEscapes : public ::testing::TestWithParam<EscapeCase> {};

// A terminal that knows no escape sequences gets the line rewritten with carriage returns
// and blanks alone, offline and in real time.
TEST_P(ProgressLineEscapes, OnlyWhereTheTerminalKnowsThem) {
    TempDir dir;
    auto options = terminalWithKeys({{"vol 100%", "-", 100ms}, {"vol 90%", "q"}}, 40);
    options.environment["TERM"] = GetParam().term;
    const auto result = runKestplay({"play", std::to_string(menuRow)}, dir.path(), options);
    ASSERT_FALSE(result.timedOut) << result.err;
    EXPECT_EQ(result.err.find('\x1b') != std::string::npos, GetParam().escapes) << result.err;
    // "vol 100%" becomes "vol 90%": a blank covers what is left of the longer text.
    if (!GetParam().escapes) {
        EXPECT_THAT(result.err, HasSubstr("vol 90% \r"));
    }

    ProcessOptions offline;
    offline.stderrIsTerminal = true;
    offline.environment = options.environment;
    const auto rendered = runKestplay({"play", "-W", "menu.wav", std::to_string(menuRow)}, dir.path(), offline);
    EXPECT_EQ(rendered.err.find('\x1b') != std::string::npos, GetParam().escapes) << rendered.err;
}

INSTANTIATE_TEST_SUITE_P(Terminals, ProgressLineEscapes, ::testing::Values(
    EscapeCase{"dumb", false}, EscapeCase{"", false}, EscapeCase{"xterm", true}, EscapeCase{"linux", true}));

// The hint, once, as the first track starts: with the keys for the tracks in the jukebox,
// without them for one track, shortened from its end on a narrow terminal.
struct HintCase {
    std::vector<std::string> args;
    unsigned short columns;
    const char* locale;
    std::string hint;
};

void PrintTo(const HintCase& c, std::ostream* os) {
    *os << c.args[0] << " at " << c.columns << " columns, " << c.locale;
}

class KeyHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(KeyHint, IsShownOnceAsPlaybackStarts) {
    TempDir dir;
    auto options = terminalWithKeys({{"16 Menu  0:0", "n"}, {"15 Intro  0:0", "q"}}, GetParam().columns);
    if (GetParam().args[0] == "play")
        options.typing = {{"16 Menu", "q"}};
    options.environment["LC_ALL"] = GetParam().locale;
    const auto result = runKestplay(GetParam().args, dir.path(), options);
    ASSERT_FALSE(result.timedOut) << result.err;
    const std::string line = "\n" + GetParam().hint + "\r\n";
    EXPECT_THAT(result.err, HasSubstr(line));
    EXPECT_EQ(result.err.find(line), result.err.rfind(line)) << "the hint came more than once";
}

INSTANTIATE_TEST_SUITE_P(Commands, KeyHint, ::testing::Values(
    HintCase{{"jukebox", "16", "15"}, 80, "C.UTF-8",
             "space pause \u00b7 q quit \u00b7 +/- volume \u00b7 n/b next/previous \u00b7 v voices \u00b7 h keys"},
    HintCase{{"play", "16"}, 80, "C.UTF-8", "space pause \u00b7 q quit \u00b7 +/- volume \u00b7 v voices \u00b7 h keys"},
    HintCase{{"jukebox", "16", "15"}, 40, "C.UTF-8", "space pause \u00b7 q quit \u00b7 h keys"},
    HintCase{{"jukebox", "16", "15"}, 80, "C",
             "space pause - q quit - +/- volume - n/b next/previous - v voices - h keys"}));

TEST(KeyHint, IsNotShownWhereNoKeyIsRead) {
    TempDir dir;
    ProcessOptions options;
    options.stderrIsTerminal = true;
    const auto result = runKestplay({"play", "-t", "0.5", std::to_string(menuRow)}, dir.path(), options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, Not(HasSubstr("quit")));
}

class KeyList : public ::testing::TestWithParam<std::string> {};

// The list goes above the line, which comes back below it and plays on.
TEST_P(KeyList, IsShownOnItsKey) {
    TempDir dir;
    const auto result = runKestplay({"jukebox", std::to_string(menuRow)}, dir.path(), terminalWithKeys({
        {"Playing 16 Menu", GetParam()},
        {"the list of keys", "q", 100ms},
    }));
    ASSERT_FALSE(result.timedOut) << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("\r\x1b[KKeys:\r\n"
                                      "  space         pause and resume\r\n"
                                      "  q, Esc        quit\r\n"));
    EXPECT_THAT(result.err, HasSubstr("  n and b       next and previous track"));
    EXPECT_THAT(result.err, HasSubstr("  h, ?          the list of keys\r\n\rPlaying 16 Menu  0:"));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyList, ::testing::Values("h", "?"));

// The time on every line (offline, rip, real time): minutes, then always two digits of
// seconds, the fraction dropped.
TEST(ProgressLineTime, ShowsMinutesAndTwoDigitsOfSeconds) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00"},    {0.999, "0:00"}, {8.9, "0:08"},    {59.99, "0:59"},
        {60.0, "1:00"},   {128.0, "2:08"}, {601.5, "10:01"}, {3599.0, "59:59"},
        {3600.0, "60:00"}, {86400.0, "1440:00"},
    };
    for (const auto& [seconds, shown] : cases)
        EXPECT_EQ(ConsoleText::clock(seconds), shown) << seconds;
}

} // namespace
