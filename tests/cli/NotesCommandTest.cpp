// `kestplay notes` through the real executable: the listing, the MIDI file and its bank.
#include "AdlCompiler.h"
#include "DemoSoundtrack.h"
#include "IbkReader.h"
#include "MidiReader.h"
#include "RunProcess.h"
#include "SoundFixtures.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int introRow = 15; // KEST0.ADL, track 2
constexpr int menuRow = 16;  // KEST7.ADL, track 6: loops

// The crafted song of known notes as the Intro's music file.
class CraftedNotes : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "data");
        writeFileBytes(dir / "data" / "KEST0.ADL", AdlCompiler().compile(fixtures::knownNotesSong, "known.adls").adl);
    }
    ProcessResult kestplay(const std::vector<std::string>& args) { return runKestplayIsolated(args, dir.path()); }
    TempDir dir;
};

TEST_F(CraftedNotes, TheMidiFileHoldsTheSongsNotesLengthsAndDrums) {
    const auto result = kestplay({"notes", "-o", "known.mid", std::to_string(introRow)});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const MidiSong song = readMidi(readFileBytes(dir / "known.mid"));
    ASSERT_TRUE(song.loaded);
    ASSERT_EQ(song.tracks.size(), 8u);
    EXPECT_EQ(song.tracks[0].name, "Intro");

    // channel, key, velocity, start, end
    EXPECT_EQ(song.tracks[1].name, "voice 1");
    EXPECT_EQ(MidiSong::notesOf(song.tracks[1]),
              (std::vector<MidiNote>{{0, 58, 127, 0, 3}, {0, 62, 127, 4, 7}, {0, 65, 127, 10, 17}, {0, 70, 90, 18, 21}}));
    const auto programs = MidiSong::messagesOf(song.tracks[1], 0xC0);
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].bytes[1], 0); // piano
    EXPECT_EQ(programs[1].tick, 18);
    EXPECT_EQ(programs[1].bytes[1], 1); // flute
    EXPECT_EQ(song.tracks[2].name, "voice 2");
    EXPECT_EQ(MidiSong::notesOf(song.tracks[2]), (std::vector<MidiNote>{{1, 34, 90, 0, 15}}));

    const std::vector<std::pair<std::string, std::vector<MidiNote>>> drums{
        {"bass drum", {{9, 36, 127, 0, 8}, {9, 36, 127, 8, 12}}},
        {"snare", {{9, 38, 107, 4, 12}}},
        {"tom-tom", {{9, 47, 98, 8, 12}}},
        {"cymbal", {{9, 49, 76, 8, 12}}},
        {"hi-hat", {{9, 42, 90, 4, 12}}},
    };
    for (std::size_t i = 0; i < drums.size(); ++i) {
        EXPECT_EQ(song.tracks[3 + i].name, drums[i].first);
        EXPECT_EQ(MidiSong::notesOf(song.tracks[3 + i]), drums[i].second) << drums[i].first;
    }
}

TEST_F(CraftedNotes, TheBankHoldsTheSongsInstrumentsAtTheirNumbers) {
    ASSERT_EQ(kestplay({"notes", "-o", "known.mid", std::to_string(introRow)}).exitStatus, 0);
    const IbkBank bank = readIbk(readFileBytes(dir / "known.ibk"));
    ASSERT_TRUE(bank.valid);
    for (int slot = 0; slot < 128; ++slot) {
        const bool used = slot == 0 || slot == 1 || (slot >= 10 && slot <= 12);
        EXPECT_EQ(bank.names[slot], used ? "ADL " + std::to_string(slot) : "") << slot;
    }
    // The flute: characteristics 0x21 (sustained, multiplier 1) for both operators, the
    // modulator's level 42 and the carrier's 8, attack/decay 0x72 and 0x71.
    const auto& flute = bank.records[1];
    EXPECT_EQ(flute[0], 0x21);
    EXPECT_EQ(flute[1], 0x21);
    EXPECT_EQ(flute[2], 42);
    EXPECT_EQ(flute[3], 8);
    EXPECT_EQ(flute[4], 0x72);
    EXPECT_EQ(flute[5], 0x71);
}

TEST_F(CraftedNotes, TheListingShowsEachVoicesNotes) {
    const auto result = kestplay({"notes", std::to_string(introRow)});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto lines = splitLines(result.out);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "15 Intro: KEST0.ADL, track 2. The song ends by itself after 0:00.32.");
    EXPECT_THAT(result.out, HasSubstr("\nvoice 1: 4 notes\n"));
    EXPECT_THAT(result.out, HasSubstr("\n       10   0:00.14       7  F4     65  127  0\n"));
    EXPECT_THAT(result.out, HasSubstr("\n       18   0:00.25       3  A#4    70   90  1\n"));
    EXPECT_THAT(result.out, HasSubstr("\nbass drum: 2 notes\n"));
    EXPECT_THAT(result.out, HasSubstr("\ncymbal: 1 note\n"));
}

TEST(Notes, ADemoTracksMidiLoadsInAMidiLibraryWithItsLoopMarked) {
    TempDir dir;
    const auto result = runKestplay({"notes", "-o", "menu.mid", std::to_string(menuRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const MidiSong song = readMidi(readFileBytes(dir / "menu.mid"));
    ASSERT_TRUE(song.loaded);
    EXPECT_EQ(song.tracks.at(0).name, "Menu");
    const auto markers = MidiSong::metaTexts(song.tracks[0], 0x06);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].second, "loopStart");
    EXPECT_EQ(markers[1].second, "loopEnd");
    EXPECT_NEAR(song.lengthSeconds, markers[1].first / 72.0, 1e-9);
    std::size_t notes = 0;
    for (const MidiTrack& track : song.tracks)
        notes += MidiSong::notesOf(track).size();
    EXPECT_GT(notes, 300u);
    EXPECT_TRUE(readIbk(readFileBytes(dir / "menu.ibk")).valid);
}

TEST(Notes, AFileThatCannotBeWrittenLeavesNeitherFileBehind) {
    TempDir dir;
    // The bank's name is taken by a directory.
    fs::create_directory(dir / "menu.ibk");
    const auto result = runKestplay({"notes", "-o", "menu.mid", std::to_string(menuRow)}, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.err, HasSubstr("kestplay: Cannot open instrument bank file 'menu.ibk': Is a directory\n"));
    EXPECT_FALSE(fs::exists(dir / "menu.mid"));

    const auto missing = runKestplay({"notes", "-o", "no/such/dir/menu.mid", std::to_string(menuRow)}, dir.path());
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_THAT(missing.err, HasSubstr("kestplay: Cannot open MIDI file 'no/such/dir/menu.mid': No such file or directory\n"));
}

} // namespace
