#pragma once

// The envelope generator: how each operator's attenuation moves from native sample to
// native sample. The chip clocks every envelope once a sample; here an operator is clocked
// only on the samples where its state can change, and holds its level in between, which
// gives exactly the same levels.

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
    // 0 when the envelope does not move at sample n, else how far: 1 to 3.
    unsigned shift(std::uint64_t n) const;
};

// For one block of 64 native samples (aligned to 64), the samples on which each slow rate
// steps, as bit masks (bit i: sample block start + i).
class EnvelopeSteps {
public:
    void prepare(std::uint64_t blockStart);
    std::uint64_t stepsOf(EnvelopeRate rate) const;

private:
    std::array<std::uint64_t, 14> byShiftAdd{}; // odd samples by the timer's shift add
};

// What an envelope run reports about the attenuations it wrote.
struct EnvelopeRun {
    std::uint16_t lowest;
    std::uint16_t highest;
    bool restarted; // a key-on restarted the note on the run's first sample
};

namespace envelope {

// The rate the chip runs an operator's envelope at: the attack rate on the sample a key-on
// restarts it, else its stage's (sustain holds still with the envelope type bit).
EnvelopeRate stageRate(const Operator& op, bool restart);

// One sample of the envelope at native sample n; returns whether a key-on restarted the
// note on it (the phase then starts again from 0).
bool clock(Operator& op, std::uint64_t n);

// Runs the envelope over native samples n .. n + count - 1 (inside one block of `steps`),
// writing into `track` for each sample the operator's attenuation in the output table's
// units: the envelope plus `level` (total level, key scale level, tremolo), at most
// silence, times 8. With `everySample` the operator is clocked on every sample.
EnvelopeRun run(Operator& op, std::uint32_t level, const EnvelopeSteps& steps, std::uint64_t n,
                std::uint32_t count, std::uint16_t* track, bool everySample);

} // namespace envelope

} // namespace opl
