#pragma once

#include "FileClasses/adl/Copl.h"
#include "FileClasses/adl/RateConverter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Tells when the release tail of a song that has ended by itself is over: every operator
// of the chip has reached full attenuation, or its output has stayed within what an idle
// chip gives for a tenth of a second (silence even where some operator has not quite
// reached full attenuation), or the longest tail has passed. An idle chip is not exactly
// silent: each fully attenuated operator outputs -1 in the negative half of its phase, at
// most 22 below 0 in all (the drums count twice), which is below -63 dBFS.
//
// The track renderer asks it for offline rendering and real-time playback alike, so that a
// song's audio ends at the same frame in both.
class SilenceWatch {
public:
    static constexpr int inaudibleLevel = 22;

    // `longestTail` in frames of music time.
    explicit SilenceWatch(std::uint32_t longestTail) : longestTail(longestTail) {}

    // The chip's own samples as it computed them, 49716 a second.
    void heard(const std::int16_t* samples, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i)
            quietSamples = std::abs(int{samples[i]}) <= inaudibleLevel ? quietSamples + 1 : 0;
    }

    // Asked before each rendering step once the song no longer plays, at music time
    // `position`: whether its last notes have died away.
    bool diedAway(std::uint32_t position, const Copl& chip) {
        stoppedAt = std::min(stoppedAt, position);
        return chip.allOperatorsSilent() || quietSamples >= inaudibleStretch || position - stoppedAt >= longestTail;
    }

private:
    static constexpr std::uint32_t inaudibleStretch = RateConverter::nativeRate / 10;

    std::uint32_t longestTail;
    std::uint32_t quietSamples = 0;
    std::uint32_t stoppedAt = UINT32_MAX;
};
