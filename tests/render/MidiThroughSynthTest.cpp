// The notes' MIDI file as a General MIDI synthesiser plays it: the pitch it is given is the
// pitch the chip sounds, so the bass plays in the octave of its own stem.
#include "DemoSoundtrack.h"
#include "Fundamental.h"
#include "GeneralMidiSynth.h"
#include "SoundFixtures.h"
#include "recording/MidiFile.h"
#include "render/TrackNotes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int menuRow = 16;
constexpr int rate = 44100;
constexpr std::uint32_t seconds = 20;
// The synthesiser's piano rings on after its key-off: the notes played stand this far apart.
constexpr std::uint32_t ringTicks = 36;

// The fundamental of `samples` from 50 ms after `start` to `end`
// (driver ticks), as a MIDI pitch; 0 for none.
double pitchOver(const std::vector<double>& samples, std::uint32_t start, std::uint32_t end) {
    const auto first = static_cast<std::size_t>((start / 72.0 + 0.05) * rate);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(end / 72.0 * rate));
    if (first + 1024 > last)
        return 0;
    const std::vector<double> stretch(samples.begin() + static_cast<std::ptrdiff_t>(first),
                                      samples.begin() + static_cast<std::ptrdiff_t>(last));
    const auto hz = fundamental::fundamentalHz(stretch, rate);
    return hz ? fundamental::midiPitchOf(*hz) : 0;
}

TEST(MidiThroughSynth, PlaysTheMenusBassInTheOctaveOfItsStem) {
    if (generalMidiSoundFont().empty())
        GTEST_SKIP() << "no General MIDI sound font installed (timgm6mb-soundfont)";
    const MusicTrackEntry& row = musicTracks[menuRow];
    const Bytes adl = demoFile(row.filename);
    const auto stream = fixtures::memoryStream(adl);
    const auto music = AdlFile::load(stream.get());
    const TrackNotes notes = collectTrackNotes(row, *music, RenderOptions{});

    // The bass (voice 1) alone, over the first seconds, a note every half second or so.
    NoteSheet bass;
    bass.length = seconds * 72;
    bass.tempos = notes.sheet.tempos;
    for (const NoteSheet::Note& note : notes.sheet.voices[0])
        if (note.end() <= bass.length && (bass.voices[0].empty() || note.start >= bass.voices[0].back().end() + ringTicks))
            bass.voices[0].push_back(note);
    ASSERT_GE(bass.voices[0].size(), 8u);
    const std::vector<double> synth = playThroughGeneralMidi(midiFileOf(bass, row.name, InstrumentBank(notes.instruments)), rate);
    ASSERT_FALSE(synth.empty());

    const ReferenceParts parts = referenceParts(adl, row.track, seconds * rate, rate);
    std::vector<double> stem;
    for (std::size_t i = 0; i + 1 < parts.voices[0].size(); i += 2)
        stem.push_back(parts.voices[0][i]);

    int measured = 0;
    for (const NoteSheet::Note& note : bass.voices[0]) {
        if (note.length < 15)
            continue;
        const double sounds = pitchOver(stem, note.start, note.end());
        const double played = pitchOver(synth, note.start, note.end());
        EXPECT_NEAR(sounds, note.key, 0.5) << "tick " << note.start;
        EXPECT_NEAR(played, sounds, 0.5) << "tick " << note.start;
        ++measured;
    }
    EXPECT_GE(measured, 8);
}

} // namespace
