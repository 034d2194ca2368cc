#pragma once

#include "FileClasses/adl/Copl.h"

#include <cstdint>

// Tells when the release tail of a song that has ended by itself is over: every operator
// of the chip has reached full attenuation, or its output has stayed within what an idle
// chip gives for a tenth of a second (silence even where some operator has not quite
// reached full attenuation), or the longest tail has passed. An idle chip is not exactly
// silent: each fully attenuated operator outputs -1 in the negative half of its phase, at
// most 22 below 0 in all (the drums count twice), which is below -63 dBFS.
//
// It listens at the music's own frames (musicRate), each the chip's signal at its time,
// interpolated between the native samples on either side and rounded, as kestplay has
// always heard the tail: a song ends at the same frame at every audio rate, and where it
// ended before its audio was band-limited. The track renderer asks it for offline
// rendering and real-time playback alike, so that a song's audio ends at the same frame
// in both.
class SilenceWatch {
public:
    static constexpr int inaudibleLevel = 22;

    // `longestTail` in frames of music time.
    explicit SilenceWatch(std::uint32_t longestTail);

    // The chip's next own samples as it computed them, 49716 a second.
    void heard(const std::int16_t* samples, std::uint32_t count);

    // Asked before each rendering step once the song no longer plays, at music time
    // `position`: whether its last notes have died away.
    bool diedAway(std::uint32_t position, const Copl& chip);

private:
    void hear(std::int32_t value);

    std::uint32_t longestTail;
    std::uint32_t quietFrames = 0;
    std::uint32_t stoppedAt = UINT32_MAX;

    // The music's next frame in time against the chip's newest sample: how far the sample
    // lies past the frame, in 1/musicRate of a native sample (negative while the frame
    // needs a later sample); the same in 1/65536 of a native sample, rounded down, with
    // what the rounding left in 1/musicRate.
    std::int64_t ahead;
    std::int64_t weight;
    std::int64_t weightRemainder = 0;
    std::int32_t previous = 0;
    std::int32_t current = 0;
};
