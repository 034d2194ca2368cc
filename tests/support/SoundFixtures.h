#pragma once

#include "AdlBuilder.h"

#include <SDL.h>

#include <memory>

// Small songs for the sound file and player tests. Program numbers double as track
// numbers: track t starts program t.
namespace fixtures {

// Track 1: a control-channel program that writes register 0x40 on every tick it reads an
// event, `ticks` times, then stops. Track 2: loops forever, writing every tick.
// Track 3: a one-note tone on channel 0 (instrument 0), about `ticks` ticks long.
AdlBuilder tickingSongs(int ticks);

// Song source (tools/adlc) of track 2: a control program with an intro of 10 ticks and a
// loop of 14 ticks. One overflow every other tick: the intro's rest ends in tick 9, the
// loop's events come in ticks 15 and 23, and the state after tick 23 is the one after
// tick 9.
inline constexpr const char* introAndLoopSong = R"(
.track 2 song
.program song 1 9 10
    chtempo 128
    write 0x40 1
    rest 5
top:
    write 0x41 2
    rest 3
    write 0x42 3
    rest 4
    jump top
)";

// Song source of track 2: one note on voice 0 for 40 ticks, then both programs stop. The
// note releases slowly, so it rings on after the song has ended.
inline constexpr const char* ringingNoteSong = R"(
.instrument ring
    modulator mult=1 level=63 attack=15 egtype=1 release=4
    carrier   mult=1 level=0 attack=15 egtype=1 release=4
.track 2 song
.program song 1 9 10
    start melody
    stop
.program melody 10 0 50
    chtempo 128
    instr ring
    C4 20
    stop
)";

struct RWopsDeleter {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RWopsPtr = std::unique_ptr<SDL_RWops, RWopsDeleter>;

// A read stream over `bytes`, which must outlive it.
RWopsPtr memoryStream(const Bytes& bytes);

} // namespace fixtures
