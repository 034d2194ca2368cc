#pragma once

// Measuring rendered sound: levels, pitch, envelopes and periodicity of mono 16-bit signals.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace signal_measure {

using Samples = std::vector<std::int16_t>;

double rms(const Samples& s, std::size_t begin = 0, std::size_t end = SIZE_MAX);
// Level of the RMS relative to `reference` (by default a full-level sine: 2887.7).
double rmsDb(const Samples& s, std::size_t begin = 0, std::size_t end = SIZE_MAX, double reference = 2887.7);

// Positions (in samples, interpolated) where the signal goes from below 0 to 0 or above.
std::vector<double> risingZeroCrossings(const Samples& s);
// Frequency from the first to the last rising zero crossing.
double frequencyHz(const Samples& s, double sampleRate);

// Level in dB (as rmsDb) over a window of `window` samples centred on each sample; the
// first and last half-window repeat their neighbours.
std::vector<double> envelopeDb(const Samples& s, std::size_t window, double reference = 2887.7);
// First index at or after `from` where the envelope is at or below / at or above `level`.
std::size_t firstAtOrBelow(const std::vector<double>& env, double level, std::size_t from = 0);
std::size_t firstAtOrAbove(const std::vector<double>& env, double level, std::size_t from = 0);
// Least-squares slope in dB per second of the envelope between two indices.
double slopeDbPerSecond(const std::vector<double>& env, std::size_t begin, std::size_t end, double sampleRate);

// Number of times the series goes from below `level - hysteresis` to above `level + hysteresis`,
// and the positions of those rises (first index above).
std::vector<std::size_t> risesThrough(const std::vector<double>& series, double level, double hysteresis);

// Highest normalised autocorrelation over lags minLag..maxLag: near 1 for a periodic
// signal, small for noise.
double autocorrelationPeak(const Samples& s, std::size_t minLag, std::size_t maxLag);

// Spectral flatness of the power spectrum over the first power-of-two samples (at most
// 16384): the geometric over the arithmetic mean, near 0 for a tone, about 0.56 for white
// noise.
double spectralFlatness(const Samples& s);

// Amplitude of the k-th harmonic of a signal with a period of `period` samples, over the
// whole periods from `begin` on.
double harmonicAmplitude(const Samples& s, std::size_t period, int k, std::size_t begin = 0);

// A tone at `hz` in `s` (sampled at `rate`), fitted by least squares over [begin, end):
// s[n] is about amplitude x sin(2 pi hz n / rate + phase); what the tone leaves over, RMS.
struct ToneFit {
    double amplitude = 0;
    double phase = 0;
    double residualRms = 0;
};
ToneFit fitTone(const std::vector<double>& s, double hz, double rate, std::size_t begin, std::size_t end);

// The energy of `s` at `lowHz` to `highHz`, from the spectrum of a Hann-windowed stretch of
// `count` samples (a power of two) from `begin`.
double bandEnergy(const std::vector<double>& s, double rate, double lowHz, double highHz, std::size_t begin,
                  std::size_t count);

// 10 log10 of a ratio of energies (20 log10 of one of levels), -300 for nothing.
double decibels(double energyRatio);

std::vector<double> asDoubles(const Samples& s);

// The left channel of an interleaved stereo buffer; whether right equals left everywhere.
Samples leftChannel(const std::vector<std::int16_t>& stereo);
bool sidesEqual(const std::vector<std::int16_t>& stereo);

} // namespace signal_measure
