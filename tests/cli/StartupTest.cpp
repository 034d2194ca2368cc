// Start-up of the data layer through the real executable: the archive listing before every
// command, its errors, and the per-user directory.
#include "PakBuilder.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::MatchesRegex;

// Frame of the listing on standard error: a blank line, this title, a blank line, the column
// heading, one line per archive, and a closing blank line. The tests compare against both strings
// literally, so a change to the wording or the column spacing in the program has to be made here
// too.
const std::string header1 = "FileManager is loading PAK-Files...";
const std::string header2 = "MD5-Checksum                      Filename";

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The expected digest comes from the system's md5sum, so the program's own checksum code is not
// measured against itself. The tool prints 32 hex digits before the file name, and only those are
// kept. If it printed nothing, the result would be empty and the comparison would fail.
std::string md5(const fs::path& path) {
    return runProcess({"/usr/bin/md5sum", path.string()}).out.substr(0, 32);
}

// For tests that compare the whole listing, where an archive from elsewhere would add a line. The
// entries of `environment` are laid over those a ProcessOptions starts with, replacing any of the
// same name. The 20-second limit turns a run that blocks, say on a FIFO, into a result with
// timedOut set.
ProcessResult runIsolated(const std::vector<std::string>& args, const fs::path& dir,
                          const std::map<std::string, std::string>& environment = {}) {
    ProcessOptions options;
    for (const auto& [name, value] : environment)
        options.environment[name] = value;
    options.timeout = std::chrono::seconds(20);
    return runKestplayIsolated(args, dir, options);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder and an empty `data` in it. The program runs from that folder, which is why the expected
// paths begin with "./data/".
class Startup : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(dir / "data"); }

    TempDir dir;
};

TEST_F(Startup, ListPrintsTheArchivesFoundInNeededListOrderBeforeTheTracks) {
    PakBuilder().add("KEST1.ADL", bytesOf("kest")).writeTo(dir / "data" / "KEST.PAK");
    PakBuilder().add("KEST2.ADL", bytesOf("english")).writeTo(dir / "data" / "ENGLISH.PAK");
    PakBuilder().add("KEST3.ADL", bytesOf("voc")).writeTo(dir / "data" / "voc.pak");
    fs::create_directories(dir / "xdg-data" / "vantor" / "data");
    // By name this archive belongs between KEST.PAK and voc.pak, so the expected listing shows
    // that order goes by archive and not by folder: a per-user file stands among those of ./data.
    // The files are also created in a different order from the one expected.
    const fs::path userPak = dir / "xdg-data" / "vantor" / "data" / "TOLV.PAK";
    PakBuilder().add("T", bytesOf("per user")).writeTo(userPak);

    const auto result = runIsolated({"list"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_THAT(splitLines(result.err),
                ElementsAre("", header1, "", header2,
                            md5(dir / "data" / "ENGLISH.PAK") + "  ./data/ENGLISH.PAK",
                            md5(dir / "data" / "KEST.PAK") + "  ./data/KEST.PAK",
                            md5(userPak) + "  " + userPak.string(),
                            md5(dir / "data" / "voc.pak") + "  ./data/voc.pak", ""));
    // The tracks go to standard output while the listing goes to standard error, so each can be
    // checked alone.
    const auto tracks = splitLines(result.out);
    ASSERT_EQ(tracks.size(), 32u);
    EXPECT_EQ(tracks.front(), "0 - Attack 1");
    EXPECT_EQ(tracks.back(), "31 - Finale S");
}

// The executable where the build put it: its own directory may hold archives too, so only
// the archives placed here are checked, with their order and the listing's frame.
TEST_F(Startup, TheBuiltExecutableListsTheArchivesOfDotDataInOrder) {
    PakBuilder().add("A", bytesOf("a")).writeTo(dir / "data" / "VESTIR.PAK");
    PakBuilder().add("B", bytesOf("b")).writeTo(dir / "data" / "FINALE.PAK");
    PakBuilder().add("C", bytesOf("c")).writeTo(dir / "data" / "MERC.PAK");

    const auto result = runKestplay({"list"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const auto lines = splitLines(result.err);
    // Four lines of frame, the three archives made here and the closing blank line make 8.
    // Stopping here keeps the indexing below within bounds.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 4), ElementsAre("", header1, "", header2));
    EXPECT_EQ(lines.back(), "");
    std::vector<std::string> ours;
    // Starts after the four heading lines and leaves out the closing blank one. Every line between
    // must have the digest form, but only paths with ./data/ are collected; the path starts at 34,
    // after 32 digits and two spaces.
    for (std::size_t i = 4; i + 1 < lines.size(); ++i) {
        EXPECT_THAT(lines[i], MatchesRegex("[0-9a-f]{32}  .+"));
        if (lines[i].find("./data/") != std::string::npos)
            ours.push_back(lines[i].substr(34));
    }
    EXPECT_THAT(ours, ElementsAre("./data/FINALE.PAK", "./data/MERC.PAK", "./data/VESTIR.PAK"));
    EXPECT_EQ(splitLines(result.out).size(), 32u);
}

TEST_F(Startup, WithoutArchivesOnlyTheFrameIsPrinted) {
    const auto result = runIsolated({"list"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    // Finding no archive is no error for `list`: the frame closes directly after its heading, and
    // the tracks still follow.
    EXPECT_THAT(splitLines(result.err), ElementsAre("", header1, "", header2, ""));
    EXPECT_EQ(splitLines(result.out).size(), 32u);

    // A usage error needs no data: it is said before start-up, alone.
    const auto usage = runIsolated({}, dir.path());
    // Status 1 marks a usage error; the data errors tested below end with 2.
    EXPECT_EQ(usage.exitStatus, 1);
    EXPECT_THAT(splitLines(usage.err),
                ElementsAre("Please indicate a subcommand: list, play, jukebox, rip, notes, help", "Try 'kestplay --help'."));
}

// What failed and why on one line, the path as it was looked for; under --verbose the full
// internal text after it, also with -q, which still holds back the listing.
TEST_F(Startup, ACorruptArchiveEndsTheRunWithStatusTwo) {
    PakBuilder().add("A", bytesOf("fine")).writeTo(dir / "data" / "ENGLISH.PAK");
    writeFileBytes(dir / "data" / "KEST.PAK", {0x10, 0x00, 0x00, 0x00, 'K', 'E'});

    const auto result = runKestplay({"list"}, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    const auto lines = splitLines(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "kestplay: ./data/KEST.PAK: not a PAK archive (its index ends early)");
    EXPECT_THAT(result.err, Not(HasSubstr(".cpp:")));

    const std::string inFull = "kestplay: \\./data/KEST\\.PAK: not a PAK archive \\(its index ends early\\) "
                               "\\(in full: src/FileClasses/FileManager\\.cpp:[0-9]+: "
                               "Error while opening '\\./data/KEST\\.PAK': src/FileClasses/Pakfile\\.cpp:[0-9]+: "
                               "Pakfile::readIndex\\(\\): SDL_RWread\\(\\) failed!!\\)";
    const auto verbose = runKestplay({"list", "--verbose"}, dir.path());
    EXPECT_EQ(verbose.exitStatus, 2);
    EXPECT_THAT(splitLines(verbose.err).back(), MatchesRegex(inFull));
    EXPECT_THAT(verbose.err, HasSubstr("MD5-Checksum"));

    for (const auto& args : {std::vector<std::string>{"-q", "-v", "list"}, std::vector<std::string>{"list", "-v", "-q"}}) {
        const auto quietInFull = runKestplay(args, dir.path());
        EXPECT_EQ(quietInFull.exitStatus, 2);
        EXPECT_THAT(splitLines(quietInFull.err), ElementsAre(MatchesRegex(inFull))) << "no listing, whatever the order";
    }
}

// Passed over in silence, it left only "Cannot find 'KEST7.ADL'!" to be seen later.
TEST_F(Startup, AnArchiveThatCannotBeReadIsAnErrorThatSaysWhy) {
    PakBuilder().add("KEST7.ADL", bytesOf("menu")).writeTo(dir / "data" / "SOUND.PAK");
    fs::permissions(dir / "data" / "SOUND.PAK", fs::perms::none);
    // Root can read a file whatever its mode bits say, so the run is made unprivileged. The
    // temporary folder is opened to everyone so that such a process can still get in and could
    // write m.vgm there.
    fs::permissions(dir.path(), fs::perms::all);
    ProcessOptions options;
    options.unprivileged = true;
    const auto quiet = runKestplayIsolated({"-q", "play", "-V", "m.vgm", "menu"}, dir.path(), options);
    EXPECT_EQ(quiet.exitStatus, 2);
    // With -q there is no listing, so the error must be all of standard error.
    EXPECT_EQ(quiet.err, "kestplay: ./data/SOUND.PAK: cannot be opened: Permission denied\n");
    EXPECT_FALSE(fs::exists(dir / "m.vgm"));
    // With the listing, whose checksum reads the archive first: the same words.
    const auto listing = runKestplayIsolated({"list"}, dir.path(), options);
    EXPECT_EQ(listing.exitStatus, 2);
    EXPECT_EQ(splitLines(listing.err).back(), "kestplay: ./data/SOUND.PAK: cannot be opened: Permission denied");
}

TEST_F(Startup, CraftedOffsetsDoNotStopTheRun) {
    // The offsets run backwards (200, then 20) and then jump close to the top of the 32-bit range,
    // while a single byte follows the index. A size taken as the difference of neighbours would be
    // negative for A: 20 - 200.
    Bytes crafted = PakBuilder::rawIndex({{200, "A"}, {20, "B"}, {0xFFFFFF00u, "C"}});
    crafted.push_back(1);
    writeFileBytes(dir / "data" / "KEST.PAK", crafted);
    writeFileBytes(dir / "data" / "SCENARIO.PAK", PakBuilder::rawIndex({}));

    const auto result = runIsolated({"list"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const auto lines = splitLines(result.err);
    // Four heading lines, two archives, one closing blank: 7. SCENARIO.PAK, whose index has no
    // entries, is listed as well.
    ASSERT_EQ(lines.size(), 7u) << result.err;
    EXPECT_EQ(lines[4].substr(34), "./data/KEST.PAK");
    EXPECT_EQ(lines[5].substr(34), "./data/SCENARIO.PAK");
}

TEST_F(Startup, CreatesThePerUserDirectory) {
    const auto result = runKestplay({"list"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(fs::is_directory(dir / "xdg-data" / "vantor"));
    // Only the program's own folder is created; a `data` folder inside it is left to the user.
    EXPECT_FALSE(fs::exists(dir / "xdg-data" / "vantor" / "data"));

    // Without XDG_DATA_HOME the folder is below the home directory.
    ProcessOptions options;
    options.environment["XDG_DATA_HOME"] = "";
    const auto unset = runKestplay({"list"}, dir.path(), options);
    EXPECT_EQ(unset.exitStatus, 0) << unset.err;
    EXPECT_TRUE(fs::is_directory(dir / ".local" / "share" / "vantor"));
}

// Opening a FIFO waits for a writer and a device may never end: only regular files are
// archives, and everything else named like one is passed over as directories are.
TEST_F(Startup, OnlyRegularFilesAreArchives) {
    PakBuilder().add("KEST1.ADL", bytesOf("kest")).writeTo(dir / "data" / "KEST.PAK");
    ASSERT_EQ(mkfifo((dir / "data" / "SOUND.PAK").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "data" / "english.pak").c_str(), 0600), 0);
    // The link is judged by what it leads to: this one ends at an endless device and is skipped,
    // while TOLV.PAK below leads to a regular file and is listed under its own name with
    // KEST.PAK's digest.
    fs::create_symlink("/dev/zero", dir / "data" / "VOC.PAK");
    fs::create_directory(dir / "data" / "MERC.PAK");
    fs::create_symlink("KEST.PAK", dir / "data" / "TOLV.PAK");

    const auto result = runIsolated({"list"}, dir.path());
    // Checked first, so that a run stuck on a FIFO is reported as a timeout and not as a confusing
    // difference in output.
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::string kest = md5(dir / "data" / "KEST.PAK");
    EXPECT_THAT(splitLines(result.err), ElementsAre("", header1, "", header2, kest + "  ./data/KEST.PAK",
                                                    kest + "  ./data/TOLV.PAK", ""));
    EXPECT_EQ(splitLines(result.out).size(), 32u);
}

TEST_F(Startup, AMusicFileThatIsNoRegularFileIsPassedOver) {
    // The bundled demo archive beside the executable holds the song; a FIFO of its name
    // in ./data comes earlier in the search than the archive's entries.
    ASSERT_EQ(mkfifo((dir / "data" / "KEST0.ADL").c_str(), 0600), 0);
    // The song has to come from the archive beside the executable, so this test uses runKestplay
    // and sets the time limit itself.
    ProcessOptions options;
    options.timeout = std::chrono::seconds(20);
    const auto result = runKestplay({"play", "-V", "intro.vgm", "15"}, dir.path(), options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_GT(fs::file_size(dir / "intro.vgm"), 1000u);
}

// 300 characters, more than any fixed 260-byte path buffer takes.
TEST_F(Startup, FindsTheDataBelowALongPerUserFolder) {
    const std::string folder = pathOfLength(dir / "xdg", 300);
    const fs::path userData = fs::path(folder) / "vantor" / "data";
    fs::create_directories(userData);
    PakBuilder().add("KEST1.ADL", bytesOf("kest")).writeTo(userData / "KEST.PAK");

    const auto result = runIsolated({"list"}, dir.path(), {{"XDG_DATA_HOME", folder}});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The full path is expected in the listing, so a path cut short anywhere on the way would show
    // as a missing or different line.
    EXPECT_THAT(splitLines(result.err), ElementsAre("", header1, "", header2,
                                                    md5(userData / "KEST.PAK") + "  " + (userData / "KEST.PAK").string(),
                                                    ""));
}

} // namespace
