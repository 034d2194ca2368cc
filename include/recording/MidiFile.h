#pragma once

#include "recording/InstrumentBank.h"
#include "recording/NoteSheet.h"

#include <cstdint>
#include <string>
#include <vector>

// A NoteSheet as a Standard MIDI File (format 1, 72 ticks to the quarter note at 60 beats
// a minute, so that one MIDI tick is one driver tick):
//
// - a first track with the song's title, the tempo and, for a song that loops, the markers
//   "loopStart" and "loopEnd" where its loop begins and where it comes back;
// - a track for each voice that sounds, named after it ("voice 3", "snare"): the melodic
//   voices on MIDI channels 1 to 9, each with a program change to the bank's program
//   wherever its instrument changes; the drums on channel 10 with General MIDI percussion
//   keys;
// - every note with its key and velocity; while a key is down, pitch bends follow its
//   pitch as it moves away from where it started, with the bend range (RPN 0) set at the start of
//   the track to the smallest of 2, 12 and 24 semitones that holds the voice's bends.
//
// A note keyed off within its first tick lasts one MIDI tick.
std::vector<std::uint8_t> midiFileOf(const NoteSheet& sheet, const std::string& title, const InstrumentBank& bank);

// The name of a voice's track.
std::string midiTrackName(int voice);
