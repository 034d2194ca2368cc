#pragma once

#include <cstdint>
#include <cstdlib>

// Tells when the sound of a song that has ended has died away: its output has stayed
// within what an idle chip gives for a tenth of a second, long enough to be silence even
// where some operator has not quite reached full attenuation. An idle chip is not exactly
// silent: each fully attenuated operator outputs -1 in the negative half of its phase,
// at most 22 below 0 in all (the drums count twice), which is below -63 dBFS.
class SilenceWatch {
public:
    static constexpr int inaudibleLevel = 22;

    explicit SilenceWatch(int frequency) : inaudibleStretch(static_cast<std::uint32_t>(frequency / 10)) {}

    // Stereo frames as the chip rendered them, before any fade or volume.
    void heard(const std::int16_t* samples, std::uint32_t frames) {
        for (std::uint32_t i = 0; i < 2 * frames; ++i)
            quietFrames = std::abs(int{samples[i]}) <= inaudibleLevel ? quietFrames + (i & 1) : 0;
    }
    bool silent() const { return quietFrames >= inaudibleStretch; }

private:
    std::uint32_t inaudibleStretch;
    std::uint32_t quietFrames = 0;
};
