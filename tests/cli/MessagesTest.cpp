// What kestplay says, through the real executable: missing game data said once with where
// it was looked for, -q and -v, and paths as they were looked for.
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
using ::testing::Not;

// Away from the build folder, without the game: it once ended with a source location and
// "Cannot find 'KEST0.ADL'!".
TEST(MissingData, IsSaidOnceWithWhereKestplayLookedAndHowToPointItAtTheGame) {
    TempDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"play", "-V", "x.vgm", "intro"},
                                                 std::vector<std::string>{"play", "intro"},
                                                 std::vector<std::string>{"jukebox", "intro", "16"}}) {
        SCOPED_TRACE(args.size());
        const auto result = runKestplayIsolated(args, dir.path());
        EXPECT_EQ(result.exitStatus, 2);
        const std::string expectedStart = args[0] == "jukebox" ? "kestplay: Cannot find the game's music.\n"
                                                               : "kestplay: Cannot find KEST0.ADL, the music of 15 "
                                                                 "Intro.\n";
        const auto at = result.err.find(expectedStart);
        ASSERT_NE(at, std::string::npos) << result.err;
        const auto said = splitLines(result.err.substr(at));
        ASSERT_EQ(said.size(), 7u) << result.err;
        EXPECT_THAT(said[1], HasSubstr("the game's archives (ENGLISH.PAK, FINALE.PAK,"));
        EXPECT_THAT(said[2], ::testing::MatchesRegex("  " + (dir / "bin").string() + "/ +kestplay's data directory"));
        EXPECT_THAT(said[3], ::testing::MatchesRegex("  " + (dir / "xdg-data" / "vantor" / "data").string() +
                                                     " +your per-user folder"));
        EXPECT_THAT(said[4], ::testing::MatchesRegex("  \\./data +below the current folder"));
        EXPECT_EQ(said[5], "It found none of the archives.");
        EXPECT_THAT(said[6], HasSubstr("KESTPLAY_DATA_DIR"));
        EXPECT_THAT(result.err, Not(HasSubstr(".cpp:")));
        EXPECT_FALSE(fs::exists(dir / "x.vgm"));
    }
    // The track table needs no data.
    const auto list = runKestplayIsolated({"list"}, dir.path());
    EXPECT_EQ(list.exitStatus, 0);
    EXPECT_EQ(splitLines(list.out).size(), 32u);
}

// KESTPLAY_DATA_DIR names the folder of the game: searched first, instead of kestplay's own.
TEST(MissingData, KestplayDataDirPointsKestplayAtTheGame) {
    TempDir dir;
    fs::create_directories(dir / "game");
    fs::copy_file(KESTPLAY_BINARY_DIR "/SOUND.PAK", dir / "game" / "SOUND.PAK");
    ProcessOptions options;
    options.environment["KESTPLAY_DATA_DIR"] = (dir / "game").string();
    const auto result = runKestplayIsolated({"play", "-V", "m.vgm", "menu"}, dir.path(), options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("  " + (dir / "game" / "SOUND.PAK").string() + "\n"));
    EXPECT_EQ(readGd3(readFileBytes(dir / "m.vgm")).at(0), "Menu");
}

// The executable's own folder ends with a separator: the listing shows each path as a
// user writes it, with one.
TEST(Paths, AreShownAsLookedForWithoutDoubleSeparators) {
    TempDir dir;
    const auto result = runKestplay({"list"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_THAT(result.err, HasSubstr(std::string(KESTPLAY_BINARY_DIR) + "/SOUND.PAK\n"));
    EXPECT_THAT(result.err, Not(HasSubstr("//")));
}

// -q: only errors; no listing, no "Now playing", no progress even on a terminal.
TEST(Quiet, SaysNothingButErrors) {
    TempDir dir;
    const auto list = runKestplay({"-q", "list"}, dir.path());
    EXPECT_EQ(list.exitStatus, 0);
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(splitLines(list.out).size(), 32u);

    ProcessOptions terminal;
    terminal.stderrIsTerminal = true;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"play", "-q", "-t", "20", "-W", "m.wav", "menu"},
                                                 std::vector<std::string>{"--quiet", "play", "-t", "20", "-W", "m.wav", "16"},
                                                 std::vector<std::string>{"rip", "--quiet", "-t", "5", "out"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const auto quiet = runKestplay(args, dir.path(), terminal);
        EXPECT_EQ(quiet.exitStatus, 0);
        EXPECT_EQ(quiet.err, "");
    }
    // The same without -q shows the listing and the progress.
    const auto normal = runKestplay({"play", "-t", "20", "-W", "m.wav", "menu"}, dir.path(), terminal);
    EXPECT_THAT(normal.err, HasSubstr("MD5-Checksum"));
    EXPECT_THAT(normal.err, HasSubstr("Rendering 16 Menu"));

    // An error still comes, on its line.
    const auto failed = runKestplay({"-q", "play", "-V", "no/such/x.vgm", "menu"}, dir.path());
    EXPECT_EQ(failed.exitStatus, 2);
    EXPECT_EQ(failed.err, "kestplay: Cannot open VGM file 'no/such/x.vgm': No such file or directory\n");
}

} // namespace
