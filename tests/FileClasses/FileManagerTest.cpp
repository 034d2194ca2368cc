// The file manager: search path, needed list, archive listing and opening files by name.
#include "FileClasses/FileManager.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "misc/FileSystem.h"
#include "misc/exceptions.h"
#include "misc/md5_file.h"
#include "misc/string_util.h"

#include "PakBuilder.h"
#include "RunProcess.h"
#include "TempDir.h"

#include "MessageLog.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Elements are one byte long, so the return value counts bytes and a short last read still
// delivers its part. A result of 0 ends the loop at the end of the stream and on a failed read
// alike, so a stream that can't be read gives "". Reading starts at the current position, without
// a rewind.
std::string readAll(const StreamHandle& stream) {
    std::string text;
    char buffer[256];
    for (size_t n; (n = SDL_RWread(stream.get(), buffer, 1, sizeof buffer)) > 0;)
        text.append(buffer, n);
    return text;
}

// Runs each test in a fresh working directory with its own per-user folder, and records
// the archives listed.
class FileManagerTest : public ::testing::Test {
protected:
    // The relative folder "./data" of the search is resolved against the working directory, so the
    // change of directory has to come before any file manager is built.
    void SetUp() override {
        oldCwd = fs::current_path();
        fs::current_path(dir.path());
        const char* old = std::getenv("XDG_DATA_HOME");
        // The value is copied because setenv below may invalidate the pointer that getenv
        // returned. The optional keeps "not set" apart from "set to an empty string", which
        // TearDown has to restore differently.
        oldXdg = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        fs::create_directory("data");
    }

    void TearDown() override {
        if (oldXdg)
            setenv("XDG_DATA_HOME", oldXdg->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        // The process leaves the temporary folder here, while dir still exists: fixture members
        // are destroyed only after TearDown.
        fs::current_path(oldCwd);
    }

    // The expected folder is spelled out by hand instead of being asked of FileManager, so a
    // change in how the program builds it makes the tests fail.
    std::string userDataDir() const { return (dir / "xdg").string() + "/vantor/data"; }

    // A file manager over the program's search that lists what it opens.
    std::unique_ptr<FileManager> listingManager() {
        // The callback appends to a member of the fixture, not of the manager. The lines collected
        // so far therefore stay readable even when the constructor throws, which the corrupt
        // archive test relies on.
        return std::make_unique<FileManager>(FileManager::programSearchPath(),
                                             [this](const std::string& path, const std::string& md5) {
                                                 listed.push_back(md5 + "  " + path);
                                             });
    }

    // The archives listed, without those in the build's own data directory, which this
    // test does not control.
    std::vector<std::string> listing() const {
        // A line is 32 hex digits, two spaces and the path, so the path starts at index 34. The
        // size check comes first because compare throws std::out_of_range when its start lies
        // beyond the end of the string.
        std::vector<std::string> lines;
        const std::string dataDir = getVantorDataDir();
        for (const auto& line : listed)
            if (line.size() < 34 || line.compare(34, dataDir.size(), dataDir) != 0)
                lines.push_back(line);
        return lines;
    }

    static std::vector<std::string> programSearchPath() { return FileManager::programSearchPath().folders; }

    // An outside program supplies the expected digest, so the checks don't compare the project's
    // MD5 code with itself. It needs /usr/bin/md5sum on the machine; the first 32 characters of
    // its output are the digest, and the file name after them is cut off.
    static std::string md5(const std::string& path) {
        const auto result = runProcess({"/usr/bin/md5sum", path});
        return result.out.substr(0, 32);
    }

    TempDir dir;
    fs::path oldCwd;
    std::optional<std::string> oldXdg;
    std::vector<std::string> listed;
};

TEST_F(FileManagerTest, LooksForTheSixteenArchivesInSortedOrder) {
    // ElementsAre checks number and order too. The order matters beyond this test: it sets the
    // order of the listing and decides which archive wins when two hold the same entry name.
    EXPECT_THAT(FileManager::getNeededFiles(),
                ElementsAre("ENGLISH.PAK", "FINALE.PAK", "GFXHD.PAK", "INTRO.PAK", "INTROVOC.PAK", "KEST.PAK",
                            "MAROVA.PAK", "MERC.PAK", "PELU.PAK", "SCENARIO.PAK", "SKAVE.PAK", "SOUND.PAK",
                            "TOLV.PAK", "TORVALE.PAK", "VESTIR.PAK", "VOC.PAK"));
}

TEST_F(FileManagerTest, SearchesTheDataDirectoryThePerUserDirectoryAndDotData) {
    // Order is precedence: a per-user archive hides one of the same name in ./data, as the VOC.PAK
    // case of the listing test shows.
    EXPECT_THAT(programSearchPath(), ElementsAre(getVantorDataDir(), userDataDir(), "./data"));
    // SetUp creates only "data", so this folder came into being while the search path was put
    // together. Its "data" subfolder isn't checked here; the listing test creates that itself.
    EXPECT_TRUE(fs::is_directory(dir / "xdg" / "vantor"));

    // Without any per-user folder the entry is dropped rather than searching "/".
    const char* home = std::getenv("HOME");
    // HOME isn't covered by TearDown, so this test has to save and restore it. The check in
    // between is an EXPECT, which lets the test run on to the restoring line even when it fails;
    // an ASSERT would leave later tests without HOME.
    const std::optional<std::string> oldHome = home ? std::optional<std::string>(home) : std::nullopt;
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_THAT(programSearchPath(), ElementsAre(getVantorDataDir(), "./data"));
    if (oldHome)
        setenv("HOME", oldHome->c_str(), 1);
}

// The per-user folder's path has no fixed limit: it may be as long as the system allows.
TEST_F(FileManagerTest, APerUserFolderOfAnyLengthIsSearched) {
    // The program appends "/vantor/data", 12 more characters, so the longest case asks for a path
    // of 4012, still below the 4096 that Linux allows for a path.
    for (const std::size_t length : {259u, 300u, 1000u, 4000u}) {
        SCOPED_TRACE(length);
        const std::string folder = pathOfLength(dir.path(), length);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        EXPECT_THAT(programSearchPath(), ElementsAre(getVantorDataDir(), folder + "/vantor/data", "./data"));
        EXPECT_TRUE(fs::is_directory(folder + "/vantor"));
    }
}

TEST_F(FileManagerTest, ListsEveryArchiveFoundInNeededListOrderWithItsChecksum) {
    PakBuilder().add("KEST1.ADL", bytesOf("from kest")).writeTo("data/KEST.PAK");
    PakBuilder().add("KEST2.ADL", bytesOf("from english")).writeTo("data/ENGLISH.PAK");
    // The archive is needed as SOUND.PAK but lies on disk in lower case. It must be found all the
    // same and be listed with its spelling on disk.
    PakBuilder().add("S", bytesOf("lower-case copy")).writeTo("data/sound.pak");
    fs::create_directories(userDataDir());
    PakBuilder().add("V", bytesOf("per-user copy")).writeTo(userDataDir() + "/VOC.PAK");
    PakBuilder().add("V", bytesOf("shadowed copy")).writeTo("data/VOC.PAK");

    const auto manager = listingManager();
    // The needed list sets the order, not the folders: VOC.PAK comes from the per-user folder,
    // which is searched before ./data, yet it's listed last. Its copy in ./data gets no line at
    // all.
    EXPECT_THAT(listing(), ElementsAre(md5("data/ENGLISH.PAK") + "  ./data/ENGLISH.PAK",
                                       md5("data/KEST.PAK") + "  ./data/KEST.PAK",
                                       md5("data/sound.pak") + "  ./data/sound.pak",
                                       md5(userDataDir() + "/VOC.PAK") + "  " + userDataDir() + "/VOC.PAK"));
    // The entry has to come from the same copy that was listed, so the shadowed archive isn't
    // consulted for its contents either.
    EXPECT_EQ(readAll(manager->openFile("V")), "per-user copy");
}

// A checksum is made once per run: at start when the listing shows it, else when first
// asked for (by the rip's info text). Changing the archive afterwards tells which it was.
TEST_F(FileManagerTest, ChecksumsAreMadeOncePerRunAndOnlyWhenWanted) {
    PakBuilder().add("KEST1.ADL", bytesOf("first")).writeTo("data/KEST.PAK");
    const std::string before = md5("data/KEST.PAK");
    // This local hides the fixture's listing() method for the rest of the test. Its checksum is
    // taken during construction, while the archive still holds "first".
    const auto listing = listingManager();
    FileManager quiet;
    // Both managers are asked for archive 0 below, so there must be exactly one archive for that
    // index to mean KEST.PAK.
    ASSERT_EQ(quiet.getArchives().size(), 1u);
    // Same index, other bytes: the entry keeps its place.
    PakBuilder().add("KEST1.ADL", bytesOf("other")).writeTo("data/KEST.PAK");
    const std::string after = md5("data/KEST.PAK");
    ASSERT_NE(before, after);

    EXPECT_EQ(listing->archiveChecksum(0), before);
    EXPECT_EQ(quiet.archiveChecksum(0), after);
    PakBuilder().add("KEST1.ADL", bytesOf("third")).writeTo("data/KEST.PAK");
    EXPECT_EQ(quiet.archiveChecksum(0), after) << "computed once";
}

// Where a name would be taken from, for messages, and what a user is told when it is
// nowhere: names, folders in order, archives found, and the way to point kestplay at data.
TEST_F(FileManagerTest, SaysWhereAFileIsAndWhereItWasLookedFor) {
    PakBuilder().add("KEST1.ADL", bytesOf("kest")).writeTo("data/KEST.PAK");
    writeFileBytes("data/LOOSE.ADL", bytesOf("loose"));
    FileManager manager;
    // An entry is described as name plus archive, a loose file by its path alone, and an unknown
    // name by an empty string, without an exception.
    EXPECT_EQ(manager.whereIs("KEST1.ADL"), "KEST1.ADL in ./data/KEST.PAK");
    EXPECT_EQ(manager.whereIs("LOOSE.ADL"), "./data/LOOSE.ADL");
    EXPECT_EQ(manager.whereIs("KEST7.ADL"), "");
    EXPECT_FALSE(manager.has("KEST7.ADL"));
    // The tests further down catch the same failure as io_error, so code that handles the general
    // type also sees a missing file.
    EXPECT_THROW(manager.openFile("KEST7.ADL"), missing_file_error);

    const auto lines = splitLines(manager.describeSearch({"KEST7.ADL"}));
    // The six lines are the heading, three folders, the archives found and the advice. The ASSERT
    // stops the test before lines[5] could be read out of range.
    ASSERT_EQ(lines.size(), 6u) << manager.describeSearch({"KEST7.ADL"});
    EXPECT_THAT(lines[0], MatchesRegex("kestplay looked for KEST7\\.ADL, as a loose file or inside the game's "
                                       "archives \\(ENGLISH\\.PAK, .* and VOC\\.PAK, in any letter case\\), in "
                                       "these folders, in this order:"));
    // MatchesRegex has to match the whole line, and " +" takes up the padding between folder and
    // description, whose width depends on the paths.
    EXPECT_THAT(lines[1], MatchesRegex("  " + getVantorDataDir() + " +kestplay's data directory"));
    EXPECT_THAT(lines[2], MatchesRegex("  " + userDataDir() + " +your per-user folder"));
    EXPECT_THAT(lines[3], MatchesRegex("  \\./data +below the current folder"));
    EXPECT_THAT(lines[4], ::testing::HasSubstr("./data/KEST.PAK, which holds none of them."));
    EXPECT_EQ(lines[5], "To play the game's music, copy the game's PAK files into " + userDataDir() +
                            ", or set KESTPLAY_DATA_DIR to the folder that holds them.");
}

TEST_F(FileManagerTest, OpensLooseFilesBeforeArchiveEntriesAndTheFirstArchiveFirst) {
    // BOTH.ADL is in two archives and ENGLISH.PAK precedes KEST.PAK in the needed list, so
    // "english" wins. LOOSE.ADL exists as an entry and as a file, and the file is preferred.
    PakBuilder().add("BOTH.ADL", bytesOf("english")).add("LOOSE.ADL", bytesOf("entry")).writeTo("data/ENGLISH.PAK");
    PakBuilder().add("BOTH.ADL", bytesOf("kest")).add("ONLY.ADL", bytesOf("kest only")).writeTo("data/KEST.PAK");
    writeFileBytes("data/LOOSE.ADL", bytesOf("loose file"));

    FileManager manager;
    EXPECT_EQ(readAll(manager.openFile("BOTH.ADL")), "english");
    EXPECT_EQ(readAll(manager.openFile("ONLY.ADL")), "kest only");
    EXPECT_EQ(readAll(manager.openFile("LOOSE.ADL")), "loose file");

    // ONLY.ADL does exist in KEST.PAK, so the second name shows that entry names are matched by
    // letter case, unlike the names of the archives themselves.
    for (const char* missing : {"NOTHERE.ADL", "only.adl"}) {
        SCOPED_TRACE(missing);
        try {
            manager.openFile(missing);
            FAIL() << "no exception";
        } catch (const io_error& e) {
            EXPECT_THAT(e.what(), MatchesRegex("src/FileClasses/FileManager\\.cpp:[0-9]+: Cannot find '" +
                                               std::string(missing) + "'!"));
        }
    }
}

// Offsets are taken as stored: entries that run backwards or beyond the file open, but
// read nothing outside their own bytes, and the sound file refuses them with its message.
TEST_F(FileManagerTest, CraftedOffsetsGiveEntriesThatReadOnlyTheirOwnBytes) {
    // A record is a four-byte offset, eight characters of name and a zero byte, 13 bytes; three of
    // them and the closing offset make 43. The entries thus start at 47, 43 and 5043 in a file of
    // 51 bytes. An entry ends where the next one starts, so LONG.ADL gets 5043 - 43 = 5000 bytes,
    // while BACK.ADL would end before its own start and counts as empty.
    const std::uint32_t indexSize = 4 + 3 * (8 + 5);
    Bytes archive = PakBuilder::rawIndex({
        {indexSize + 4, "BACK.ADL"}, // the next entry starts before this one
        {indexSize, "LONG.ADL"},     // claims 5000 bytes, the file holds 8
        {indexSize + 5000, "GONE.ADL"}, // starts beyond the end of the file
    });
    const std::string data = "01234567";
    archive.insert(archive.end(), data.begin(), data.end());
    writeFileBytes("data/KEST.PAK", archive);

    FileManager manager;
    char buffer[16];
    for (const char* empty : {"BACK.ADL", "GONE.ADL"}) {
        SCOPED_TRACE(empty);
        StreamHandle stream = manager.openFile(empty);
        EXPECT_EQ(SDL_RWsize(stream.get()), 0);
        EXPECT_EQ(SDL_RWread(stream.get(), buffer, 1, 1), 0u);
        // Even position 1 lies beyond an entry of size 0, so the seek is refused.
        EXPECT_EQ(SDL_RWseek(stream.get(), 1, RW_SEEK_SET), -1);
    }
    StreamHandle longer = manager.openFile("LONG.ADL");
    EXPECT_EQ(SDL_RWsize(longer.get()), 5000);
    EXPECT_EQ(readAll(longer), ""); // every read reaches into the missing bytes
    ASSERT_EQ(SDL_RWseek(longer.get(), 0, RW_SEEK_SET), 0);
    // A request that stays within the eight stored bytes succeeds, though the 256-byte requests of
    // readAll gave nothing: a read that reaches missing bytes fails as a whole.
    EXPECT_EQ(SDL_RWread(longer.get(), buffer, 1, 8), 8u);
    EXPECT_EQ(std::string(buffer, 8), data);

    MessageLog log;
    for (const char* name : {"BACK.ADL", "LONG.ADL", "GONE.ADL"}) {
        SCOPED_TRACE(name);
        StreamHandle stream = manager.openFile(name);
        EXPECT_EQ(AdlFile::load(stream.get(), log.handler()), nullptr);
        // The loader may have moved the stream, and SoundAdlibPC has to meet it from the start, as
        // a caller would hand it over.
        SDL_RWseek(stream.get(), 0, RW_SEEK_SET);
        SoundAdlibPC sound(stream.get(), 44100);
        EXPECT_FALSE(sound.hasSoundData());
        sound.playTrack(0);
        EXPECT_FALSE(sound.isPlaying());
    }
    // One line per load, in the order of the names. The empty entries fail at the size check
    // already; LONG.ADL passes that with its claimed 5000 bytes and fails only when they are read.
    EXPECT_THAT(log.lines, ElementsAre("SoundAdlibPC::internalLoadFile(): Cannot determine size of SDL_RWop!",
                                 "SoundAdlibPC::internalLoadFile(): Cannot read from SDL_RWop!",
                                 "SoundAdlibPC::internalLoadFile(): Cannot determine size of SDL_RWop!"));
}

TEST_F(FileManagerTest, WithoutArchivesListsNothing) {
    const auto manager = listingManager();
    EXPECT_THAT(listing(), ElementsAre());
    EXPECT_THROW(manager->openFile("KEST10.ADL"), io_error);
}

// A search of the caller's own: only its folders, none of the program's.
TEST_F(FileManagerTest, SearchesOnlyTheFoldersItIsGiven) {
    fs::create_directories("elsewhere");
    PakBuilder().add("KEST1.ADL", bytesOf("there")).writeTo("elsewhere/SOUND.PAK");
    PakBuilder().add("KEST1.ADL", bytesOf("program's")).writeTo("data/SOUND.PAK");
    writeFileBytes("data/KEST2.ADL", bytesOf("loose"));
    FileManager manager(FileManager::SearchPath{{"elsewhere"}, {}});
    EXPECT_THAT(manager.getSearchPath(), ElementsAre("elsewhere"));
    ASSERT_EQ(manager.getArchives().size(), 1u);
    EXPECT_EQ(readAll(manager.openFile("KEST1.ADL")), "there");
    // KEST2.ADL lies in ./data, which the default search would include, so finding it would mean
    // that the program's folders had been mixed in.
    EXPECT_FALSE(manager.has("KEST2.ADL"));
    const auto lines = splitLines(manager.describeSearch({"KEST2.ADL"}));
    // Two lines fewer than for the program's search, because one folder is listed instead of
    // three.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_THAT(lines[1], MatchesRegex("  elsewhere +kestplay's data directory"));
    EXPECT_THAT(lines[3], ::testing::HasSubstr("a folder named data below the current one"));
}

TEST_F(FileManagerTest, ACorruptArchiveEndsConstructionWithBothMessages) {
    PakBuilder().add("A", bytesOf("fine")).writeTo("data/ENGLISH.PAK");
    // The first four bytes are an offset; the name "AB" after it has no zero byte before the file
    // ends, so reading the index fails.
    writeFileBytes("data/KEST.PAK", {0x10, 0x00, 0x00, 0x00, 'A', 'B'});
    try {
        const auto manager = listingManager();
        FAIL() << "no exception";
    } catch (const io_error& e) {
        // The inner message already ends in "!" and the outer one adds its own, hence the two at
        // the end.
        EXPECT_THAT(e.what(), MatchesRegex("src/FileClasses/FileManager\\.cpp:[0-9]+: "
                                           "Error while opening '\\./data/KEST\\.PAK': "
                                           "src/FileClasses/Pakfile\\.cpp:[0-9]+: "
                                           "Pakfile::readIndex\\(\\): SDL_RWread\\(\\) failed!!"));
    }
    // The checksum line comes before the index is read; the listing ends there.
    const auto lines = listing();
    // ENGLISH.PAK was opened and listed before KEST.PAK failed, so its line comes first.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], md5("data/KEST.PAK") + "  ./data/KEST.PAK");
}

TEST_F(FileManagerTest, ChecksumsAreLowerCaseHexOfTheWholeFile) {
    // Fixed digests keep this part independent of the md5sum program. The last text has 80
    // characters and so goes beyond one 64-byte MD5 block.
    const struct { std::string content; const char* digest; } vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    FileManager manager;
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.content);
        writeFileBytes("file", bytesOf(v.content));
        EXPECT_EQ(manager.md5FromFilename("file"), v.digest);
    }

    // Several read chunks.
    Bytes big(10000);
    // Because i * 7 repeats every 256 bytes once cut to a byte, i / 256 is added to make the
    // stretches differ: byte 0 is 0 and byte 256 is 1793 cut to 1. Chunks that were swapped or
    // read twice would change the digest.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    writeFileBytes("big", big);
    EXPECT_EQ(manager.md5FromFilename("big"), md5("big"));

    try {
        manager.md5FromFilename("data/MISSING");
        FAIL() << "no exception";
    } catch (const io_error& e) {
        EXPECT_THAT(e.what(),
                    MatchesRegex("src/FileClasses/FileManager\\.cpp:[0-9]+: Cannot open or read 'data/MISSING'!"));
    }
    unsigned char digest[16];
    // The plain function reports failure by its return value, where md5FromFilename throws.
    EXPECT_EQ(md5_file("data/MISSING", digest), 1);
}

TEST(SplitString, CutsAtEveryMatchOfTheDelimiterPattern) {
    const struct {
        std::string text;
        std::string delimiter;
        std::vector<std::string> pieces;
    } cases[] = {
        {"ENGLISH.PAK,TOLV.PAK,PELU.PAK,SKAVE.PAK", ",", {"ENGLISH.PAK", "TOLV.PAK", "PELU.PAK", "SKAVE.PAK"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {"a,b,", ",", {"a", "b"}}, // no empty piece after the last match
        {"a,", ",", {"a"}},
        {",", ",", {""}},
        {"abc", ",", {"abc"}},
        {"", ",", {""}},
        {"a1b22c", "[0-9]+", {"a", "b", "c"}},
        {"x  y\tz", "\\s+", {"x", "y", "z"}},
    };
    // The delimiter is a regular expression, so "[0-9]+" takes "22" as a single cut. Empty pieces
    // at the start and between two matches are kept, but not one after the last match: "," gives
    // one empty piece, not two.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.delimiter);
        EXPECT_EQ(splitStringToStringVector(c.text, c.delimiter), c.pieces);
    }
}

} // namespace
