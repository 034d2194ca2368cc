// Crafted input from outside, end to end: ADL files with every kind of bad offset played
// through the sound file and the real emulator, and odd command lines. Under the sanitizer
// build these also show that nothing is read or written outside its buffer.
#include "AdlBuilder.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "RunProcess.h"
#include "SoundFixtures.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

constexpr std::uint8_t stop[] = {0x88, 0x00};

// Program 1, started by track 0, holds `code`; `atEnd` places it as the last bytes of the
// file, so that whatever it reaches beyond itself lies outside the sound data.
AdlBuilder songWithProgram(const Bytes& code, bool atEnd = false) {
    AdlBuilder adl;
    adl.track(0, 1);
    if (!atEnd) {
        // The filler on both sides keeps a short jump inside the sound data, so that a case fails
        // for the offset it is about and not for a near miss.
        adl.data(Bytes(16, 0x88)); // something to land on for short jumps
        adl.program(1, 0, 0, code);
        adl.data(Bytes(16, 0x88));
    } else {
        adl.program(1, 0, 0, code);
    }
    // The builder is returned instead of the finished file, so that a case can still set offsets
    // or append data before calling file().
    return adl;
}

// The file is held as a function, so each one is built only when the test reaches its case, and
// the name serves as the trace for failures.
struct CraftedSong {
    const char* name;
    std::function<Bytes()> file;
    const char* warning; // expected on standard error; empty: none
};

std::vector<CraftedSong> craftedSongs() {
    // Jump operands are signed 16-bit distances, low byte first, counted from the end of the
    // instruction. 0xFF, 0x7F is thus 32767 forwards and 0x00, 0x80 is 32768 backwards, both far
    // outside these small files. 0xFD, 0xFF is -3, which takes the three-byte jump back to its own
    // start, for the loop that never waits.
    return {
        {"offset table entry past the end", [] {
             AdlBuilder adl;
             adl.track(0, 1);
             adl.setOffset(1, 0xFFF0);
             return adl.file();
         }, ""},
        {"program header straddling the end", [] {
             AdlBuilder adl;
             adl.track(0, 1);
             // The entry points exactly at the end of the data. The one byte pushed after the file
             // is built then makes the first half of the header readable and leaves the second
             // half outside.
             adl.setOffset(1, adl.nextOffset());
             Bytes file = adl.file();
             file.push_back(0x00); // the channel byte; the priority byte is missing
             return file;
         }, ""},
        {"instrument straddling the end", [] {
             // The second byte selects the instrument: 0 goes with offset table entry 250 here,
             // and 3 goes with entry 253 in the next case.
             AdlBuilder adl = songWithProgram({0x90, 0x00, 0x40, 0x04, 0x88, 0x00});
             adl.setOffset(250, adl.nextOffset());
             adl.data({0x01, 0x01, 0x00, 0x00, 0x00, 0x3F}); // 6 of the 11 record bytes
             return adl.file();
         }, ""},
        {"instrument offset past the end", [] {
             AdlBuilder adl = songWithProgram({0x90, 0x03, 0x40, 0x04, 0x88, 0x00});
             // This is 65532. An 11-byte record from there would end at 65543, beyond what 16 bits
             // can hold, so the case also covers a bounds check whose sum wraps around.
             adl.setOffset(253, 0xFFFF - 3);
             return adl.file();
         }, ""},
        {"jump past the end", [] { return songWithProgram({0x84, 0xFF, 0x7F}).file(); }, "runs off the sound data"},
        {"jump before the start", [] { return songWithProgram({0x84, 0x00, 0x80}).file(); },
         "runs off the sound data"},
        {"subroutine call out of the data", [] { return songWithProgram({0x85, 0xF0, 0x7F}).file(); },
         "runs off the sound data"},
        {"repeat loop jumping out of the data", [] { return songWithProgram({0x80, 0x03, 0x81, 0x00, 0x90}).file(); },
         "runs off the sound data"},
        {"return without a call", [] { return songWithProgram({0x86, 0x00}).file(); },
         "returns without a subroutine call"},
        {"register sequence outside the data", [] {
             return songWithProgram({0x8D, 0x40, 0x7F, 0x40, 0xF0, 0xFF, 0x40, 0x20, 0x88, 0x00}).file();
         }, ""},
        {"register sequence reaching below its offset", [] {
             return songWithProgram({0x8D, 0x40, 0x80, 0x40, 0x00, 0x00, 0x40, 0x20, 0x88, 0x00}).file();
         }, ""},
        {"truncated operands at the end", [] { return songWithProgram({0x8D, 0x01, 0x02}, true).file(); },
         "runs off the sound data"},
        {"program ending without a stop", [] { return songWithProgram({0x49, 0x04}, true).file(); },
         "runs off the sound data"},
        {"program started by a program, absent", [] {
             // Two programs are asked for that do not exist: 7, whose entry is pointed at 0xFFFE
             // below, and 0xF9, or 249, which is given no entry. The program then goes on to its
             // own stop, so the song still has to end.
             AdlBuilder adl = songWithProgram({0x82, 0x07, 0x82, 0xF9, 0x40, 0x04, 0x88, 0x00});
             adl.setOffset(7, 0xFFFE);
             return adl.file();
         }, ""},
        {"loop that never waits", [] { return songWithProgram({0x84, 0xFD, 0xFF}).file(); },
         "read more than 1024 events in one tick"},
        {"sound data shorter than the offset table", [] { return Bytes(120 + 100, 0x00); },
         "runs off the sound data"},
    };
}

TEST(CraftedAdlFiles, PlayThroughTheRealEmulatorAndEndByThemselves) {
    for (const CraftedSong& song : craftedSongs()) {
        SCOPED_TRACE(song.name);
        const Bytes file = song.file();
        auto stream = fixtures::memoryStream(file);
        SoundAdlibPC sound(stream.get(), 44100);
        // Each crafted file must still load; otherwise the song would not play at all and the
        // checks below would prove nothing about it.
        ASSERT_TRUE(sound.hasSoundData());

        // Starts after the file is loaded, so only warnings from playing are collected. No
        // assertion may leave the test between here and the matching GetCapturedStderr(), or the
        // capture would stay open for the next test.
        testing::internal::CaptureStderr();
        sound.playTrack(0);
        std::vector<Uint8> buffer(4096);
        int calls = 0;
        // A bound for songs that do not stop: ten seconds at 44100 frames of 4 bytes are 1764000
        // bytes, or 430 whole buffers of 4096. A song still playing then fails the check below
        // instead of hanging the test.
        for (; sound.isPlaying() && calls < 44100 * 10 * 4 / 4096; ++calls)
            SoundAdlibPC::callback(&sound, buffer.data(), static_cast<int>(buffer.size()));
        const std::string warnings = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(sound.isPlaying()) << "still playing after " << calls << " calls";
        if (*song.warning != '\0') {
            EXPECT_THAT(warnings, HasSubstr(song.warning));
        }
    }
}

// Unlike the usage cases, these carry their exit status, since some odd command lines are accepted
// and play.
struct CommandLineCase {
    std::vector<std::string> args;
    int status;
    std::string lastLine; // the end of standard error
};

// The quotes make empty arguments and leading spaces visible. Arguments over 40 characters are
// cut, so the 5000-character name does not flood the report.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << "kestplay";
    for (const auto& a : c.args)
        *os << " '" << (a.size() > 40 ? a.substr(0, 40) + "..." : a) << "'";
}

class OddCommandLines : public ::testing::TestWithParam<CommandLineCase> {};

// Every odd command line ends in a message and a status, never in a crash.
TEST_P(OddCommandLines, EndWithAStatusAndNoCrash) {
    TempDir dir;
    const auto& c = GetParam();
    const auto result = runKestplay(c.args, dir.path());
    EXPECT_EQ(result.exitStatus, c.status) << result.err;
    // Checked apart from the status, so that a run that hangs is reported as such.
    EXPECT_FALSE(result.timedOut);
    ASSERT_GE(result.err.size(), c.lastLine.size()) << result.err;
    // An empty lastLine matches any output, because the tail compared is then empty too; such a
    // case checks only the status and the time-out.
    EXPECT_EQ(result.err.substr(result.err.size() - c.lastLine.size()), c.lastLine);
}

// Well over the 255 bytes that Linux file systems commonly allow for a name, so creating the file
// has to fail.
const std::string longName(5000, 'n');

// Status 1 stands for a refused command line, 2 for an output that cannot be opened. Track numbers
// are read leniently: an empty one counts as 0 and " +7x" as 7. Time limits are strict: trailing
// text, nan, inf and 86401 are refused, yet the tiny 1e-300 passes because it is above zero.
// 4294967296 and 4294967303 are 2^32 and 2^32 + 7, which would become the valid rows 0 and 7 if
// cut to 32 bits. In the third case -V takes the empty string as its value, which leaves no track
// number.
INSTANTIATE_TEST_SUITE_P(FrontEnd, OddCommandLines, ::testing::Values(
    CommandLineCase{{""}, 1, "Unknown subcommand: \n"},
    CommandLineCase{{"list", ""}, 1, "Bad number of positional arguments.\n"},
    CommandLineCase{{"play", "-V", ""}, 1, "Bad number of positional arguments.\n"},
    CommandLineCase{{"play", "-t", "1", "-V", "out.vgm", ""}, 0, "Now playing KEST10.ADL!\n"},
    CommandLineCase{{"play", "-t", "1", "-V", "out.vgm", " +7x"}, 0, "Now playing KEST2.ADL!\n"},
    // Beyond the range of int: no wrapping around to a valid row.
    CommandLineCase{{"play", "-t", "1", "-V", "out.vgm", "4294967296"}, 1, "Invalid track number.\n"},
    CommandLineCase{{"play", "-t", "1", "-V", "out.vgm", "4294967303"}, 1, "Invalid track number.\n"},
    CommandLineCase{{"play", "-t", "1", "-V", "out.vgm", "99999999999999999999999"}, 1, "Invalid track number.\n"},
    CommandLineCase{{"play", "-t", "1", "-V", "out.vgm", "--", "-2147483649"}, 1, "Invalid track number.\n"},
    CommandLineCase{{"play", "-V", "", "3"}, 2, "Cannot open VGM file '': No such file or directory\n"},
    CommandLineCase{{"play", "-V", ".", "3"}, 2, "Cannot open VGM file '.': Is a directory\n"},
    CommandLineCase{{"play", "-V", longName, "3"}, 2, longName + "': File name too long\n"},
    CommandLineCase{{"play", "-t", "1", "-V", "/dev/null", "3"}, 0, "Now playing KEST13.ADL!\n"},
    CommandLineCase{{"play", "-t", "", "3"}, 1, "Invalid time limit.\n"},
    CommandLineCase{{"play", "-t", "0", "3"}, 1, "Invalid time limit.\n"},
    CommandLineCase{{"play", "-t", "-5", "3"}, 1, "Invalid time limit.\n"},
    CommandLineCase{{"play", "-t", "nan", "3"}, 1, "Invalid time limit.\n"},
    CommandLineCase{{"play", "-t", "inf", "3"}, 1, "Invalid time limit.\n"},
    CommandLineCase{{"play", "-t", "1e400", "3"}, 1, "Invalid time limit.\n"},
    CommandLineCase{{"play", "-t", "86401", "3"}, 1, "Invalid time limit.\n"},
    CommandLineCase{{"play", "-t", "2s", "3"}, 1, "Invalid time limit.\n"},
    CommandLineCase{{"play", "-t", "1e-300", "-V", "out.vgm", "3"}, 0, "Now playing KEST13.ADL!\n"},
    // Both outputs into one file would garble it.
    CommandLineCase{{"play", "-W", "out.x", "-V", "./out.x", "3"}, 1, "The VGM file and the WAV file must differ.\n"},
    CommandLineCase{{"play", "-t"}, 1, ""}));

} // namespace
