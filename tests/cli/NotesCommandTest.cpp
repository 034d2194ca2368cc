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

// Runs the notes subcommand in a temporary directory, then reads back the MIDI file, the
// instrument bank or the printed listing. The CraftedNotes tests put a small compiled song in
// place of the Intro's music, so exact ticks, keys and instrument bytes can be expected. The plain
// tests use the demo soundtrack and check structure, loop markers and failures. The rows pick the
// track on the command line, so the fixture must write the very file that introRow names.
constexpr int introRow = 15; // KEST0.ADL, track 2
constexpr int menuRow = 16;  // KEST7.ADL, track 6: loops

// The crafted song of known notes as the Intro's music file.
class CraftedNotes : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "data");
        // The name must be KEST0.ADL, as row 15 plays track 2 of that file; under another name the
        // crafted song would not be the one exported.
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

    // The song sets no global tempo; its voices run at channel tempo 255, a duration step a
    // tick: a tick is 255 MIDI ticks, a quarter 24 ticks (0.33 s, 180 a minute).
    constexpr int T = 255;
    EXPECT_EQ(song.ticksPerQuarter, 6144);
    EXPECT_EQ(song.microsecondsPerQuarter, 334641);
    const auto scaled = [](std::vector<MidiNote> notes) {
        for (MidiNote& note : notes) {
            note.start *= T;
            note.end *= T;
        }
        return notes;
    };
    // channel, key, velocity, start, end (in driver ticks)
    EXPECT_EQ(song.tracks[1].name, "voice 1");
    EXPECT_EQ(MidiSong::notesOf(song.tracks[1]),
              scaled({{0, 58, 127, 0, 3}, {0, 62, 127, 4, 7}, {0, 65, 127, 10, 17}, {0, 70, 90, 18, 21}}));
    const auto programs = MidiSong::messagesOf(song.tracks[1], 0xC0);
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].bytes[1], 0); // piano
    EXPECT_EQ(programs[1].tick, 18 * T);
    EXPECT_EQ(programs[1].bytes[1], 1); // flute
    EXPECT_EQ(song.tracks[2].name, "voice 2");
    EXPECT_EQ(MidiSong::notesOf(song.tracks[2]), scaled({{1, 34, 90, 0, 15}}));

    const std::vector<std::pair<std::string, std::vector<MidiNote>>> drums{
        {"bass drum", {{9, 36, 127, 0, 8}, {9, 36, 127, 8, 12}}},
        {"snare", {{9, 38, 107, 4, 12}}},
        {"tom-tom", {{9, 47, 98, 8, 12}}},
        {"cymbal", {{9, 49, 76, 8, 12}}},
        {"hi-hat", {{9, 42, 90, 4, 12}}},
    };
    for (std::size_t i = 0; i < drums.size(); ++i) {
        EXPECT_EQ(song.tracks[3 + i].name, drums[i].first);
        EXPECT_EQ(MidiSong::notesOf(song.tracks[3 + i]), scaled(drums[i].second)) << drums[i].first;
    }
}

TEST_F(CraftedNotes, TheBankHoldsTheSongsInstrumentsAtTheirNumbers) {
    ASSERT_EQ(kestplay({"notes", "-o", "known.mid", std::to_string(introRow)}).exitStatus, 0);
    // Only known.mid is named on the command line; the bank takes the same stem with the extension
    // .ibk.
    const IbkBank bank = readIbk(readFileBytes(dir / "known.ibk"));
    ASSERT_TRUE(bank.valid);
    // All 128 slots are checked, so an instrument in a wrong slot fails twice: its own slot lacks
    // the name and the other one has it. Slots 0 and 1 are the programs that voice 1 selects in
    // the MIDI file.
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
    EXPECT_THAT(result.out, HasSubstr("\n       10   0:00.14       7  F4     65        127  0\n"));
    EXPECT_THAT(result.out, HasSubstr("\n       18   0:00.25       3  A#4    70         90  1\n"));
    EXPECT_THAT(result.out, HasSubstr("\nbass drum: 2 notes\n"));
    EXPECT_THAT(result.out, HasSubstr("\ncymbal: 1 note\n"));
}

// The Intro ends after 5 s; cut at 2 s, the notes say the limit cut them.
TEST(Notes, ATimeLimitBeforeTheEndSaysItCutTheNotes) {
    TempDir dir;
    const auto result = runKestplay({"notes", "-t", "2", "15"}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(splitLines(result.out).at(0), "15 Intro: KEST0.ADL, track 2. The time limit cuts the notes after 0:02.00: "
                                            "the song neither ends nor repeats before it.");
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
    // The Menu at tempo 192: a tick is 192 MIDI ticks; the loop ends where the song does.
    EXPECT_EQ(song.microsecondsPerQuarter, 444444);
    EXPECT_EQ(markers[1].first % 192, 0);
    EXPECT_NEAR(song.lengthSeconds, markers[1].first / 192 / 72.0, 1e-3);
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

// Crafted songs as the Intro's music file, their notes written to a MIDI file and its bank.
class NotesOfCraftedSong : public ::testing::Test {
protected:
    void notesOf(const std::string& source) {
        fs::create_directories(dir / "data");
        writeFileBytes(dir / "data" / "KEST0.ADL", AdlCompiler().compile(source, "song.adls").adl);
        const auto result = runKestplayIsolated({"notes", "-o", "song.mid", std::to_string(introRow)}, dir.path());
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        song = readMidi(readFileBytes(dir / "song.mid"));
        ASSERT_TRUE(song.loaded);
        bank = readIbk(readFileBytes(dir / "song.ibk"));
        ASSERT_TRUE(bank.valid);
    }
    const MidiTrack* track(const std::string& name) const {
        for (const MidiTrack& t : song.tracks)
            if (t.name == name)
                return &t;
        return nullptr;
    }
    TempDir dir;
    MidiSong song;
    IbkBank bank;
};

// Voice 1 keyed by hand: off and on again in one tick while a note sounds (tick 8), and off,
// on, off and on in one (tick 12); then a note of instrument 128 after those of 5. The
// instrument load keys the voice at F-number 0 first, which is no note: tick 4 ends it.
const char* const keyedAgainSong = R"(
.instrument Piano 5
    modulator mult=1 level=30 attack=15 decay=3 sustain=6 release=5
    carrier   mult=1 level=0 attack=15 decay=2 sustain=7 release=5
    feedback 3
.instrument Organ 128
    modulator mult=2 level=20 attack=15 decay=3 sustain=6 release=5
    carrier   mult=1 level=4 attack=15 decay=2 sustain=7 release=5

.track 2 song
.program song 1 9 10
    start melody
    stop

.program melody 10 0 50
    chtempo 255
    instr Piano
    spacing 0
    write 0xA0 0x57
    wait 4
    write 0xB0 0x0D
    write 0xB0 0x2D
    wait 4
    write 0xB0 0x0D
    write 0xB0 0x2D
    wait 4
    write 0xB0 0x0D
    write 0xB0 0x2D
    write 0xB0 0x0D
    write 0xB0 0x2D
    wait 4
    write 0xB0 0x0D
    instr Organ
    C4 4
    rest 2
    stop
)";

TEST_F(NotesOfCraftedSong, AKeyStruckAgainInOneTickIsOneNoteOnAfterTheNoteItEnds) {
    notesOf(keyedAgainSong);
    const MidiTrack* voice = track("voice 1");
    ASSERT_NE(voice, nullptr);
    // Played in order, no note-on comes while its key still sounds.
    EXPECT_TRUE(MidiSong::strikesOnSoundingKeys(*voice).empty());
    const auto notes = MidiSong::notesOf(*voice);
    ASSERT_EQ(notes.size(), 4u);
    // Three notes of one key back to back, each as long as the others: the one keyed off
    // and on in the same tick as it began left nothing.
    const int length = notes[0].end - notes[0].start;
    EXPECT_GT(length, 0);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(notes[i].key, notes[0].key) << i;
        EXPECT_EQ(notes[i].start, notes[i - 1].end) << i;
        EXPECT_EQ(notes[i].end - notes[i].start, length) << i;
    }
}

TEST_F(NotesOfCraftedSong, TheBankHoldsEveryInstrumentUsedWhateverItsNumber) {
    notesOf(keyedAgainSong);
    const MidiTrack* voice = track("voice 1");
    ASSERT_NE(voice, nullptr);
    // Numbers from 128 on are no programs: each instrument takes a slot, and its notes the
    // program of that slot.
    const auto programs = MidiSong::messagesOf(*voice, 0xC0);
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(bank.names.at(programs[0].bytes[1]), "ADL 5");
    EXPECT_EQ(bank.names.at(programs[1].bytes[1]), "ADL 128");
    // The organ's characteristics: multiplier 2 for the modulator, 1 for the carrier.
    EXPECT_EQ(bank.records.at(programs[1].bytes[1])[0] & 0x0F, 2);
    EXPECT_EQ(bank.records.at(programs[1].bytes[1])[1] & 0x0F, 1);
}

TEST_F(NotesOfCraftedSong, InRhythmModeTheKeyOfVoiceSevenStrikesTheBassDrum) {
    // Rhythm mode on, no drum bit set: channel 6's own key bit keys the bass drum's operators.
    notesOf(std::string(fixtures::drumKit) + R"(
.track 2 song
.program song 1 9 10
    start drums
    stop

.program drums 12 6 50
    chtempo 255
    rhythm Kick, HatSnare, TomCymbal, 0x09, 0x58, 0x0E, 0x00, 0x0D, 0x58
    write 0xBD 0x20
    wait 4
    write 0xB6 0x29
    wait 4
    write 0xB6 0x09
    wait 2
    rhythmoff
    stop
)");
    EXPECT_EQ(track("voice 7"), nullptr);
    const MidiTrack* bassDrum = track("bass drum");
    ASSERT_NE(bassDrum, nullptr);
    const auto notes = MidiSong::notesOf(*bassDrum);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].key, 36);
    EXPECT_EQ(notes[0].channel, 9);
    EXPECT_GT(notes[0].end, notes[0].start);
}

// The loop markers lie on the ticks where the loop begins and ends, in time: Peace 1's loop
// begins on tick 3 (frame 1837, 2.9992 ticks in), the Menu's on tick 1024.
class NotesOfALoop : public ::testing::TestWithParam<int> {};

TEST_P(NotesOfALoop, TheMidiLoopMarkersFallOnTheLoopsTicks) {
    TempDir dir;
    const std::string row = std::to_string(GetParam());
    ASSERT_EQ(runKestplay({"play", "-V", "song.vgm", row}, dir.path()).exitStatus, 0);
    const auto result = runKestplay({"notes", "-o", "song.mid", row}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Bytes vgm = readFileBytes(dir / "song.vgm");
    const std::uint32_t loopEnd = readLE32(vgm, 0x18);
    const std::uint32_t loopStart = loopEnd - readLE32(vgm, 0x20);
    ASSERT_GT(readLE32(vgm, 0x20), 0u);

    const MidiSong song = readMidi(readFileBytes(dir / "song.mid"));
    ASSERT_TRUE(song.loaded);
    std::vector<std::pair<std::string, double>> markers;
    for (const MidiEvent& event : song.tracks.at(0).events)
        if (event.bytes.size() > 3 && event.bytes[0] == 0xFF && event.bytes[1] == 0x06)
            markers.push_back({std::string(event.bytes.begin() + 3, event.bytes.end()), event.seconds});
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].first, "loopStart");
    EXPECT_EQ(markers[1].first, "loopEnd");
    // Within half a tick of the loop's frames: on their ticks, not on the ticks before.
    constexpr double halfTick = 0.5 / 72;
    EXPECT_NEAR(markers[0].second, loopStart / 44100.0, halfTick);
    EXPECT_NEAR(markers[1].second, loopEnd / 44100.0, halfTick);
}

INSTANTIATE_TEST_SUITE_P(DemoTracks, NotesOfALoop, ::testing::Values(6, menuRow));

} // namespace

namespace {

// A name whose extension is another kind's is refused before anything is written: a MIDI
// file is no WAV, a VGM recording no FLAC.
struct WrongName {
    std::vector<std::string> args;
    std::string file;
    std::string message;
};

class OutputOfAnotherKind : public ::testing::TestWithParam<WrongName> {};

TEST_P(OutputOfAnotherKind, IsRefusedAndNothingIsWritten) {
    TempDir dir;
    const WrongName& c = GetParam();
    std::vector<std::string> args = c.args;
    args.push_back(std::to_string(menuRow));
    const auto result = runKestplay(args, dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_THAT(result.err, StartsWith(c.message));
    EXPECT_FALSE(fs::exists(dir / c.file));
    EXPECT_FALSE(fs::exists(dir / "x.ibk"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputOfAnotherKind,
    ::testing::Values(
        WrongName{{"notes", "-o", "x.wav"}, "x.wav", "'x.wav' ends in .wav, the extension of WAV files: -o writes a MIDI file (.mid).\n"},
        WrongName{{"notes", "-o", "x.FLAC"}, "x.FLAC", "'x.FLAC' ends in .FLAC, the extension of FLAC files: -o writes"},
        WrongName{{"notes", "-o", "x.vgz"}, "x.vgz", "'x.vgz' ends in .vgz, the extension of VGM files: -o writes"},
        WrongName{{"play", "-V", "a.flac"}, "a.flac",
                  "'a.flac' ends in .flac, the extension of FLAC files: -V writes a VGM file (.vgm, or .vgz compressed).\n"},
        WrongName{{"play", "-V", "a.ogg"}, "a.ogg", "'a.ogg' ends in .ogg, the extension of Ogg Vorbis files"},
        WrongName{{"play", "-V", "a.mid"}, "a.mid", "'a.mid' ends in .mid, the extension of MIDI files: -V writes"}));

// The Menu's bass sounds D3 from the F-number of a D2: General MIDI gets the D3, an OPL
// synthesiser with the bank (--opl-keys) the D2, which the bank's multipliers raise.
TEST(Notes, OplKeysGiveTheFNumbersPitchForTheBank) {
    TempDir dir;
    ASSERT_EQ(runKestplay({"-q", "notes", "-o", "gm.mid", std::to_string(menuRow)}, dir.path()).exitStatus, 0);
    ASSERT_EQ(runKestplay({"-q", "notes", "-o", "opl.mid", "--opl-keys", std::to_string(menuRow)}, dir.path()).exitStatus,
              0);
    const auto gm = MidiSong::notesOf(readMidi(readFileBytes(dir / "gm.mid")).tracks.at(1));
    const auto opl = MidiSong::notesOf(readMidi(readFileBytes(dir / "opl.mid")).tracks.at(1));
    ASSERT_FALSE(gm.empty());
    ASSERT_EQ(gm.size(), opl.size());
    EXPECT_EQ(gm[0].key, 50);
    EXPECT_EQ(opl[0].key, 38);
    const auto alone = runKestplay({"notes", "--opl-keys", std::to_string(menuRow)}, dir.path());
    EXPECT_EQ(alone.exitStatus, 1);
    EXPECT_THAT(alone.err, StartsWith("--opl-keys chooses the keys of the MIDI file: it goes with -o.\n"));
}

// The notes wait in temporary files in $TMPDIR: where none can be made, the run says where
// and why, with status 2, and leaves no MIDI file.
TEST(Notes, TemporaryFilesGoWhereTmpdirSaysAndAFailureSaysWhere) {
    TempDir dir;
    ProcessOptions options;
    options.environment["TMPDIR"] = (dir / "missing").string();
    const auto result = runKestplay({"-q", "notes", "-o", "menu.mid", std::to_string(menuRow)}, dir.path(), options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.err, HasSubstr("Cannot make a temporary file for the notes in '" + (dir / "missing").string() +
                                      "' ($TMPDIR): No such file or directory"));
    EXPECT_FALSE(fs::exists(dir / "menu.mid"));
    EXPECT_FALSE(fs::exists(dir / "menu.ibk"));
    fs::create_directory(dir / "missing");
    EXPECT_EQ(runKestplay({"-q", "notes", "-o", "menu.mid", std::to_string(menuRow)}, dir.path(), options).exitStatus, 0);
}

// On standard output the MIDI file has no folder for its bank: none is written, not even
// one named after '-'.
TEST(Notes, AMidiFileOnStandardOutputComesWithoutABank) {
    TempDir dir;
    const auto result = runKestplay({"-q", "notes", "-o", "-", std::to_string(menuRow)}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const MidiSong song = readMidi(Bytes(result.out.begin(), result.out.end()));
    ASSERT_TRUE(song.loaded);
    EXPECT_EQ(song.tracks.at(0).name, "Menu");
    EXPECT_FALSE(fs::exists(dir / "-.ibk"));
    EXPECT_FALSE(fs::exists(dir / ".ibk"));
}

} // namespace
