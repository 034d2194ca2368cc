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

struct RWopsDeleter {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RWopsPtr = std::unique_ptr<SDL_RWops, RWopsDeleter>;

// A read stream over `bytes`, which must outlive it.
RWopsPtr memoryStream(const Bytes& bytes);

} // namespace fixtures
