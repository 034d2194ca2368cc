// The notes of a track as the driver plays them: a crafted song of known notes, and the
// demo soundtrack read back from its MIDI files by a MIDI library.
#include "AdlCompiler.h"
#include "recording/InstrumentBank.h"
#include "DemoSoundtrack.h"
#include "MidiReader.h"
#include "SoundFixtures.h"
#include "recording/MidiFile.h"
#include "render/TrackNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <tuple>

namespace {

using oplvoice::ofDrum;

const MusicTrackEntry songRow{MUSIC_INTRO, "SONG.ADL", 2, "Song"};

std::shared_ptr<const AdlFile> compile(const std::string& source) {
    const Bytes bytes = AdlCompiler().compile(source, "song.adls").adl;
    const auto stream = fixtures::memoryStream(bytes);
    return AdlFile::load(stream.get());
}

// start, length, key, velocity, instrument
using Played = std::tuple<std::uint32_t, std::uint32_t, int, int, int>;

std::vector<Played> played(const std::vector<NoteSheet::Note>& notes) {
    std::vector<Played> result;
    for (const auto& n : notes)
        result.emplace_back(n.start, n.length, n.key, n.velocity, n.instrument);
    return result;
}

TEST(TrackNotes, ACraftedSongGivesExactlyItsNotesLengthsAndDrums) {
    const TrackNotes notes = collectTrackNotes(songRow, *compile(fixtures::knownNotesSong), RenderOptions{});
    const NoteSheet& sheet = notes.sheet;
    ASSERT_EQ(notes.plan.ending, RenderPlan::Ending::Ends);

    // The driver's semitone table sounds a whole tone below the written names: C4 is a
    // B flat 3 (MIDI 58). The flute's carrier is 8 steps (6 dB) down: velocity 90.
    EXPECT_EQ(played(sheet.voices[0]), (std::vector<Played>{{0, 3, 58, 127, 0},
                                                             {4, 3, 62, 127, 0},
                                                             {10, 7, 65, 127, 0},
                                                             {18, 3, 70, 90, 1}}));
    EXPECT_EQ(played(sheet.voices[1]), (std::vector<Played>{{0, 15, 34, 90, 1}}));
    // Voice 7 (channel 6) only ever played drums: the key-on that silenced it when its
    // program started is no note.
    for (int voice = 2; voice < oplvoice::melodicCount; ++voice)
        EXPECT_TRUE(sheet.voices[voice].empty()) << voice;

    // The bass drum is struck again in tick 8; the others sound until rhythm mode ends in
    // tick 12. Levels: the snare's 4 and the hi-hat's 8, the tom's 6, the cymbal's 12.
    EXPECT_EQ(played(sheet.voices[ofDrum(oplvoice::bassDrum)]),
              (std::vector<Played>{{0, 8, 36, 127, 10}, {8, 4, 36, 127, 10}}));
    EXPECT_EQ(played(sheet.voices[ofDrum(oplvoice::snare)]), (std::vector<Played>{{4, 8, 38, 107, 11}}));
    EXPECT_EQ(played(sheet.voices[ofDrum(oplvoice::hiHat)]), (std::vector<Played>{{4, 8, 42, 90, 11}}));
    EXPECT_EQ(played(sheet.voices[ofDrum(oplvoice::tomTom)]), (std::vector<Played>{{8, 4, 47, 98, 12}}));
    EXPECT_EQ(played(sheet.voices[ofDrum(oplvoice::cymbal)]), (std::vector<Played>{{8, 4, 49, 76, 12}}));

    // Loaded in the order the driver runs its channels in a tick: from the highest down.
    EXPECT_EQ(sheet.instruments, (std::vector<int>{10, 11, 12, 1, 0}));
    ASSERT_EQ(notes.instruments.size(), 5u);
    // Piano's record: 0x20 multiplier 1, 0xC0 feedback 3, the modulator's level 30.
    const InstrumentBank::Instrument& piano = notes.instruments[4];
    EXPECT_EQ(piano.number, 0);
    EXPECT_EQ(piano.record[0], 0x01);
    EXPECT_EQ(piano.record[2], 0x06);
    EXPECT_EQ(piano.record[5], 30);
    EXPECT_EQ(notes.instruments[3].number, 1);
    EXPECT_EQ(notes.instruments[3].record[6], 8); // the flute's carrier level
    EXPECT_FALSE(sheet.loop);
    EXPECT_EQ(sheet.length, 23u); // the melody's program stops in tick 22, which lasts to 23
}

// One pass of a loop: the notes of the intro and of one pass, the loop marked. At tempo
// 128 a duration step takes two ticks.
constexpr const char* loopingSong = R"(
.instrument Piano 3
    modulator mult=1 level=30 attack=15 decay=3 sustain=6 release=5
    carrier   mult=1 level=0 attack=15 decay=2 sustain=7 release=5
.track 2 song
.program song 1 9 10
    start melody
    stop
.program melody 10 0 50
    chtempo 128
    instr Piano
    C4 10
top:
    E4 4  G4 4
    jump top
)";

TEST(TrackNotes, ASongThatLoopsGivesItsIntroAndOnePassWithTheLoopMarked) {
    const TrackNotes notes = collectTrackNotes(songRow, *compile(loopingSong), RenderOptions{});
    ASSERT_EQ(notes.plan.ending, RenderPlan::Ending::Loops);
    ASSERT_TRUE(notes.sheet.loop);
    const auto& voice = notes.sheet.voices[0];
    ASSERT_GE(voice.size(), 3u);
    EXPECT_EQ(voice[0].key, 58);
    EXPECT_EQ(voice[1].key, 62);
    EXPECT_EQ(voice[2].key, 65);
    // One pass of 8 steps; the notes that start in it are the loop's two.
    const NoteSheet::Loop loop = *notes.sheet.loop;
    EXPECT_EQ(loop.end - loop.start, 16u);
    EXPECT_EQ(notes.sheet.length, loop.end);
    std::vector<int> inLoop;
    for (const auto& note : voice)
        if (note.start >= loop.start)
            inLoop.push_back(note.key);
    std::sort(inLoop.begin(), inLoop.end());
    EXPECT_EQ(inLoop, (std::vector<int>{62, 65}));
    EXPECT_LE(voice.back().end(), notes.sheet.length);
}

TEST(TrackNotes, ATimeLimitCutsTheNotesAndLeavesNoLoop) {
    RenderOptions options;
    options.timeLimit = 0.1; // 7 ticks, within the first note
    const TrackNotes notes = collectTrackNotes(songRow, *compile(loopingSong), options);
    EXPECT_FALSE(notes.sheet.loop);
    EXPECT_EQ(notes.sheet.length, 7u);
    ASSERT_EQ(notes.sheet.voices[0].size(), 1u);
    EXPECT_EQ(notes.sheet.voices[0][0].length, 7u); // still down at the cut
}

TEST(TrackNotes, CancellingStopsBeforeAnyNote) {
    const TrackNotes notes = collectTrackNotes(songRow, *compile(loopingSong), RenderOptions{}, [] { return true; });
    // The loop search of so short a song is over before it asks; the run asks at once.
    EXPECT_TRUE(notes.interrupted);
    EXPECT_FALSE(notes.sheet.loop);
    EXPECT_TRUE(notes.sheet.voices[0].empty());
}

// A slide up of a few semitones over one note: the driver steps the F-number by 6 in
// nearly every tick, through an octave's change of block.
constexpr const char* slidingSong = R"(
.instrument Piano 3
    modulator mult=1 level=30 attack=15 decay=3 sustain=6 release=5
    carrier   mult=1 level=0 attack=15 decay=2 sustain=7 release=5
.track 2 song
.program song 1 9 10
    tempo 192
    start melody
    stop
.program melody 10 0 50
    chtempo 255
    instr Piano
    slide 255 6
    G4 48
    slideoff
    stop
)";

// The slide is heard as one: pitch bends that climb with it, tick by tick, and end where
// its pitch ends, within 10 cents; the file's tempo is the song's.
TEST(TrackNotes, ASlideBecomesPitchBendsThatReachItsEndPitch) {
    const TrackNotes notes = collectTrackNotes(songRow, *compile(slidingSong), RenderOptions{});
    ASSERT_EQ(notes.sheet.voices[0].size(), 1u);
    const NoteSheet::Note& note = notes.sheet.voices[0][0];
    ASSERT_GT(note.bends.size(), 30u);
    for (std::size_t i = 1; i < note.bends.size(); ++i)
        EXPECT_GT(note.bends[i].semitones, note.bends[i - 1].semitones) << i;
    const double endPitch = note.pitch + note.bends.back().semitones;
    EXPECT_GT(endPitch - note.pitch, 5.0);

    const MidiSong song = readMidi(midiFileOf(notes.sheet, "Slide", InstrumentBank(notes.instruments)));
    ASSERT_EQ(song.tracks.size(), 2u);
    EXPECT_EQ(song.microsecondsPerQuarter, 444444); // tempo 192: 24 steps a quarter, 135 a minute
    const auto controllers = MidiSong::messagesOf(song.tracks[1], 0xB0);
    ASSERT_GE(controllers.size(), 3u);
    const int range = controllers[2].bytes[2]; // RPN 0's data entry
    const auto bends = MidiSong::messagesOf(song.tracks[1], 0xE0);
    ASSERT_EQ(bends.size(), note.bends.size());
    const auto notesOn = MidiSong::notesOf(song.tracks[1]);
    ASSERT_EQ(notesOn.size(), 1u);
    const MidiEvent& last = bends.back();
    const double midiEnd = notesOn[0].key + ((last.bytes[1] | last.bytes[2] << 7) - 8192) * double(range) / 8192;
    EXPECT_NEAR(midiEnd, endPitch, 0.1);
    EXPECT_EQ(last.tick, static_cast<int>(note.bends.back().tick) * 192);
}

TrackNotes demoNotes(std::size_t row) {
    const Bytes file = demoFile(musicTracks[row].filename);
    const auto stream = fixtures::memoryStream(file);
    const auto music = AdlFile::load(stream.get());
    return collectTrackNotes(musicTracks[row], *music, RenderOptions{});
}

// The bass both of whose operators run at twice the channel's frequency sounds an octave
// above its F-number: the Menu's first bass note is a D3 (147 Hz), the Intro's voice 3 an
// A#2 (117 Hz); the Intro's melody, at multiplier 1, keeps its F-number's pitch.
TEST(TrackNotes, TheDemosBassLinesReadTheOctaveTheySound) {
    const TrackNotes menu = demoNotes(16);
    ASSERT_FALSE(menu.sheet.voices[0].empty());
    EXPECT_EQ(oplvoice::noteName(menu.sheet.voices[0][0].key), "D3");
    EXPECT_EQ(menu.sheet.voices[0][0].halves, 4);
    const TrackNotes intro = demoNotes(15);
    ASSERT_FALSE(intro.sheet.voices[2].empty());
    EXPECT_EQ(oplvoice::noteName(intro.sheet.voices[2][0].key), "A#2");
    EXPECT_EQ(intro.sheet.voices[2][0].halves, 4);
    ASSERT_FALSE(intro.sheet.voices[0].empty());
    EXPECT_EQ(intro.sheet.voices[0][0].key, 53);
    EXPECT_EQ(intro.sheet.voices[0][0].halves, 2);
}

// Demo tracks of every kind: the Intro ends and has drums, the Menu loops, Peace 9 plays
// legato and Attack 1 keeps rhythm mode on.
class DemoTrackNotes : public ::testing::TestWithParam<int> {};

TEST_P(DemoTrackNotes, ItsMidiFileLoadsInAMidiLibraryWithEveryNoteAtItsTick) {
    const MusicTrackEntry& row = musicTracks[static_cast<std::size_t>(GetParam())];
    const Bytes file = demoFile(row.filename);
    const auto stream = fixtures::memoryStream(file);
    const auto music = AdlFile::load(stream.get());
    ASSERT_TRUE(music);
    const TrackNotes notes = collectTrackNotes(row, *music, RenderOptions{});
    const InstrumentBank bank(notes.instruments);
    const MidiSong song = readMidi(midiFileOf(notes.sheet, row.name, bank));
    ASSERT_TRUE(song.loaded);
    // Every tick holds its 1/72 s, whatever the tempo; the tempos' microseconds are rounded.
    EXPECT_NEAR(song.lengthSeconds, notes.sheet.length / 72.0, 1e-3);
    // A tick at tempo t is t MIDI ticks.
    ASSERT_FALSE(notes.sheet.tempos.empty());
    std::vector<int> position{0};
    for (std::uint32_t tick = 0; tick < notes.sheet.length; ++tick)
        position.push_back(position.back() + std::max(notes.sheet.tempoAt(tick), 6));
    EXPECT_EQ(song.tracks.at(0).name, row.name);

    std::size_t track = 1;
    std::size_t total = 0;
    for (int voice = 0; voice < oplvoice::count; ++voice) {
        const auto& sheetNotes = notes.sheet.voices[voice];
        if (sheetNotes.empty())
            continue;
        ASSERT_LT(track, song.tracks.size());
        EXPECT_EQ(song.tracks[track].name, midiTrackName(voice));
        const std::vector<MidiNote> midi = MidiSong::notesOf(song.tracks[track]);
        ASSERT_EQ(midi.size(), sheetNotes.size()) << midiTrackName(voice);
        for (std::size_t i = 0; i < midi.size(); ++i) {
            EXPECT_EQ(midi[i].start, position.at(sheetNotes[i].start));
            EXPECT_EQ(midi[i].key, sheetNotes[i].key);
            EXPECT_EQ(midi[i].channel, oplvoice::isDrum(voice) ? 9 : voice);
        }
        total += midi.size();
        ++track;
    }
    EXPECT_EQ(track, song.tracks.size());
    EXPECT_GT(total, 20u);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DemoTrackNotes, ::testing::Values(15, 16, 14, 0));

} // namespace
