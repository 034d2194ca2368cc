// The notes as a standard MIDI file, read back by a MIDI library.
#include "MidiReader.h"
#include "recording/MidiFile.h"

#include <gtest/gtest.h>

namespace {

using oplvoice::ofDrum;

NoteSheet::Note note(std::uint32_t start, std::uint32_t length, int key, int velocity, int instrument,
                     std::vector<NoteSheet::Bend> bends = {}) {
    NoteSheet::Note n;
    n.start = start;
    n.length = length;
    n.key = key;
    n.pitch = key;
    n.velocity = velocity;
    n.instrument = instrument;
    n.bends = std::move(bends);
    return n;
}

InstrumentBank bankOf(std::vector<int> numbers) {
    std::vector<InstrumentBank::Instrument> instruments;
    for (int number : numbers)
        instruments.push_back({number, {}});
    return InstrumentBank(instruments);
}

// The sample's tempo: a driver tick is 192 MIDI ticks, a quarter (6144) 32 driver ticks.
constexpr int tempo = 192;
constexpr int T = tempo;

// Voice 1 changes its instrument, voice 3 slides a fifth up, the bass drum and the snare
// play on the drum channel; the song loops.
NoteSheet sampleSheet() {
    NoteSheet sheet;
    sheet.voices[0] = {note(0, 10, 60, 127, 5), note(12, 6, 62, 90, 5), note(20, 4, 64, 64, 7)};
    sheet.voices[2] = {note(4, 30, 48, 100, 5, {{6, 3.5}, {8, 7.0}}), note(40, 8, 50, 100, 5)};
    sheet.voices[ofDrum(oplvoice::bassDrum)] = {note(0, 8, 36, 127, 10), note(16, 0, 36, 127, 10)};
    sheet.voices[ofDrum(oplvoice::snare)] = {note(8, 8, 38, 80, 11)};
    sheet.instruments = {5, 7, 10, 11};
    sheet.length = 72;
    sheet.loop = NoteSheet::Loop{24, 72};
    sheet.tempos = {{0, tempo}};
    return sheet;
}

TEST(MidiFile, AMidiLibraryReadsTheTracksTempoAndLoopMarkers) {
    const MidiSong song = readMidi(midiFileOf(sampleSheet(), "Menu", bankOf({5, 7, 10, 11})));
    ASSERT_TRUE(song.loaded);
    EXPECT_EQ(song.format, 1);
    // A quarter is 24 duration steps of 256 / 192 ticks: 32 ticks, 444444 us (135 a minute).
    EXPECT_EQ(song.ticksPerQuarter, 6144);
    EXPECT_EQ(song.microsecondsPerQuarter, 444444);
    EXPECT_NEAR(song.lengthSeconds, 1.0, 1e-5);
    ASSERT_EQ(song.tracks.size(), 5u);
    EXPECT_EQ(song.tracks[0].name, "Menu");
    EXPECT_EQ(song.tracks[1].name, "voice 1");
    EXPECT_EQ(song.tracks[2].name, "voice 3");
    EXPECT_EQ(song.tracks[3].name, "bass drum");
    EXPECT_EQ(song.tracks[4].name, "snare");
    EXPECT_EQ(MidiSong::metaTexts(song.tracks[0], 0x06),
              (std::vector<std::pair<int, std::string>>{{24 * T, "loopStart"}, {72 * T, "loopEnd"}}));
}

TEST(MidiFile, NotesKeepTheirTicksKeysAndVelocitiesOnTheVoicesChannels) {
    const MidiSong song = readMidi(midiFileOf(sampleSheet(), "Menu", bankOf({5, 7, 10, 11})));
    ASSERT_EQ(song.tracks.size(), 5u);
    EXPECT_EQ(MidiSong::notesOf(song.tracks[1]),
              (std::vector<MidiNote>{{0, 60, 127, 0, 10 * T}, {0, 62, 90, 12 * T, 18 * T}, {0, 64, 64, 20 * T, 24 * T}}));
    EXPECT_EQ(MidiSong::notesOf(song.tracks[2]),
              (std::vector<MidiNote>{{2, 48, 100, 4 * T, 34 * T}, {2, 50, 100, 40 * T, 48 * T}}));
    // The drums on channel 10; a drum keyed off within its tick lasts one.
    EXPECT_EQ(MidiSong::notesOf(song.tracks[3]),
              (std::vector<MidiNote>{{9, 36, 127, 0, 8 * T}, {9, 36, 127, 16 * T, 17 * T}}));
    EXPECT_EQ(MidiSong::notesOf(song.tracks[4]), (std::vector<MidiNote>{{9, 38, 80, 8 * T, 16 * T}}));
}

TEST(MidiFile, ProgramChangesComeWhereTheInstrumentChangesAndDrumsHaveNone) {
    // Instrument 200 takes the bank's slots in order of first use: 5 is program 0, 200 is 1.
    NoteSheet sheet = sampleSheet();
    sheet.voices[0][2].instrument = 200;
    const MidiSong song = readMidi(midiFileOf(sheet, "Menu", bankOf({5, 200, 10, 11})));
    const auto programs = MidiSong::messagesOf(song.tracks[1], 0xC0);
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].tick, 0);
    EXPECT_EQ(programs[0].bytes, (std::vector<std::uint8_t>{0xC0, 0}));
    EXPECT_EQ(programs[1].tick, 20 * T);
    EXPECT_EQ(programs[1].bytes, (std::vector<std::uint8_t>{0xC0, 1}));
    EXPECT_TRUE(MidiSong::messagesOf(song.tracks[3], 0xC0).empty());
}

TEST(MidiFile, BendsFollowTheSlideInARangeThatHoldsItAndEndBeforeTheNextNote) {
    const MidiSong song = readMidi(midiFileOf(sampleSheet(), "Menu", bankOf({5, 7, 10, 11})));
    const MidiTrack& voice3 = song.tracks[2];
    // The slide reaches 7 semitones: the range is set to 12 with RPN 0 at the start.
    const auto controllers = MidiSong::messagesOf(voice3, 0xB0);
    ASSERT_EQ(controllers.size(), 6u);
    EXPECT_EQ(controllers[0].bytes, (std::vector<std::uint8_t>{0xB2, 101, 0}));
    EXPECT_EQ(controllers[1].bytes, (std::vector<std::uint8_t>{0xB2, 100, 0}));
    EXPECT_EQ(controllers[2].bytes, (std::vector<std::uint8_t>{0xB2, 6, 12}));
    const auto bends = MidiSong::messagesOf(voice3, 0xE0);
    ASSERT_EQ(bends.size(), 3u);
    const auto value = [](const MidiEvent& e) { return e.bytes[1] | e.bytes[2] << 7; };
    EXPECT_EQ(bends[0].tick, 6 * T);
    EXPECT_EQ(value(bends[0]), 8192 + 2389); // 3.5 of 12 semitones, of 8192 steps
    EXPECT_EQ(bends[1].tick, 8 * T);
    EXPECT_EQ(value(bends[1]), 8192 + 4779);
    // Back to the middle before the next note strikes.
    EXPECT_EQ(bends[2].tick, 40 * T);
    EXPECT_EQ(value(bends[2]), 8192);
    const auto notes = MidiSong::notesOf(voice3);
    EXPECT_EQ(notes.at(1).start, 40 * T);
    // A voice without bends keeps the default range and sets none.
    EXPECT_TRUE(MidiSong::messagesOf(song.tracks[1], 0xB0).empty());
}

// A note starts at its key, the nearest semitone; its bends carry it from there to where
// the pitch goes, the part of a semitone it started off the key included.
TEST(MidiFile, BendsLeadFromTheKeyToThePitchExactly) {
    NoteSheet sheet;
    NoteSheet::Note n = note(0, 20, 48, 100, 5, {{4, 1.0}, {8, 2.0}});
    n.pitch = 48.3;
    sheet.voices[0] = {n};
    sheet.length = 20;
    sheet.tempos = {{0, tempo}};
    const MidiSong song = readMidi(midiFileOf(sheet, "Slide", bankOf({5})));
    const auto bends = MidiSong::messagesOf(song.tracks.at(1), 0xE0);
    ASSERT_EQ(bends.size(), 2u);
    // 2.3 semitones from the key need the range of 12.
    const auto controllers = MidiSong::messagesOf(song.tracks.at(1), 0xB0);
    ASSERT_GE(controllers.size(), 3u);
    EXPECT_EQ(controllers[2].bytes, (std::vector<std::uint8_t>{0xB0, 6, 12}));
    const auto semitones = [](const MidiEvent& e) { return ((e.bytes[1] | e.bytes[2] << 7) - 8192) * 12.0 / 8192; };
    EXPECT_NEAR(48 + semitones(bends[0]), 49.3, 0.001);
    EXPECT_NEAR(48 + semitones(bends[1]), 50.3, 0.001);
}

// The file's tempo follows the song's where it changes, and a tempo too slow for a MIDI
// file keeps the ticks' time: a tick is 1/72 s whatever the tempo.
TEST(MidiFile, TheTempoFollowsTheSongsAndTicksKeepTheirTime) {
    NoteSheet sheet;
    sheet.voices[0] = {note(0, 10, 60, 127, 5), note(10, 10, 62, 127, 5), note(20, 10, 64, 127, 5)};
    sheet.length = 30;
    sheet.tempos = {{0, 128}, {10, 255}, {20, 0}};
    const MidiSong song = readMidi(midiFileOf(sheet, "Tempi", bankOf({5})));
    ASSERT_TRUE(song.loaded);
    std::vector<std::pair<int, int>> tempi; // MIDI tick, microseconds a quarter
    for (const MidiEvent& e : song.tracks.at(0).events)
        if (e.bytes.size() == 6 && e.bytes[0] == 0xFF && e.bytes[1] == 0x51)
            tempi.emplace_back(e.tick, e.bytes[3] << 16 | e.bytes[4] << 8 | e.bytes[5]);
    // 6144 / (72 t) s: tempo 128 is 90 a minute; 255 about 180; 0 counts as 6.
    EXPECT_EQ(tempi, (std::vector<std::pair<int, int>>{{0, 666667}, {1280, 334641}, {1280 + 2550, 14222222}}));
    const auto notes = MidiSong::notesOf(song.tracks.at(1));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1].start, 1280);
    EXPECT_EQ(notes[2].start, 1280 + 2550);
    EXPECT_EQ(notes[2].end, 1280 + 2550 + 60);
    EXPECT_NEAR(song.lengthSeconds, 30 / 72.0, 1e-5);
}

TEST(MidiFile, ASongWithoutNotesIsItsFirstTrackAlone) {
    NoteSheet sheet;
    sheet.length = 144;
    sheet.tempos = {{0, tempo}};
    const MidiSong song = readMidi(midiFileOf(sheet, "Silence", bankOf({})));
    ASSERT_TRUE(song.loaded);
    ASSERT_EQ(song.tracks.size(), 1u);
    EXPECT_NEAR(song.lengthSeconds, 2.0, 1e-5);
    EXPECT_TRUE(MidiSong::metaTexts(song.tracks[0], 0x06).empty());
}

} // namespace

namespace {

// For an OPL synthesiser with the bank, the keys are the F-number's pitch: a note whose
// multipliers sound it an octave up is given an octave lower; the drums keep their keys.
TEST(MidiFile, KeysForTheBanksSynthesiserAreTheFNumbersPitch) {
    NoteSheet sheet;
    NoteSheet::Note bass = note(0, 10, 50, 127, 5, {{4, 1.0}});
    bass.halves = 4;
    NoteSheet::Note low = note(10, 10, 43, 127, 5);
    low.halves = 1; // an octave below its F-number
    sheet.voices[0] = {bass, low};
    sheet.voices[ofDrum(oplvoice::snare)] = {note(0, 8, 38, 80, 11)};
    sheet.length = 20;
    sheet.tempos = {{0, tempo}};
    const InstrumentBank bank = bankOf({5, 11});
    const MidiSong sounding = readMidi(midiFileOf(sheet, "Bass", bank));
    const MidiSong registers = readMidi(midiFileOf(sheet, "Bass", bank, MidiFileWriter::Keys::Registers));
    ASSERT_EQ(registers.tracks.size(), 3u);
    EXPECT_EQ(MidiSong::notesOf(sounding.tracks[1]), (std::vector<MidiNote>{{0, 50, 127, 0, 10 * T}, {0, 43, 127, 10 * T, 20 * T}}));
    EXPECT_EQ(MidiSong::notesOf(registers.tracks[1]), (std::vector<MidiNote>{{0, 38, 127, 0, 10 * T}, {0, 55, 127, 10 * T, 20 * T}}));
    EXPECT_EQ(MidiSong::notesOf(registers.tracks[2]), MidiSong::notesOf(sounding.tracks[2]));
    // The bend moves from the key as before.
    const auto bends = MidiSong::messagesOf(registers.tracks[1], 0xE0);
    ASSERT_FALSE(bends.empty());
    EXPECT_EQ(bends[0].bytes, MidiSong::messagesOf(sounding.tracks[1], 0xE0).at(0).bytes);
}

} // namespace
