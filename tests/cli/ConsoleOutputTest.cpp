// What kestplay prints, through the real executable: help and version, answered before
// start-up; write errors on standard output; no diagnostics of the libraries it uses.
#include "RunProcess.h"
#include "TempDir.h"
#include "Version.h"
#include "cli/HelpText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

struct HelpCase {
    std::vector<std::string> args;
    std::string firstLine;
};

void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << commandLineText(c.args);
}

class Help : public ::testing::TestWithParam<HelpCase> {};

// Help goes to standard output with status 0, before start-up: no archive listing, and
// the per-user directory that start-up creates is not there.
TEST_P(Help, PrintsItsUsageBeforeStartUp) {
    TempDir dir;
    const auto result = runKestplay(GetParam().args, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(result.out, StartsWith(GetParam().firstLine + "\n"));
    EXPECT_THAT(result.out, HasSubstr("Game data: kestplay looks for the game's PAK archives"));
    EXPECT_FALSE(std::filesystem::exists(dir / "xdg-data" / "vantor"));
}

const std::string programUsage = "Usage: kestplay [-q|-v] <command> [options] [arguments]";
const std::string playUsage = "Usage: kestplay play [options] <track>";

INSTANTIATE_TEST_SUITE_P(Program, Help, ::testing::Values(
    HelpCase{{"--help"}, programUsage},
    HelpCase{{"-h"}, programUsage},
    HelpCase{{"help"}, programUsage},
    // help is listed as a command: its own help is the program's.
    HelpCase{{"help", "help"}, programUsage},
    HelpCase{{"help", "--help"}, programUsage},
    // Help wins over whatever else the command line holds.
    HelpCase{{"--help", "play", "99"}, programUsage}));

INSTANTIATE_TEST_SUITE_P(Subcommands, Help, ::testing::Values(
    HelpCase{{"play", "--help"}, playUsage},
    HelpCase{{"play", "-h"}, playUsage},
    HelpCase{{"help", "play"}, playUsage},
    HelpCase{{"play", "-V", "x.vgm", "99", "--help"}, playUsage},
    HelpCase{{"list", "--help"}, "Usage: kestplay list [-l]"},
    HelpCase{{"jukebox", "--shuffle", "-h"}, "Usage: kestplay jukebox [options] [track ...]"},
    HelpCase{{"notes", "-o", "x.mid", "--help"}, "Usage: kestplay notes [options] <track>"}));

TEST(Help, ProgramHelpNamesEverySubcommandAndOption) {
    TempDir dir;
    const auto out = runKestplay({"--help"}, dir.path()).out;
    for (const char* text : {"\n  list ", "\n  play ", "\n  jukebox ", "\n  rip ", "\n  notes ", "\n  help ",
                             "--version", "-q, --quiet", "-v, --verbose", "kestplay play intro"})
        EXPECT_THAT(out, HasSubstr(text));
}

TEST(Help, PlayHelpNamesItsOptions) {
    TempDir dir;
    const auto out = runKestplay({"play", "--help"}, dir.path()).out;
    for (const char* text : {"\n  -V, --vgm file.vgm ", "\n  -W, --audio file ", "\n  --loops N ",
                             "\n  --fade S ", "\n  -t, --time seconds ", "\n  space ", "\n  q, Esc "})
        EXPECT_THAT(out, HasSubstr(text));
}

TEST(Help, RipHelpNamesItsOptions) {
    TempDir dir;
    const auto out = runKestplay({"rip", "--help"}, dir.path()).out;
    for (const char* text : {"Usage: kestplay rip [options] DIR\n", "\n  -f, --format F ", "\n  --loops N ", "\n  --fade S ",
                             "\n  -t, --time seconds ", "\n  -j, --jobs N "})
        EXPECT_THAT(out, HasSubstr(text));
}

TEST(Help, JukeboxHelpNamesItsOptionsAndKeys) {
    TempDir dir;
    const auto out = runKestplay({"help", "jukebox"}, dir.path()).out;
    for (const char* text : {"\n  --shuffle ", "\n  --loops N ", "\n  --fade S ", "\n  -t, --time seconds ", "\n  space ",
                             "\n  q, Esc ", "\n  n and b ", "\n  --rate HZ "})
        EXPECT_THAT(out, HasSubstr(text));
    EXPECT_THAT(out, Not(HasSubstr("VGM"))) << "the jukebox writes none";
}

// What the help documents, the command takes: each option (with a value of its kind) is
// read as an option, and the run stops only at the operand that follows.
TEST(Help, EveryOptionItDocumentsIsTaken) {
    TempDir dir;
    for (const CommandHelp& command : commandHelp()) {
        for (const OptionHelp& option : command.options) {
            for (const char* name : {option.shortName, option.longName}) {
                if (*name == '\0')
                    continue;
                SCOPED_TRACE(std::string(command.name) + " " + name);
                std::vector<std::string> args{command.name, name};
                if (option.kind != ValueKind::None)
                    args.push_back(option.kind == ValueKind::Format   ? "wav"
                                   : option.kind == ValueKind::Number ? "1"
                                   : option.kind == ValueKind::Rate   ? "48000"
                                   : option.kind == ValueKind::Dac    ? "linear"
                                                                      : "x");
                // A command without operands (list) runs; the others are stopped by a bad operand
                // once the option is read.
                if (command.operands == ValueKind::None) {
                    EXPECT_EQ(runKestplay(args, dir.path()).exitStatus, 0);
                    continue;
                }
                args.push_back(command.operands == ValueKind::Track ? "Intro2" : "");
                const auto result = runKestplay(args, dir.path());
                EXPECT_EQ(result.exitStatus, 1);
                EXPECT_THAT(result.err, ::testing::AnyOf(HasSubstr("'Intro2' is not a track"),
                                                         HasSubstr("The directory name is empty")));
            }
        }
    }
}

TEST(Help, VersionIsTheProjectVersion) {
    TempDir dir;
    const auto result = runKestplay({"--version"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(result.out, MatchesRegex("kestplay [0-9]+\\.[0-9]+\\.[0-9]+\n"));
    EXPECT_EQ(result.out, std::string("kestplay ") + kestplayVersion + "\n");
}

TEST(Help, HelpOnWhatDoesNotExistIsAUsageError) {
    TempDir dir;
    auto result = runKestplay({"help", "stop"}, dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Unknown subcommand: stop\nTry 'kestplay --help'.\n");

    result = runKestplay({"help", "play", "list"}, dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Bad number of positional arguments.\nTry 'kestplay --help'.\n");
}

// What could not be written to standard output is an error (status 2), not a success.
TEST(StandardOutput, AWriteErrorEndsWithStatusTwo) {
    TempDir dir;
    for (const std::string args : {"list", "--help", "--version"}) {
        SCOPED_TRACE(args);
        const auto result = runProcess({"/bin/sh", "-c", "exec \"$0\" " + args + " > /dev/full", KESTPLAY_BINARY_DIR "/kestplay"});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_THAT(result.err, HasSubstr("kestplay: Cannot write standard output: No space left on device\n"));
    }
}

// Help is read, not kept: a reader that has had enough (`--help | head -1`) ends it quietly,
// with status 0, in every size of help, as long as the reader may go.
TEST(StandardOutput, AReaderLeavingTheHelpEndsItQuietly) {
    TempDir dir;
    for (const auto& args : {std::vector<std::string>{"--help"}, {"play", "--help"}, {"--version"}}) {
        SCOPED_TRACE(args.front());
        for (const std::size_t bytesRead : {std::size_t{0}, std::size_t{10}}) {
            ProcessOptions options;
            options.stdoutReadLimit = bytesRead;
            const auto result = runKestplay(args, dir.path(), options);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.err, "");
        }
    }
}

// A machine without a display or a sound card, as CI is: SDL's own choice of drivers and
// no per-user runtime directory. Rendering offline wakes neither video nor audio.
TEST(LibraryNoise, OfflineRenderingPrintsNoneOfTheLibrariesDiagnostics) {
    TempDir dir;
    ProcessOptions options;
    options.environment = {{"SDL_AUDIODRIVER", ""}, {"SDL_VIDEODRIVER", ""}, {"XDG_RUNTIME_DIR", ""}};
    const auto result = runKestplay({"play", "-t", "1", "-V", "out.vgm", "15"}, dir.path(), options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, Not(HasSubstr("ALSA lib")));
    EXPECT_THAT(result.err, Not(HasSubstr("XDG_RUNTIME_DIR")));
    EXPECT_THAT(result.err, HasSubstr("Now playing KEST0.ADL!\n"));
}

} // namespace
