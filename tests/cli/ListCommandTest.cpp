// `kestplay list -l` through the real executable: each track's length and loop, as the rip
// renders the track and its Kest.txt tells, and a track whose music is missing.
#include "AdlCompiler.h"
#include "PakBuilder.h"
#include "RunProcess.h"
#include "SoundFixtures.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

std::string textOf(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows of Kest.txt's table of tracks, its header first, without the column of the
// recording's file: the columns a long listing has.
std::vector<std::string> infoTable(const fs::path& info) {
    std::vector<std::string> rows;
    bool inTable = false;
    for (const std::string& line : splitLines(textOf(info))) {
        inTable = inTable || line.rfind(" #  Title", 0) == 0;
        if (!inTable)
            continue;
        if (line.empty())
            break;
        rows.push_back(line.substr(0, 16) + line.substr(36));
    }
    return rows;
}

TEST(ListLong, TellsEachTracksLengthAndLoopAsTheRipsInfoText) {
    TempDir dir;
    const auto rip = runKestplay({"-q", "rip", "out"}, dir.path());
    ASSERT_EQ(rip.exitStatus, 0) << rip.err;
    const auto expected = infoTable(dir / "out" / "Kest.txt");
    ASSERT_EQ(expected.size(), 33u);
    for (const char* option : {"-l", "--long"}) {
        const auto listed = runKestplay({"-q", "list", option}, dir.path());
        EXPECT_EQ(listed.exitStatus, 0) << listed.err;
        EXPECT_EQ(splitLines(listed.out), expected) << option;
    }
    // The demo holds songs of every kind.
    EXPECT_THAT(expected[16], HasSubstr("ends"));
    EXPECT_THAT(expected[17], HasSubstr("loops"));
    EXPECT_THAT(expected[9], HasSubstr("cut at the time limit"));

    const auto plain = runKestplay({"-q", "list"}, dir.path());
    EXPECT_EQ(splitLines(plain.out).size(), 32u);
    EXPECT_EQ(splitLines(plain.out)[16], "16 - Menu") << "plain list keeps its lines";
}

// A track whose music is nowhere has its row say so, and the listing ends with status 2.
TEST(ListLong, ATrackWithoutMusicSaysSo) {
    TempDir dir;
    const Bytes adl = AdlCompiler().compile(fixtures::introAndLoopSong, "song.adls").adl;
    PakBuilder archive;
    for (int file = 0; file <= 20; ++file)
        if (file != 3)
            archive.add("KEST" + std::to_string(file) + ".ADL", adl);
    fs::create_directories(dir / "data");
    archive.writeTo(dir / "data" / "SOUND.PAK");
    const auto listed = runKestplayIsolated({"-q", "list", "-l"}, dir.path());
    EXPECT_EQ(listed.exitStatus, 2);
    const auto rows = splitLines(listed.out);
    ASSERT_EQ(rows.size(), 33u);
    EXPECT_THAT(rows[9], HasSubstr(" 8  Peace 3     -            -            -            music missing: "));
    EXPECT_THAT(rows[9], HasSubstr("KEST3.ADL"));
    EXPECT_THAT(rows[10], ::testing::Not(HasSubstr("missing"))) << "the other tracks are listed";

    // No music at all: said once, with where kestplay looked.
    TempDir empty;
    const auto nothing = runKestplayIsolated({"list", "-l"}, empty.path());
    EXPECT_EQ(nothing.exitStatus, 2);
    EXPECT_THAT(nothing.err, HasSubstr("kestplay: Cannot find the game's music."));
    EXPECT_EQ(nothing.out, "");
}

} // namespace
