// Tracks on the command line, through the real executable: a number or a name from `list`
// names its row; anything else is a usage error that says what is allowed, never some other
// track; options may follow the tracks.
#include "music/MusicTracks.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "VgmReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

struct NamedTrack {
    std::string argument;
    std::size_t row;
};

// What the recording's tag names is the row that was rendered.
TEST(TrackArguments, NameTheRowTheyMean) {
    const NamedTrack cases[] = {
        {"intro", 15},         {"INTRO", 15},           {"Intro", 15},     {"Peace 3", 8},
        {"peace 3", 8},        {"  peace   3 ", 8},     {"briefing t", 17}, {"Briefing P", 18},
        {"men", 16},           {"game", 26},            {"map", 27},       {"16 Menu", 16},
        {"08 Peace 3", 8},     {"8 - peace 3", 8},      {"8 peace", 8},    {"08", 8},
        {"0", 0},              {"31", 31},              {"win s", 22},
    };
    TempDir dir;
    for (const NamedTrack& c : cases) {
        SCOPED_TRACE(c.argument);
        const auto result = runKestplay({"play", "-t", "0.05", "-V", "t.vgm", c.argument}, dir.path());
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const auto tag = readGd3(readFileBytes(dir / "t.vgm"));
        ASSERT_FALSE(tag.empty());
        EXPECT_EQ(tag.front(), musicTracks[c.row].name);
    }
}

struct RefusedTrack {
    std::string argument;
    std::string message;
};

std::string notATrack(const std::string& argument) {
    return "'" + argument + "' is not a track: give 0-31 or a name from 'kestplay list'.\n";
}

// Each of these once played some other track and ended with status 0.
TEST(TrackArguments, AnythingElseIsAUsageErrorThatSaysWhatIsAllowed) {
    const RefusedTrack cases[] = {
        {"Intro2", notATrack("Intro2")},
        {"", notATrack("")},
        {"0x0f", notATrack("0x0f")},
        {"1.5", notATrack("1.5")},
        {"15x", notATrack("15x")},
        {"+15", notATrack("+15")},
        {"32", notATrack("32")},
        {"-", notATrack("-")},
        {"16 Intro", notATrack("16 Intro")},  // a number and a name of different rows
        {"menu 2", notATrack("menu 2")},
        {"peace", "'peace' could be any of Peace 1, Peace 2, Peace 3, Peace 4, Peace 5, Peace 6, Peace 7, Peace 8, "
                  "Peace 9: give more of the name, or its number.\n"},
        {"Briefing", "'Briefing' could be any of Briefing T, Briefing P, Briefing S: give more of the name, or its "
                     "number.\n"},
    };
    TempDir dir;
    for (const RefusedTrack& c : cases) {
        for (const std::string command : {"play", "jukebox", "notes"}) {
            SCOPED_TRACE(command + " '" + c.argument + "'");
            const auto result = runKestplay({command, "-t", "1", c.argument}, dir.path());
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.out, "");
            // A usage error needs no data: it comes alone, without the archive listing.
            EXPECT_EQ(result.err, c.message + "Try 'kestplay --help'.\n");
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// "jukebox 15 23 --shuffle" once took "--shuffle" for a track, which played row 0 third.
TEST(TrackArguments, OptionsAfterTheTracksAreOptions) {
    TempDir dir;
    const auto result = runKestplay({"jukebox", "intro", "23", "--shuffle", "-t", "0.2", "--fade", "0"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::vector<std::string> played;
    for (const std::string& line : splitLines(result.err))
        if (line.rfind("Now playing ", 0) == 0)
            played.push_back(line);
    EXPECT_THAT(played, ::testing::UnorderedElementsAre("Now playing KEST0.ADL!", "Now playing KEST1.ADL!"));

    // An option the command does not have is refused with the reason, not read as a track.
    const auto unknown = runKestplay({"play", "intro", "--shufle"}, dir.path());
    EXPECT_EQ(unknown.exitStatus, 1);
    EXPECT_THAT(unknown.err, HasSubstr("unrecognized option '--shufle'"));
}

} // namespace
