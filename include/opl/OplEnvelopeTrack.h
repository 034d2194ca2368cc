#pragma once

// An operator's envelope run over a stretch, its attenuation on each sample written into a
// track, as the fast renderer reads it.

#include "opl/OplOperator.h"
#include "opl/OplTables.h"

#include <array>
#include <cstdint>

namespace opl {

// The fast renderer computes at most this many native samples at a time: a stretch ends
// where the tremolo steps on.
inline constexpr std::uint32_t stretchMax = tremoloSamplesPerPosition;

using EnvelopeTrack = std::array<std::uint16_t, stretchMax>;

// What a run reports about the attenuations it wrote.
struct EnvelopeRun {
    std::uint16_t lowest;
    std::uint16_t highest;
    bool restarted; // a key-on restarted the note on the run's first sample
};

namespace envelope {

// Runs the envelope over native samples n .. n + count - 1, writing each sample's
// attenuation at `level` into `track`: clocked on every sample with `everySample`, else
// only on the samples where it can change (the same levels).
EnvelopeRun run(Operator& op, std::uint32_t level, std::uint64_t n, std::uint32_t count, EnvelopeTrack& track,
                bool everySample);

} // namespace envelope

} // namespace opl
