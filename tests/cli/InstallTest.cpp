// The install, through cmake and the installed executable: what lands where, that the
// installed kestplay finds its demo soundtrack from any working directory, that the manual
// page renders cleanly, and that the bash completion completes.
#include "RunProcess.h"
#include "TempDir.h"
#include "VgmReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ::testing::HasSubstr;

// The install runs once for the whole suite and the tests share its folder and its result. They
// should only read what lies under the prefix, because a change there would be seen by the tests
// that follow.
class Install : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefixDir = new TempDir;
        // --prefix overrides the configured prefix, so nothing is written to the system's folders.
        // The build folder must already be built, as --install only copies. The result is kept
        // rather than checked here, and each test asserts it before relying on the files.
        installed = runProcess({KESTPLAY_CMAKE_COMMAND, "--install", KESTPLAY_BINARY_DIR, "--prefix",
                                (prefixDir->path() / "prefix").string()});
    }
    static void TearDownTestSuite() {
        delete prefixDir;
        prefixDir = nullptr;
    }

    // Valid only between the suite's set-up and tear-down, while `prefixDir` points to a folder.
    static fs::path prefix() { return prefixDir->path() / "prefix"; }

    // The completion's answer for the words typed so far, the last one being completed.
    static std::vector<std::string> complete(const std::string& words) {
        // Bash takes the first argument after the script as $0, here the completion file. `words`
        // is pasted in as shell text, so "kestplay rip --f" becomes three words and COMP_CWORD is
        // 2, the last. The count is tested first because printf with an empty array would still
        // print one blank line, which would look like an answer.
        const std::string script = "source \"$0\"; COMP_WORDS=(" + words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));"
                                   " _kestplay; (( ${#COMPREPLY[@]} == 0 )) || printf '%s\\n' \"${COMPREPLY[@]}\"";
        ProcessOptions options;
        // The installed program comes first, so a kestplay called by name is the one under test
        // and not another on the machine.
        options.environment["PATH"] = (prefix() / "bin").string() + ":/usr/bin:/bin";
        options.environment["XDG_DATA_HOME"] = (prefixDir->path() / "xdg").string();
        const auto result = runProcess(
            {"/bin/bash", "-c", script, (prefix() / "share" / "bash-completion" / "completions" / "kestplay").string()},
            options);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // One answer a line, so a track name with a space, such as "Peace 1", stays one element.
        return splitLines(result.out);
    }

    static TempDir* prefixDir;
    static ProcessResult installed;
};

TempDir* Install::prefixDir = nullptr;
ProcessResult Install::installed;

TEST_F(Install, PutsTheProgramItsDataItsManualAndItsCompletionInPlace) {
    ASSERT_EQ(installed.exitStatus, 0) << installed.out << installed.err;
    for (const fs::path& file : {fs::path("bin/kestplay"), fs::path("share/kestplay/SOUND.PAK"),
                                 fs::path("share/man/man1/kestplay.1"),
                                 fs::path("share/bash-completion/completions/kestplay")})
        EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
}

// Elsewhere than the build folder, the installed program finds its demo soundtrack.
TEST_F(Install, TheInstalledProgramPlaysFromAnyWorkingDirectory) {
    ASSERT_EQ(installed.exitStatus, 0);
    TempDir elsewhere;
    // The track is given by name and in lower case, and the working directory is empty, so the
    // archive can't come from there.
    const auto result = runKestplayExecutable(prefix() / "bin" / "kestplay", {"play", "-V", "x.vgm", "intro"},
                                              elsewhere.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("  " + (prefix() / "share" / "kestplay" / "SOUND.PAK").string() + "\n"));
    EXPECT_EQ(readGd3(readFileBytes(elsewhere / "x.vgm")).at(0), "Intro");
}

// groff warns of every fault of the page under -ww; the page holds what a manual page has
// and what the help says.
TEST_F(Install, TheManualPageRendersCleanlyWithTheHelpsContent) {
    ASSERT_EQ(installed.exitStatus, 0);
    // -P-cbou tells the terminal driver to leave out colour escapes and overstriking. Otherwise
    // bold headings would come out as doubled letters and the searches below would miss them.
    const auto result =
        runProcess({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-P-cbou", (prefix() / "share/man/man1/kestplay.1").string()});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    const auto help = runKestplayExecutable(prefix() / "bin" / "kestplay", {"play", "--help"}, prefixDir->path());
    // Each text must stand unbroken on one rendered line; a phrase that groff wraps would not be
    // found.
    for (const char* text : {"NAME", "SYNOPSIS", "COMMANDS", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS",
                             "EXAMPLES", "kestplay rip [options] DIR", "KESTPLAY_DATA_DIR", "--format",
                             "record the OPL register writes", "share/kestplay"})
        EXPECT_NE(result.out.find(text), std::string::npos) << text;
    EXPECT_THAT(help.out, HasSubstr("record the OPL register writes"));
}

TEST_F(Install, TheCompletionCompletesCommandsOptionsAndTrackNames) {
    ASSERT_EQ(installed.exitStatus, 0);
    EXPECT_THAT(complete("kestplay pl"), ::testing::ElementsAre("play"));
    // The option before the command must not be taken for the command itself.
    EXPECT_THAT(complete("kestplay -q j"), ::testing::ElementsAre("jukebox"));
    EXPECT_THAT(complete("kestplay rip --f"), ::testing::UnorderedElementsAre("--fade", "--format"));
    EXPECT_THAT(complete("kestplay rip --format f"), ::testing::ElementsAre("flac"));
    // Names match whatever their case, and ElementsAre also fixes their order, here that of their
    // numbers.
    EXPECT_THAT(complete("kestplay play pea"), ::testing::ElementsAre("Peace 1", "Peace 2", "Peace 3", "Peace 4",
                                                                      "Peace 5", "Peace 6", "Peace 7", "Peace 8",
                                                                      "Peace 9"));
    EXPECT_THAT(complete("kestplay jukebox intro BRIEF"),
                ::testing::ElementsAre("Briefing T", "Briefing P", "Briefing S"));
    // "m" would match the track Menu if the word after -V were completed as a track, so an empty
    // answer shows that it is not.
    EXPECT_THAT(complete("kestplay play -V m"), ::testing::IsEmpty()) << "file names, of which there are none here";
}

} // namespace
