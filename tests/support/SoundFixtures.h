#pragma once

#include "AdlBuilder.h"

#include <SDL.h>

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

struct RWopsDeleter {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RWopsPtr = std::unique_ptr<SDL_RWops, RWopsDeleter>;

// A read stream over `bytes`, which must outlive it.
RWopsPtr memoryStream(const Bytes& bytes);

} // namespace fixtures
