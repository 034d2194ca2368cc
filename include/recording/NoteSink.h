#pragma once

#include "recording/NoteSheet.h"

#include <cstdint>

// Where a song's notes go as the driver plays them, voice by voice and tick by tick, so that
// what is made of them (a table, a MIDI file) never needs all of them at once.
//
// For each voice its events come in time order: a note's start, the bends while it sounds
// (at most one a tick), its end, then the next note's start. Every event of a tick comes
// before that tick's end.
class NoteSink {
public:
    virtual ~NoteSink() = default;
    // Voice `voice` starts `note` (its length 0 and its bends empty, yet to come).
    virtual void noteOn(int voice, const NoteSheet::Note& note) = 0;
    // The pitch of the voice's note moved.
    virtual void bend(int voice, const NoteSheet::Bend& bend) = 0;
    // The voice's note ends at `tick` (its start tick for a note keyed off within it).
    virtual void noteOff(int voice, std::uint32_t tick) = 0;
    // Tick `tick` is over; the song's tempo (the driver's, 1 to 255: added to the channels'
    // tempo accumulators each tick, 256 a duration step) was `tempo` in it.
    virtual void tickEnded(std::uint32_t /*tick*/, int /*tempo*/) {}
};

// Keeps the notes as a NoteSheet, whole: for short songs and tests.
class NoteCollector final : public NoteSink {
public:
    void noteOn(int voice, const NoteSheet::Note& note) override { sheet.voices[voice].push_back(note); }
    void bend(int voice, const NoteSheet::Bend& bend) override { sheet.voices[voice].back().bends.push_back(bend); }
    void noteOff(int voice, std::uint32_t tick) override {
        NoteSheet::Note& note = sheet.voices[voice].back();
        note.length = tick - note.start;
    }
    void tickEnded(std::uint32_t tick, int tempo) override {
        if (sheet.tempos.empty() || sheet.tempos.back().tempo != tempo)
            sheet.tempos.push_back({tick, tempo});
    }

    NoteSheet sheet; // the voices' notes and the tempo changes
};

// Tells `sink` the notes of `sheet` as the driver would have: every tick from 0 to the
// sheet's length, its tempo from sheet.tempos.
void replayNotes(const NoteSheet& sheet, NoteSink& sink);
