// The front end through the real executable: the track table and the dispatch's usage errors.
#include "RefusedValues.h"
#include "music/MusicTracks.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the built-in track table directly, then runs the executable to compare its track list and
// the way many command lines end. The table test covers chosen rows and the rule that rows 15 to
// 31 have types 2 to 18, the row less 13. The remaining cases are data: each holds arguments, an
// exit status and the expected end of standard error, and one parameterized test runs them all in
// a fresh folder. To cover a new command line, add a case to the suite of its subcommand.
TEST(TrackTable, HasThirtyTwoRowsWithTheirFilesTracksAndTypes) {
    ASSERT_EQ(musicTracks.size(), 32u);
    // Spot checks across the table's groups; the list test below checks every name.
    struct Row { int row; MUSICTYPE type; const char* file; int track; };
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
        SCOPED_TRACE(r.row);
        EXPECT_EQ(musicTracks[r.row].musicType, r.type);
        EXPECT_STREQ(musicTracks[r.row].filename, r.file);
        EXPECT_EQ(musicTracks[r.row].track, r.track);
    }
    // Every situation 2 to 18 has exactly one row, in increasing order from row 15.
    for (int row = 15; row < 32; ++row)
        EXPECT_EQ(musicTracks[row].musicType, row - 13);
}

// The number in front of each name is the row that play accepts: row 3 is listed as "3 - Attack 4"
// and is announced as "Rendering 3 Attack 4" when it is played.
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
    EXPECT_EQ(splitLines(result.out), expected);
    // Checked on the raw output, so that the last line is known to end with a newline as well.
    EXPECT_EQ(result.out.back(), '\n');
}

// One command line with its expected result; the arguments start with the subcommand, not with the
// program's name.
struct CommandLineCase {
    std::vector<std::string> args;
    // In these cases 0 is success, 1 a usage error and 2 an output file that cannot be opened. The
    // value 1 also makes the test expect the pointer to the help and an empty standard output.
    int status;
    // The end of standard error (for a usage error, before the pointer to the help); empty:
    // the option parser's own diagnostic.
    std::string lastLine;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Failures then show the command line instead of the raw bytes of the case.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << commandLineText(c.args);
}

// Adds nothing to the base; its name ties the test body below to the suites that supply the cases.
class CommandLines : public ::testing::TestWithParam<CommandLineCase> {};

// Every command line ends with its message, after any start-up output, and its status;
// odd ones never in a crash.
TEST_P(CommandLines, EndWithTheirMessageAndStatus) {
    TempDir dir;
    const auto& c = GetParam();
    const auto result = runKestplay(c.args, dir.path());
    // Checked apart from the status, so that a hang is reported as such.
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, c.status) << result.err;
    // Every usage error points to the help after its message.
    const std::string ending = c.status == 1 ? c.lastLine + "Try 'kestplay --help'.\n" : c.lastLine;
    // Standard output must stay clean on a usage error, so that a script reading it gets no stray
    // text.
    if (c.status == 1) {
        EXPECT_EQ(result.out, "");
    }
    // The subtraction below is unsigned. If standard error were shorter than the expected end, it
    // would wrap to a huge position and substr would throw, so the test stops here first.
    ASSERT_GE(result.err.size(), ending.size()) << result.err;
    // Only the end is compared, because start-up output may come before the message.
    EXPECT_EQ(result.err.substr(result.err.size() - ending.size()), ending);
    // With no expected line, a usage error's ending is just the pointer to the help, which would
    // match even if nothing else had been printed. Requiring more text than that proves that the
    // option parser spoke.
    if (c.lastLine.empty()) {
        EXPECT_GT(result.err.size(), ending.size()) << "no message of the option parser";
    }
}

// Subcommand names are case-sensitive. Before the subcommand, -q is accepted and a subcommand is
// still asked for, while -x is refused by name. After "--", -q counts as an operand, so list then
// has one too many.
INSTANTIATE_TEST_SUITE_P(Dispatch, CommandLines, ::testing::Values(
    CommandLineCase{{}, 1, "Please indicate a subcommand: list, play, jukebox, rip, notes, help\n"},
    CommandLineCase{{"-q"}, 1, "Please indicate a subcommand: list, play, jukebox, rip, notes, help\n"},
    CommandLineCase{{"-x", "list"}, 1, "Unknown option before the subcommand: -x\n"},
    CommandLineCase{{"LIST"}, 1, "Unknown subcommand: LIST\n"},
    CommandLineCase{{"Play"}, 1, "Unknown subcommand: Play\n"},
    CommandLineCase{{"stop", "3"}, 1, "Unknown subcommand: stop\n"},
    CommandLineCase{{"list", "x"}, 1, "Bad number of positional arguments.\n"},
    CommandLineCase{{"list", "--", "-q"}, 1, "Bad number of positional arguments.\n"},
    CommandLineCase{{"list", "-x"}, 1, ""}));

// The same "-1" takes two paths: after "--" it is an operand and is refused as a track, while
// without it the option parser rejects it as an unknown option.
INSTANTIATE_TEST_SUITE_P(Play, CommandLines, ::testing::Values(
    CommandLineCase{{"play"}, 1, "Bad number of positional arguments.\n"},
    CommandLineCase{{"play", "1", "2"}, 1, "Bad number of positional arguments.\n"},
    // Options after the track are options; after "--", operands.
    CommandLineCase{{"play", "3", "-t", "1", "-V", "x.vgm"}, 0,
                    "Now playing KEST13.ADL!\nRendering 3 Attack 4\nWrote x.vgm: 0:01.0, cut at the time limit\n"},
    CommandLineCase{{"play", "3", "--", "-V", "x.vgm"}, 1, "Bad number of positional arguments.\n"},
    CommandLineCase{{"play", "32"}, 1, "'32' is not a track: give 0-31 or a name from 'kestplay list'.\n"},
    CommandLineCase{{"play", "--", "-1"}, 1, "'-1' is not a track: give 0-31 or a name from 'kestplay list'.\n"},
    CommandLineCase{{"play", "15", "-1"}, 1, ""},
    CommandLineCase{{"play", "-t", "abc", "15"}, 1, "-t abc" + refused::timeLimitAllowed},
    CommandLineCase{{"play", "-V"}, 1, ""},
    CommandLineCase{{"play", "-x", "3"}, 1, ""}));

// Directly after --loops or --fade, "-1" is taken as that option's value and refused by its range,
// not read as another option. The cases without a track show that a bad value is reported even
// when no track is given.
INSTANTIATE_TEST_SUITE_P(Jukebox, CommandLines, ::testing::Values(
    CommandLineCase{{"jukebox", "32"}, 1, "'32' is not a track: give 0-31 or a name from 'kestplay list'.\n"},
    CommandLineCase{{"jukebox", "15", "--", "-1"}, 1, "'-1' is not a track: give 0-31 or a name from 'kestplay list'.\n"},
    CommandLineCase{{"jukebox", "--loops", "x", "15"}, 1, "--loops x" + refused::loopsAllowed},
    CommandLineCase{{"jukebox", "--loops", "-1"}, 1, "--loops -1" + refused::loopsAllowed},
    CommandLineCase{{"jukebox", "--fade", "-1"}, 1, "--fade -1" + refused::fadeAllowed},
    CommandLineCase{{"jukebox", "-t", "0"}, 1, "-t 0" + refused::timeLimitAllowed},
    CommandLineCase{{"jukebox", "--shuffle=yes"}, 1, ""},
    CommandLineCase{{"jukebox", "-x"}, 1, ""}));

// The upper-case ending shows that the check for .ibk ignores case. notes has no --loops option,
// so the last case is left to the option parser.
INSTANTIATE_TEST_SUITE_P(Notes, CommandLines, ::testing::Values(
    CommandLineCase{{"notes"}, 1, "Bad number of positional arguments.\n"},
    CommandLineCase{{"notes", "32"}, 1, "'32' is not a track: give 0-31 or a name from 'kestplay list'.\n"},
    CommandLineCase{{"notes", "-t", "0", "15"}, 1, "-t 0" + refused::timeLimitAllowed},
    CommandLineCase{{"notes", "-o", "song.IBK", "15"}, 1,
                    "The MIDI file's name must not end in .ibk: that is its instrument bank's.\n"},
    CommandLineCase{{"notes", "-o"}, 1, ""},
    CommandLineCase{{"notes", "--loops", "2", "15"}, 1, ""}));

// Longer than the limits Linux sets for a file name (255 bytes) and for a path (4096), so opening
// it fails with "File name too long". Its case expects only the end of the message, from the name
// on.
const std::string longName(5000, 'n');
const std::string oneSecond = "Wrote out.vgm: 0:01.0, cut at the time limit\n";

// 4294967296 is 2^32 and would wrap to row 0 in 32 bits, and 4294967303 would wrap to row 7; the
// longest number does not fit in 64 bits either. Among the time limits, 1e400 is beyond the range
// of a double, while 1e-300 is tiny but above zero and so is accepted, giving a length shown as
// 0:00.0. An empty name after -V is still its value: without a track the operand count is wrong,
// and with one the open fails with status 2. "out.x" and "./out.x" must be recognised as one file
// although their texts differ.
INSTANTIATE_TEST_SUITE_P(OddInput, CommandLines, ::testing::Values(
    CommandLineCase{{""}, 1, "Unknown subcommand: \n"},
    CommandLineCase{{"list", ""}, 1, "Bad number of positional arguments.\n"},
    CommandLineCase{{"play", "-V", ""}, 1, "Bad number of positional arguments.\n"},
    // Beyond the range of int: no wrapping around to a valid row.
    CommandLineCase{{"play", "-t", "1", "-V", "out.vgm", "4294967296"}, 1,
                    "'4294967296' is not a track: give 0-31 or a name from 'kestplay list'.\n"},
    CommandLineCase{{"play", "-t", "1", "-V", "out.vgm", "4294967303"}, 1,
                    "'4294967303' is not a track: give 0-31 or a name from 'kestplay list'.\n"},
    CommandLineCase{{"play", "-t", "1", "-V", "out.vgm", "99999999999999999999999"}, 1,
                    "'99999999999999999999999' is not a track: give 0-31 or a name from 'kestplay list'.\n"},
    CommandLineCase{{"play", "-V", "", "3"}, 2, "Cannot open VGM file '': No such file or directory\n"},
    CommandLineCase{{"play", "-V", ".", "3"}, 2, "Cannot open VGM file '.': Is a directory\n"},
    CommandLineCase{{"play", "-V", longName, "3"}, 2, longName + "': File name too long\n"},
    CommandLineCase{{"play", "-t", "1", "-V", "/dev/null", "3"}, 0,
                    "Now playing KEST13.ADL!\nRendering 3 Attack 4\nWrote /dev/null: 0:01.0, cut at the time limit\n"},
    CommandLineCase{{"play", "-t", "", "3"}, 1, "-t ''" + refused::timeLimitAllowed},
    CommandLineCase{{"play", "-t", "0", "3"}, 1, "-t 0" + refused::timeLimitAllowed},
    CommandLineCase{{"play", "-t", "-5", "3"}, 1, "-t -5" + refused::timeLimitAllowed},
    CommandLineCase{{"play", "-t", "nan", "3"}, 1, "-t nan" + refused::timeLimitAllowed},
    CommandLineCase{{"play", "-t", "inf", "3"}, 1, "-t inf" + refused::timeLimitAllowed},
    CommandLineCase{{"play", "-t", "1e400", "3"}, 1, "-t 1e400" + refused::timeLimitAllowed},
    CommandLineCase{{"play", "-t", "86401", "3"}, 1, "-t 86401" + refused::timeLimitAllowed},
    CommandLineCase{{"play", "-t", "2s", "3"}, 1, "-t 2s" + refused::timeLimitAllowed},
    // Times as minutes and seconds, as --start takes them.
    CommandLineCase{{"play", "-t", "0:02", "--fade", "0:01.5", "-W", "/dev/null", "3"}, 0,
                    "Now playing KEST13.ADL!\nRendering 3 Attack 4\nWrote /dev/null: 0:02.0, cut at the time limit, fade 1.5 s\n"},
    CommandLineCase{{"play", "-t", "0:00", "3"}, 1, "-t 0:00" + refused::timeLimitAllowed},
    CommandLineCase{{"play", "-t", "1:5", "3"}, 1, "-t 1:5" + refused::timeLimitAllowed},
    CommandLineCase{{"play", "--fade", "60:01", "3"}, 1, "--fade 60:01" + refused::fadeAllowed},
    CommandLineCase{{"play", "-t", "1e-300", "-V", "out.vgm", "3"}, 0,
                    "Now playing KEST13.ADL!\nRendering 3 Attack 4\nWrote out.vgm: 0:00.0, cut at the time limit\n"},
    // Both outputs into one file would garble it.
    CommandLineCase{{"play", "-W", "out.x", "-V", "./out.x", "3"}, 1, "The VGM file and the WAV file must differ.\n"},
    CommandLineCase{{"play", "-V", "same.flac", "-W", "same.flac", "15"}, 1, "The VGM file and the FLAC file must differ.\n"},
    CommandLineCase{{"play", "-t"}, 1, ""}));

} // namespace
