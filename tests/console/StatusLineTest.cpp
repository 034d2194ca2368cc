// The status line's text: fitting its parts to a width by rank, and the console's text
// helpers beneath it: widths of UTF-8 text, cutting, times.
#include "console/ConsoleText.h"
#include "console/StatusLine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A playback line: the parts give way by rank, the title and the time last.
StatusLine playbackLine() {
    StatusLine line;
    // The first number ranks the step to the short text, the second the step to leaving the part
    // out; lower ranks give way first. The time has no second number and \"(paused)\" none at all,
    // so these two stay.
    line.add("Playing 16 Menu", "16 Menu", 4, 8)
        .add("0:12 of 1:21", "0:12/1:21", 5)
        .add("intro, loop 0:28", "intro", 3, 7)
        .add("volume 90%", "vol 90%", 1, 6)
        .add("(paused)");
    return line;
}

struct FitCase {
    std::size_t columns;
    std::string line;
};

// GoogleTest finds this by argument lookup and uses it to describe the parameter in its output.
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.columns << " columns";
}

class StatusLineFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(StatusLineFit, GivesWayByRankUntilTheLineFits) {
    const std::string fitted = playbackLine().fit(GetParam().columns);
    EXPECT_EQ(fitted, GetParam().line);
    EXPECT_LE(ConsoleText::width(fitted), GetParam().columns);
}

// Most widths lie one column below what the previous form needs, forcing the next step. The full
// line takes 69 columns; at 68 the volume shortens and gives 66, which still fits at 66; at 65 the
// loop goes, leaving 55, and so on down to 19.
INSTANTIATE_TEST_SUITE_P(Widths, StatusLineFit, ::testing::Values(
    FitCase{69, "Playing 16 Menu  0:12 of 1:21  intro, loop 0:28  volume 90%  (paused)"},
    FitCase{68, "Playing 16 Menu  0:12 of 1:21  intro, loop 0:28  vol 90%  (paused)"},
    FitCase{66, "Playing 16 Menu  0:12 of 1:21  intro, loop 0:28  vol 90%  (paused)"},
    FitCase{65, "Playing 16 Menu  0:12 of 1:21  intro  vol 90%  (paused)"},
    FitCase{54, "16 Menu  0:12 of 1:21  intro  vol 90%  (paused)"},
    FitCase{46, "16 Menu  0:12/1:21  intro  vol 90%  (paused)"},
    FitCase{43, "16 Menu  0:12/1:21  intro  (paused)"},
    FitCase{34, "16 Menu  0:12/1:21  (paused)"},
    FitCase{27, "0:12/1:21  (paused)"},
    FitCase{19, "0:12/1:21  (paused)"}));

TEST(StatusLineFit, CutsWhatStillDoesNotFit) {
    const std::string ellipsis(ConsoleText::signs().ellipsis);
    // The shortest form still takes 19 columns, so ranks cannot help and the text itself is cut.
    // The ellipsis counts towards the 14: if it is one column wide, 13 characters remain,
    // \"0:12/1:21  (p\".
    const std::string fitted = playbackLine().fit(14);
    EXPECT_EQ(ConsoleText::width(fitted), 14u);
    EXPECT_EQ(fitted, std::string("0:12/1:21  (paused)").substr(0, 14 - ConsoleText::width(ellipsis)) + ellipsis);
    EXPECT_EQ(playbackLine().text(), playbackLine().fit(69));
}

TEST(ConsoleText, CountsAndCutsCharactersNotBytes) {
    // Eighteen characters but 22 bytes in UTF-8, as the two signs take two bytes each and the
    // ellipsis three.
    EXPECT_EQ(ConsoleText::width("loop 0:28 \u00d7 2 \u00b7 x\u2026"), 18u);
    const std::string text = "\u00d7\u00d7\u00d7\u00d7\u00d7\u00d7";
    const std::string cut = ConsoleText::cut(text, 4);
    EXPECT_EQ(ConsoleText::width(cut), 4u);
    EXPECT_EQ(cut.rfind("\u00d7", 0), 0u) << "cut inside a character";
    // Six characters fit six columns exactly, so nothing is cut although the text is 12 bytes
    // long.
    EXPECT_EQ(ConsoleText::cut(text, 6), text);
}

struct LocaleCase {
    const char* locale;
    bool utf8;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << "'" << c.locale << "'";
}

class LocaleSigns : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleSigns, FollowTheLocalesCharacterSet) {
    EXPECT_EQ(ConsoleText::localeIsUtf8(GetParam().locale), GetParam().utf8) << GetParam().locale;
}

// The character set's name counts in either case, with or without the hyphen; a locale that names
// none is not taken for UTF-8.
INSTANTIATE_TEST_SUITE_P(Locales, LocaleSigns, ::testing::Values(
    LocaleCase{"C.UTF-8", true}, LocaleCase{"de_DE.utf8", true}, LocaleCase{"en_US.UTF8", true},
    LocaleCase{"C", false}, LocaleCase{"POSIX", false}, LocaleCase{"", false}, LocaleCase{"de_DE.ISO-8859-1", false}));

// Whole seconds are in the progress line's test.
TEST(ConsoleText, TenthsAndSeconds) {
    // Tenths to the nearest: 1:21.04 and 1:21.05.
    EXPECT_EQ(ConsoleText::clockTenths(44100 * 81 + 1764, 44100), "1:21.0");
    // 2205 frames are 0.05 s, just enough to round up.
    EXPECT_EQ(ConsoleText::clockTenths(44100 * 81 + 2205, 44100), "1:21.1");
    // One frame short of a minute rounds up to 60.0 s, which must carry into the minutes and not
    // read 0:60.0.
    EXPECT_EQ(ConsoleText::clockTenths(44100 * 60 - 1, 44100), "1:00.0");
    EXPECT_EQ(ConsoleText::clockTenths(0, 44100), "0:00.0");
    // 3725 s are 62 minutes and 5 seconds; minutes run on past 60 with no hours field.
    EXPECT_EQ(ConsoleText::clockTenths(44100 * 3725, 44100), "62:05.0");
    EXPECT_EQ(ConsoleText::seconds(10), "10 s");
    EXPECT_EQ(ConsoleText::seconds(2.5), "2.5 s");
    EXPECT_EQ(ConsoleText::seconds(0.44), "0.4 s");
    // Rounding to tenths gives 10.0, which is then written as a whole number.
    EXPECT_EQ(ConsoleText::seconds(9.96), "10 s");
}

} // namespace
