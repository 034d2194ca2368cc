#pragma once

#include "AdlBuilder.h"

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

// Small songs for the sound file and player tests. Program numbers double as track
// numbers: track t starts program t.
namespace fixtures {

// Track 1: a control-channel program that writes register 0x40 on every tick it reads an
// event, `ticks` times, then stops. Track 2: loops forever, writing every tick.
// Track 3: a one-note tone on channel 0 (instrument 0), about `ticks` ticks long.
AdlBuilder tickingSongs(int ticks);

// Song source (tools/adlc) of track 2: a control program with an intro of 10 ticks and a
// loop of 2 x (firstRest + secondRest) ticks. One overflow every other tick: the intro's
// rest ends in tick 9, the loop's events come in ticks 9 + 2 x firstRest and
// 9 + 2 x (firstRest + secondRest), and the state after the second is the one after tick 9.
std::string introAndLoopSongWith(int firstRest, int secondRest);

// The loop of 14 ticks: its events in ticks 15 and 23.
inline const std::string introAndLoopSong = introAndLoopSongWith(3, 4);

// Instruments for song sources: a piano (number 0) and a flute (1), sustained...
inline constexpr const char* melodicInstruments = R"(
.instrument Piano 0
    modulator mult=1 level=30 attack=15 decay=3 sustain=6 release=5
    carrier   mult=1 level=0 attack=15 decay=2 sustain=7 release=5
    feedback 3
.instrument Flute 1
    modulator mult=1 egtype=1 level=42 attack=7 decay=2 sustain=1 release=5
    carrier   mult=1 egtype=1 level=8 attack=7 decay=1 sustain=1 release=5
)";

// ...and the rhythm section's: Kick (10) for the bass drum, HatSnare (11) for channel 7's
// hi-hat and snare, TomCymbal (12) for channel 8's tom-tom and cymbal.
inline constexpr const char* drumKit = R"(
.instrument Kick 10
    modulator mult=1 level=14 attack=15 decay=8 sustain=15 release=8
    carrier   mult=1 level=0 attack=15 decay=6 sustain=15 release=6
.instrument HatSnare 11
    modulator mult=1 level=8 attack=15 decay=10 sustain=15 release=10
    carrier   mult=1 level=4 attack=15 decay=8 sustain=15 release=8
.instrument TomCymbal 12
    modulator mult=1 level=6 attack=15 decay=7 sustain=15 release=7
    carrier   mult=1 level=12 attack=15 decay=5 sustain=15 release=5
)";

// Song source of track 2: known notes on voices 1 and 2 and the five drums, for the note
// listing and MIDI export. Every voice program at channel tempo 255 counts one duration
// step a tick; a note of duration d is keyed off one step before its end: it sounds d - 1
// ticks. Melody: C4, E4 (4 ticks apart), a rest, G4 for 7 ticks, then C5 on the flute
// (instrument 1); the bass a C2 of 15 ticks on the flute. The drums: bass drum in tick 0,
// snare and hi-hat in tick 4, the bass drum again with tom-tom and cymbal in tick 8, all
// ending with rhythm mode in tick 12.
inline const std::string knownNotesSong = std::string(melodicInstruments) + drumKit + R"(
.track 2 song
.program song 1 9 10
    start melody
    start bass
    start drums
    stop

.program melody 10 0 50
    chtempo 255
    instr Piano
    C4 4  E4 4  rest 2  G4 8
    instr Flute
    C5 4
    stop

.program bass 11 1 50
    chtempo 255
    instr Flute
    C2 16
    stop

; The drums' bits add up: a drum sounds until it is struck again or rhythm mode ends.
.program drums 12 6 50
    chtempo 255
    rhythm Kick, HatSnare, TomCymbal, 0x09, 0x58, 0x0E, 0x00, 0x0D, 0x58
    drums bd
    rest 4
    drums sd|hh
    rest 4
    drums bd|tt|cy
    rest 4
    rhythmoff
    stop
)";

// Song source of track 2: a note on voice 0 (`note`, in the compiler's words) with the
// release rate given, then `rests` (lines of the compiler's source); then both programs
// stop.
std::string oneNoteSong(int release, const std::string& note, const std::string& rests);

// One note for 40 ticks, released slowly, so that it rings on after the song has ended.
inline const std::string ringingNoteSong = oneNoteSong(4, "C4 20", "");

// Writes SOUND.PAK into `data` with `adl` as every music file of the soundtrack, KEST0.ADL
// to KEST20.ADL: a rip of it is quick (its songs should hold tracks 2 to 8).
void writeSoundtrackOf(const Bytes& adl, const std::filesystem::path& data);

struct RWopsDeleter {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RWopsPtr = std::unique_ptr<SDL_RWops, RWopsDeleter>;

// A read stream over `bytes`, which must outlive it.
RWopsPtr memoryStream(const Bytes& bytes);

} // namespace fixtures
