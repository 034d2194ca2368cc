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
    return sheet;
}

TEST(MidiFile, AMidiLibraryReadsTheTracksTempoAndLoopMarkers) {
    const MidiSong song = readMidi(midiFileOf(sampleSheet(), "Menu", bankOf({5, 7, 10, 11})));
    ASSERT_TRUE(song.loaded);
    EXPECT_EQ(song.format, 1);
    EXPECT_EQ(song.ticksPerQuarter, 72);
    EXPECT_EQ(song.microsecondsPerQuarter, 1000000); // 72 ticks a second
    EXPECT_DOUBLE_EQ(song.lengthSeconds, 1.0);
    ASSERT_EQ(song.tracks.size(), 5u);
    EXPECT_EQ(song.tracks[0].name, "Menu");
    EXPECT_EQ(song.tracks[1].name, "voice 1");
    EXPECT_EQ(song.tracks[2].name, "voice 3");
    EXPECT_EQ(song.tracks[3].name, "bass drum");
    EXPECT_EQ(song.tracks[4].name, "snare");
    EXPECT_EQ(MidiSong::metaTexts(song.tracks[0], 0x06),
              (std::vector<std::pair<int, std::string>>{{24, "loopStart"}, {72, "loopEnd"}}));
}

TEST(MidiFile, NotesKeepTheirTicksKeysAndVelocitiesOnTheVoicesChannels) {
    const MidiSong song = readMidi(midiFileOf(sampleSheet(), "Menu", bankOf({5, 7, 10, 11})));
    ASSERT_EQ(song.tracks.size(), 5u);
    EXPECT_EQ(MidiSong::notesOf(song.tracks[1]),
              (std::vector<MidiNote>{{0, 60, 127, 0, 10}, {0, 62, 90, 12, 18}, {0, 64, 64, 20, 24}}));
    EXPECT_EQ(MidiSong::notesOf(song.tracks[2]), (std::vector<MidiNote>{{2, 48, 100, 4, 34}, {2, 50, 100, 40, 48}}));
    // The drums on channel 10; a drum keyed off within its tick lasts one.
    EXPECT_EQ(MidiSong::notesOf(song.tracks[3]), (std::vector<MidiNote>{{9, 36, 127, 0, 8}, {9, 36, 127, 16, 17}}));
    EXPECT_EQ(MidiSong::notesOf(song.tracks[4]), (std::vector<MidiNote>{{9, 38, 80, 8, 16}}));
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
    EXPECT_EQ(programs[1].tick, 20);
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
    EXPECT_EQ(bends[0].tick, 6);
    EXPECT_EQ(value(bends[0]), 8192 + 2389); // 3.5 of 12 semitones, of 8192 steps
    EXPECT_EQ(bends[1].tick, 8);
    EXPECT_EQ(value(bends[1]), 8192 + 4779);
    // Back to the middle before the next note strikes.
    EXPECT_EQ(bends[2].tick, 40);
    EXPECT_EQ(value(bends[2]), 8192);
    const auto notes = MidiSong::notesOf(voice3);
    EXPECT_EQ(notes.at(1).start, 40);
    // A voice without bends keeps the default range and sets none.
    EXPECT_TRUE(MidiSong::messagesOf(song.tracks[1], 0xB0).empty());
}

TEST(MidiFile, ASongWithoutNotesIsItsFirstTrackAlone) {
    NoteSheet sheet;
    sheet.length = 144;
    const MidiSong song = readMidi(midiFileOf(sheet, "Silence", bankOf({})));
    ASSERT_TRUE(song.loaded);
    ASSERT_EQ(song.tracks.size(), 1u);
    EXPECT_DOUBLE_EQ(song.lengthSeconds, 2.0);
    EXPECT_TRUE(MidiSong::metaTexts(song.tracks[0], 0x06).empty());
}

} // namespace
