#pragma once

// The pitch of a stretch of sound as the ear takes it: its fundamental, the lowest spectral
// peak within 30 dB of the strongest.

#include <cstddef>
#include <optional>
#include <vector>

namespace fundamental {

struct Peak {
    double hz = 0;
    double decibels = 0; // of the peak's magnitude, relative to the strongest
};

// The spectral peaks of `samples` (at `rate`) from `lowestHz` up: the local maxima of the
// magnitude spectrum of the stretch, the average power of its frames (half the stretch,
// 4096 to 16384 samples, a sixteenth of that apart), each with its mean taken away, under a Blackman-Harris window (side lobes
// below -92 dB, so that no window lobe passes for a partial) and zero-padded for a fine
// grid; each peak's frequency refined by a parabola through its three bins' log
// magnitudes. A peak stands out by 20 dB at least: its magnitude over the higher of the two
// lowest points between it and the nearest higher magnitude on either side (the bumps of a
// noisy spectrum do not). Only peaks within `rangeDb` of the strongest, lowest first.
std::vector<Peak> spectralPeaks(const std::vector<double>& samples, double rate, double rangeDb = 30,
                                double lowestHz = 16);

// The lowest of those peaks: none for silence.
std::optional<double> fundamentalHz(const std::vector<double>& samples, double rate, double lowestHz = 16);

// MIDI note number of a frequency (69: A4, 440 Hz), with fractions.
double midiPitchOf(double hz);

} // namespace fundamental
