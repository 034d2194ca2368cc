#pragma once

// Register scripts: OPL register writes as text, in one of two forms.
//
// The native form places writes at the chip's own samples, 49716 a second, as the chip's
// reference renders give them: whitespace-separated tokens, `@N` sets the current native
// sample to N, `+N` advances it by N, `RR=VV` writes hex value VV to hex register RR just
// before the current sample is computed; several writes at one sample are applied in order.
//
// The log form places them on a VGM log's clock of 44100 Hz, one command a line:
// `<reg> <value>` (both hex, "B0 31" or "0xB0 0x31") writes, `wait <samples>` pauses.
//
// In both, `#` starts a comment to the end of the line. A script is in the form of its
// first command.

#include <cstdint>
#include <string>
#include <vector>

namespace register_script {

struct TimedWrite {
    std::uint64_t sample;   // on the script's clock
    std::uint16_t reg;
    std::uint8_t value;

    friend bool operator==(const TimedWrite&, const TimedWrite&) = default;
};

enum class Clock {
    native,   // the chip's own samples
    log,      // 44100 Hz, as in VGM files
};

inline constexpr std::uint32_t logRate = 44100;

struct Script {
    Clock clock = Clock::native;
    std::vector<TimedWrite> writes;   // in order, on the clock
    std::uint64_t end = 0;            // where the script's time ends: after its last write and wait
};

// Both throw std::runtime_error naming the line of a command they cannot read.
Script parse(const std::string& text);
// A script that must be in the native form.
Script parseNative(const std::string& text);

} // namespace register_script
