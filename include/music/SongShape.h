#pragma once

#include <cstdint>

// How a track unfolds over time, found by running its driver without rendering sound:
// it ends by itself, or it comes back to a state it was in before and repeats from there
// forever, or neither happens within the bound.
struct SongShape {
    enum class Kind { Ends, Loops, Unbounded };
    Kind kind = Kind::Unbounded;
    // Loops: the loop runs from loopStart up to loopEnd (in output frames) and then starts
    // again; everything before loopStart is the intro.
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    // Ends: the frame at which the last channel had stopped. Unbounded: the bound.
    std::uint32_t end = 0;
    // The search was called off before it could tell (the shape is then Unbounded).
    bool cancelled = false;

    std::uint32_t loopLength() const { return loopEnd - loopStart; }
};
