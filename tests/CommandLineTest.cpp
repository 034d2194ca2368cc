// The front end through the real executable: the track table and the dispatch's usage errors.
#include "MusicTracks.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TrackTable, HasThirtyTwoRowsWithTheirFilesTracksAndTypes) {
    // An assertion that ends the test, because the lookups below go up to row 31 and would read
    // past a shorter table.
    ASSERT_EQ(musicTracks.size(), 32u);
    // Spot checks across the table's groups; the list test below checks every name.
    struct Row { int row; MUSICTYPE type; const char* file; int track; };
    // The file name alone does not identify a row: rows 12 and 13 both use KEST9.ADL, with tracks
    // 4 and 5. That is why the type, file and track are compared together.
    const Row rows[] = {
        {0, MUSIC_ATTACK, "KEST10.ADL", 7},   {5, MUSIC_ATTACK, "KEST15.ADL", 7},
        {6, MUSIC_PEACE, "KEST1.ADL", 6},     {12, MUSIC_PEACE, "KEST9.ADL", 4},
        {13, MUSIC_PEACE, "KEST9.ADL", 5},    {14, MUSIC_PEACE, "KEST18.ADL", 6},
        {15, MUSIC_INTRO, "KEST0.ADL", 2},    {16, MUSIC_MENU, "KEST7.ADL", 6},
        {19, MUSIC_BRIEFING_S, "KEST7.ADL", 4}, {20, MUSIC_WIN_T, "KEST8.ADL", 3},
        {22, MUSIC_WIN_S, "KEST17.ADL", 4},   {25, MUSIC_LOSE_S, "KEST1.ADL", 3},
        {26, MUSIC_GAMESTAT, "KEST20.ADL", 2}, {28, MUSIC_MEANWHILE, "KEST16.ADL", 8},
        {31, MUSIC_FINALE_S, "KEST19.ADL", 3},
    };
    for (const auto& r : rows) {
        // Adds the row to each failure message, which would otherwise look the same for all the
        // rows in this loop.
        SCOPED_TRACE(r.row);
        EXPECT_EQ(musicTracks[r.row].musicType, r.type);
        EXPECT_STREQ(musicTracks[r.row].filename, r.file);
        EXPECT_EQ(musicTracks[r.row].track, r.track);
    }
    // Every situation 2 to 18 has exactly one row, in increasing order from row 15.
    for (int row = 15; row < 32; ++row)
        EXPECT_EQ(musicTracks[row].musicType, row - 13);
}

TEST(ListCommand, PrintsTheThirtyTwoTracksAndExitsZero) {
    TempDir dir;
    const auto result = runKestplay({"list"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> expected = {
        "0 - Attack 1",   "1 - Attack 2",    "2 - Attack 3",     "3 - Attack 4",
        "4 - Attack 5",   "5 - Attack 6",    "6 - Peace 1",      "7 - Peace 2",
        "8 - Peace 3",    "9 - Peace 4",     "10 - Peace 5",     "11 - Peace 6",
        "12 - Peace 7",   "13 - Peace 8",    "14 - Peace 9",     "15 - Intro",
        "16 - Menu",      "17 - Briefing T", "18 - Briefing P",  "19 - Briefing S",
        "20 - Win T",     "21 - Win P",      "22 - Win S",       "23 - Lose T",
        "24 - Lose P",    "25 - Lose S",     "26 - Game stat",   "27 - Map choice",
        "28 - Meanwhile", "29 - Finale T",   "30 - Finale P",    "31 - Finale S",
    };
    // Comparing the whole list also catches extra, missing or reordered lines.
    EXPECT_EQ(splitLines(result.out), expected);
    EXPECT_EQ(result.out.back(), '\n');
}

struct UsageCase {
    std::vector<std::string> args;
    std::string message; // empty: the option parser's own diagnostic, whatever its wording
};

// GoogleTest finds this overload through the argument's namespace and uses it to show a failing
// case as the command line that was run. It has to stay in the same namespace as UsageCase.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << "kestplay";
    for (const auto& a : c.args)
        *os << ' ' << a;
}

// Empty on purpose: it ties the parameter type to the test, which both groups of cases below then
// share.
class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, PrintTheirMessageAndExitOne) {
    TempDir dir;
    const auto& c = GetParam();
    const auto result = runKestplay(c.args, dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    // For the parser's own diagnostics only the presence of some text is checked, so that a change
    // in its wording does not break the test.
    if (c.message.empty()) {
        EXPECT_NE(result.err, "");
    } else {
        // The usage message is the last thing printed, after any start-up output.
        ASSERT_GE(result.err.size(), c.message.size()) << result.err;
        // Compares the tail only. "Invalid track number.\n" has 22 characters, so with 100
        // characters of output the comparison starts at 78. The size check above keeps the
        // subtraction from wrapping around.
        EXPECT_EQ(result.err.substr(result.err.size() - c.message.size()), c.message);
    }
}

// Subcommand names are case-sensitive, so LIST and Play are unknown. After "--" the text -q counts
// as a positional argument and gives the count error; without it, -q is an option that the parser
// itself rejects.
INSTANTIATE_TEST_SUITE_P(Dispatch, UsageErrors, ::testing::Values(
    UsageCase{{}, "Please indicate a subcommand: list, play\n"},
    UsageCase{{"LIST"}, "Unknown subcommand: LIST\n"},
    UsageCase{{"Play"}, "Unknown subcommand: Play\n"},
    UsageCase{{"stop", "3"}, "Unknown subcommand: stop\n"},
    UsageCase{{"list", "x"}, "Bad number of positional arguments.\n"},
    UsageCase{{"list", "--", "-q"}, "Bad number of positional arguments.\n"},
    UsageCase{{"list", "-q"}, ""}));

// Options have to precede the track number: in "3 -V x.vgm" all three words count as positional.
// Rows run from 0 to 31, so 32 is the first number too high, and "--" lets -1 through as a number
// instead of an option. The -5 after -t is taken as that option's value, and "5s" shows that
// trailing text is refused there.
INSTANTIATE_TEST_SUITE_P(Play, UsageErrors, ::testing::Values(
    UsageCase{{"play"}, "Bad number of positional arguments.\n"},
    UsageCase{{"play", "1", "2"}, "Bad number of positional arguments.\n"},
    UsageCase{{"play", "3", "-V", "x.vgm"}, "Bad number of positional arguments.\n"},
    UsageCase{{"play", "32"}, "Invalid track number.\n"},
    UsageCase{{"play", "--", "-1"}, "Invalid track number.\n"},
    UsageCase{{"play", "-t", "0", "15"}, "Invalid time limit.\n"},
    UsageCase{{"play", "-t", "-5", "15"}, "Invalid time limit.\n"},
    UsageCase{{"play", "-t", "abc", "15"}, "Invalid time limit.\n"},
    UsageCase{{"play", "-t", "5s", "15"}, "Invalid time limit.\n"},
    UsageCase{{"play", "-V"}, ""},
    UsageCase{{"play", "-x", "3"}, ""}));

} // namespace
