#pragma once

// The envelope generator: how each operator's attenuation moves from native sample to
// native sample. The chip clocks every envelope once a sample (envelope::clock); the fast
// renderer clocks one only on the samples where it can change (envelope::nextChange).

#include "opl/OplOperator.h"

#include <array>
#include <cstdint>

namespace opl {

// The chip's envelope timer as the operators see it at native sample n. It counts every
// second sample; slow rates step on odd samples where the count's lowest set bit matches
// them, fast rates on most samples, by the count's two low bits.
struct EnvelopeTimer {
    static std::uint64_t count(std::uint64_t n) { return n < 2 ? 0 : (n >> 1) - 1; }
    // 1 + the position of the count's lowest set bit among its low 13, or 0 if none is set.
    static unsigned shiftAdd(std::uint64_t n);
    static unsigned lowBits(std::uint64_t n) { return static_cast<unsigned>(count(n) & 3); }
    static bool oddSample(std::uint64_t n) { return (n & 1) != 0; }
};

// A stage's rate as the chip uses it: register value x 4 plus the key scale offset, in
// its two parts; a register value of 0 never moves.
struct EnvelopeRate {
    bool still = true;
    std::uint8_t high = 0; // rate / 4, at most 15
    std::uint8_t low = 0;  // rate % 4

    static EnvelopeRate of(unsigned registerRate, unsigned rateOffset);
    bool instant() const { return !still && high == 15; }
    // Rates from here on step on most samples.
    bool fast() const { return high >= 12; }
    // 0 when the envelope does not move at sample n, else how far: 1 to 3.
    unsigned shift(std::uint64_t n) const;
    // For a slow rate (not still, not fast): the first sample from n on where it steps.
    std::uint64_t nextStep(std::uint64_t n) const;
};

// An operator's envelope's next work: none until the next write (it holds still), a step
// at a known sample (a slow rate), or a change on the very next sample.
inline constexpr std::uint64_t envelopeStill = ~std::uint64_t{0};

namespace envelope {

// The rate the chip runs an operator's envelope at: the attack rate on the sample a key-on
// restarts it, else its stage's (sustain holds still with the envelope type bit).
EnvelopeRate stageRate(const Operator& op, bool restart);

// One sample of the envelope at native sample n; returns whether a key-on restarted the
// note on it (the phase then starts again from 0).
bool clock(Operator& op, std::uint64_t n);

// The first sample from n on on which the envelope may change: envelopeStill if it cannot
// change before a register is written.
std::uint64_t nextChange(const Operator& op, std::uint64_t n);

// The operator's attenuation: the envelope plus `level` (total level, key scale level,
// tremolo), at most silence, times 8.
inline std::uint16_t attenuation(const Operator& op, std::uint32_t level) {
    const std::uint32_t sum = op.envelope + level;
    return static_cast<std::uint16_t>((sum < envelopeSilent ? sum : envelopeSilent) << 3);
}

} // namespace envelope

} // namespace opl
