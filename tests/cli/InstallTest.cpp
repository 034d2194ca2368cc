// The install, through cmake and the installed executable: what lands where, that the
// installed kestplay finds its demo soundtrack from any working directory, that the manual
// page renders cleanly, that the bash completion completes, and that a program built
// against the installed library with pkg-config alone renders what the program writes.
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "TempDir.h"
#include "VgmReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ::testing::HasSubstr;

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

    static fs::path completionScript() { return prefix() / "share" / "bash-completion" / "completions" / "kestplay"; }

    // Runs bash with the installed program first on its PATH.
    static ProcessOptions besideTheInstall() {
        ProcessOptions options;
        options.environment["PATH"] = (prefix() / "bin").string() + ":/usr/bin:/bin";
        options.environment["XDG_DATA_HOME"] = (prefixDir->path() / "xdg").string();
        return options;
    }

    // The completion's answer for the words of the command line as bash splits them, quotes
    // and backslashes kept, the last one being completed.
    static std::vector<std::string> completeWords(const std::vector<std::string>& words) {
        std::vector<std::string> argv{"/bin/bash", "-c",
                                      "source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));"
                                      " _kestplay; (( ${#COMPREPLY[@]} == 0 )) || printf '%s\\n' \"${COMPREPLY[@]}\"",
                                      completionScript().string()};
        argv.insert(argv.end(), words.begin(), words.end());
        const auto result = runProcess(argv, besideTheInstall());
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return splitLines(result.out);
    }

    // The same for words without quotes, given as one line.
    static std::vector<std::string> complete(const std::string& line) {
        std::vector<std::string> words;
        std::istringstream split(line);
        for (std::string word; split >> word;)
            words.push_back(word);
        return completeWords(words);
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
                                 fs::path("share/bash-completion/completions/kestplay"),
                                 fs::path("lib/libkestplay.so.0"), fs::path("lib/pkgconfig/kestplay.pc"),
                                 fs::path("include/kestplay/kestplay.h"), fs::path("include/kestplay/Player.hpp")})
        EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
    EXPECT_EQ(fs::read_symlink(prefix() / "lib" / "libkestplay.so"), "libkestplay.so.0");
}

// examples/render_wav.c, built with the C compiler and what pkg-config says of the installed
// library and nothing else, renders a demo track into the samples the installed program's
// `play -W` writes.
TEST_F(Install, TheCExampleBuiltWithPkgConfigAloneWritesWhatPlayWWrites) {
    ASSERT_EQ(installed.exitStatus, 0);
    TempDir work;
    ProcessOptions options = besideTheInstall();
    options.environment["PKG_CONFIG_PATH"] = (prefix() / "lib" / "pkgconfig").string();
    options.workingDirectory = work.path();
    const auto built = runProcess({"/bin/sh", "-c",
                                   "cc -o render_wav \"$0\" $(pkg-config --cflags --libs kestplay)",
                                   KESTPLAY_SOURCE_DIR "/examples/render_wav.c"},
                                  options);
    ASSERT_EQ(built.exitStatus, 0) << built.out << built.err;

    // Where the library lies is the caller's to say, as for any library outside the system's
    // folders. (A sanitized build's library brings its runtime along, after the program.)
    options.environment["LD_LIBRARY_PATH"] = (prefix() / "lib").string();
    options.environment["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    const std::string data = (prefix() / "share" / "kestplay").string();
    for (const char* track : {"15", "16"}) {
        SCOPED_TRACE(track);
        const auto rendered = runProcess({(work / "render_wav").string(), "-d", data, track, "example.wav"}, options);
        ASSERT_EQ(rendered.exitStatus, 0) << rendered.err;
        const auto played = runKestplayExecutable(prefix() / "bin" / "kestplay", {"-q", "play", "-W", "play.wav", track},
                                                  work.path());
        ASSERT_EQ(played.exitStatus, 0) << played.err;
        const SoundFileContents example = readSoundFile(work / "example.wav");
        const SoundFileContents program = readSoundFile(work / "play.wav");
        EXPECT_EQ(example.sampleRate, 44100);
        EXPECT_EQ(example.channels, 2);
        ASSERT_GT(example.frames(), 44100u);
        EXPECT_EQ(example.samples.size(), program.samples.size());
        EXPECT_TRUE(example.samples == program.samples) << "the samples differ";
    }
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

// A name of two words completes in every way the shell quotes it: after the first Tab has
// put "Peace\ " on the line, typed with a backslash, or in single or double quotes.
TEST_F(Install, TheCompletionCompletesNamesTypedQuotedOrEscaped) {
    ASSERT_EQ(installed.exitStatus, 0);
    EXPECT_THAT(completeWords({"kestplay", "play", "Peace\\ "}),
                ::testing::ElementsAre("Peace 1", "Peace 2", "Peace 3", "Peace 4", "Peace 5", "Peace 6", "Peace 7",
                                       "Peace 8", "Peace 9"));
    EXPECT_THAT(completeWords({"kestplay", "play", "Lose\\ p"}), ::testing::ElementsAre("Lose P"));
    EXPECT_THAT(completeWords({"kestplay", "play", "'peace 3"}), ::testing::ElementsAre("Peace 3"));
    EXPECT_THAT(completeWords({"kestplay", "jukebox", "intro", "\"briefing s"}), ::testing::ElementsAre("Briefing S"));
    EXPECT_THAT(completeWords({"kestplay", "play", "'win'\\ t"}), ::testing::ElementsAre("Win T"));
}

// The same on the command line of an interactive bash, keys typed into its terminal: what
// the Tabs put on the line reaches the command as the name the list spells. (The command is
// a shell function that prints its arguments; `kestplay -q list` still runs the program.)
TEST_F(Install, TheCompletionPutsQuotedNamesOnABashCommandLine) {
    ASSERT_EQ(installed.exitStatus, 0);
    struct Case {
        const char* typed;     // after "kestplay play "
        const char* received;  // the arguments, each in <>
    };
    const Case cases[] = {
        {"brief\ts\t", "<play><Briefing S>"},  // a second Tab after "Briefing\ "
        {"Lose\\ p\t", "<play><Lose P>"},
        {"'briefing s\t", "<play><Briefing S>"},
        {"\"win t\t", "<play><Win T>"},
        {"'pea\t3\t", "<play><Peace 3>"},
    };
    ProcessOptions options = besideTheInstall();
    options.environment["TERM"] = "dumb";
    options.environment["INPUTRC"] = "/dev/null";
    options.environment["HISTFILE"] = "/dev/null";
    options.environment["PS1"] = "$ ";
    options.stdinIsTerminal = true;
    options.stderrIsTerminal = true;
    options.stdoutIsTerminal = true;
    options.timeout = std::chrono::seconds(20);
    options.typing.push_back({"$ ",
                              "source '" + completionScript().string() +
                                  "'; kestplay() { if [[ $1 == -q ]]; then command kestplay \"$@\"; else"
                                  " printf '<%s>' \"$@\"; echo '|'; fi; }\n"});
    for (const Case& c : cases)
        options.typing.push_back({"$ ", std::string("kestplay play ") + c.typed + "\n"});
    options.typing.push_back({"$ ", "exit\n"});
    const auto result = runProcess({"/bin/bash", "--norc", "--noprofile", "-i"}, options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    for (const Case& c : cases)
        EXPECT_THAT(result.err, HasSubstr(std::string(c.received) + "|")) << c.typed;
}

} // namespace
