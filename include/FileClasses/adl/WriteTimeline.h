#pragma once

#include <algorithm>
#include <cstdint>

// When the driver's register writes happen: one fact for the chip and for every recording.
//
// The real chip is busy for about 23 us after each data write: longer than one of its
// native samples (20.1 us), about one output frame at 44.1 kHz (22.7 us). It cannot take
// the writes of one driver tick at once. So each write gets an output frame of its own:
// the tick's writes in order, one frame apart from the tick's frame on. The chip interface
// applies each write at its frame and the VGM recording stores it there, so that a chip
// fresh from reset that replays the recording sounds exactly as kestplay does, and every
// player sees the order and the spacing the hardware needs. A burst longer than its tick
// holds the next tick back: it starts no earlier than the frame after the burst's last
// write.
class WriteTimeline {
public:
    // The frame of a write made at frame `now`; the write takes it.
    std::uint32_t place(std::uint32_t now) {
        const std::uint32_t at = std::max(now, nextFree);
        nextFree = at + 1;
        return at;
    }
    // The first frame no write has taken.
    std::uint32_t firstFree() const { return nextFree; }

private:
    std::uint32_t nextFree = 0;
};
