#pragma once

// The chip's fixed tables. The two synthesis tables (log-sine and exponent) are generated at
// compile time from the formulas that reproduce the chip's ROMs; the others are the chip's
// data as documented.

#include "opl/OplGlossary.h"

#include <array>
#include <cstdint>

namespace opl {

namespace tables {

// constexpr stand-ins for <cmath>, accurate to double precision over the ranges used below.
constexpr double pi = 3.14159265358979323846;
constexpr double ln2 = 0.69314718055994530942;

constexpr double sine(double x) { // x in [0, pi/2]
    double term = x;
    double sum = x;
    for (int k = 1; k < 20; ++k) {
        term *= -x * x / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

constexpr double log2Of(double y) { // y > 0
    int exponent = 0;
    while (y < 1.0) {
        y *= 2.0;
        --exponent;
    }
    while (y >= 2.0) {
        y /= 2.0;
        ++exponent;
    }
    const double z = (y - 1.0) / (y + 1.0);
    double power = z;
    double sum = 0.0;
    for (int k = 0; k < 40; ++k) {
        sum += power / (2 * k + 1);
        power *= z * z;
    }
    return exponent + 2.0 * sum / ln2;
}

constexpr double exp2Of(double x) { // x in [0, 1]
    const double t = x * ln2;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 30; ++k) {
        term *= t / k;
        sum += term;
    }
    return sum;
}

constexpr int roundToInt(double v) { return static_cast<int>(v + 0.5); }

// Quarter sine wave as attenuation in 1/256 octave units (-log2(sin) x 256), sampled at
// the middle of each of 256 steps so that the quarter never reaches exactly zero.
constexpr std::array<std::uint16_t, 256> makeLogSine() {
    std::array<std::uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint16_t>(roundToInt(-log2Of(sine((i + 0.5) * pi / 512.0)) * 256.0));
    return t;
}

// Linear amplitude of the fractional part of an attenuation: index f means 2^(-f/256),
// scaled so that attenuation 0 gives the chip's full-scale 4084.
constexpr std::array<std::uint16_t, 256> makeAmplitude() {
    std::array<std::uint16_t, 256> t{};
    for (int f = 0; f < 256; ++f)
        t[f] = static_cast<std::uint16_t>(2 * (1024 + roundToInt((exp2Of((255 - f) / 256.0) - 1.0) * 1024.0)));
    return t;
}

} // namespace tables

inline constexpr std::array<std::uint16_t, 256> logSineTable = tables::makeLogSine();
inline constexpr std::array<std::uint16_t, 256> amplitudeTable = tables::makeAmplitude();

// An operator's output is looked up by the sum of its waveform's attenuation at its phase
// and its own attenuation. From signOnlyAttenuation on, the largest amplitude is shifted
// out and only the sign is left.
// The waveform entry of the parts of a wave that output 0: whatever the attenuation added,
// it lies where only the positive sign is left.
inline constexpr std::uint16_t waveZero = 0x1000;
// Entries of the negative half of a wave carry this offset into the output table's
// second half, where the chip's one's-complement sign has already been applied.
inline constexpr std::uint16_t waveNegative = 0x2000;

// Attenuation sum to output value, the positive half first, then the negative half:
// ~amplitude, so that -4085 stands against +4084 and a sign-only operator gives -1.
inline constexpr std::uint32_t outputRange = 2 * waveNegative;
constexpr std::array<std::int16_t, outputRange> makeOutput() {
    std::array<std::int16_t, outputRange> t{};
    for (std::uint32_t a = 0; a < signOnlyAttenuation; ++a) {
        const auto amplitude = static_cast<std::int16_t>(amplitudeTable[a & 0xFF] >> (a >> 8));
        t[a] = amplitude;
        t[waveNegative + a] = static_cast<std::int16_t>(~amplitude);
    }
    for (std::uint32_t a = signOnlyAttenuation; a < waveNegative; ++a)
        t[waveNegative + a] = -1;
    return t;
}
inline constexpr auto outputTable = makeOutput();

// The four OPL2 waveforms over a 10-bit phase: sine, half sine (0 in the negative half),
// absolute sine, and quarter-sine pulses (every second quarter 0).
constexpr std::array<std::array<std::uint16_t, 1024>, 4> makeWaveforms() {
    std::array<std::array<std::uint16_t, 1024>, 4> t{};
    for (int i = 0; i < 1024; ++i) {
        const bool fallingQuarter = (i & 0x100) != 0;
        const bool negativeHalf = (i & 0x200) != 0;
        const std::uint16_t log = logSineTable[fallingQuarter ? (~i & 0xFF) : (i & 0xFF)];
        t[0][i] = negativeHalf ? static_cast<std::uint16_t>(log + waveNegative) : log;
        t[1][i] = negativeHalf ? waveZero : log;
        t[2][i] = log;
        t[3][i] = fallingQuarter ? waveZero : log;
    }
    return t;
}
inline constexpr auto waveformTable = makeWaveforms();

// Frequency multiplier by register value, doubled so that the 1/2 entry stays integral.
inline constexpr std::array<std::uint8_t, 16> multiplierTimesTwo = {
    1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key scale level by the top four F-number bits, in 0.75 dB units at block 8.
inline constexpr std::array<std::uint8_t, 16> keyScaleLevelTable = {
    0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};

// Register value 1 means half of the full 6 dB/octave slope, 2 a quarter, 3 all of it; 0
// shifts all of it out.
inline constexpr std::array<std::uint8_t, 4> keyScaleLevelShift = {8, 1, 2, 0};

// Envelope rates 48 and up step on most samples: by the rate's two low bits and the
// envelope timer's two low bits, whether the step grows by one more shift.
inline constexpr std::array<std::array<std::uint8_t, 4>, 4> envelopeExtraShift = {{
    {0, 0, 0, 0},
    {1, 0, 0, 0},
    {1, 0, 1, 0},
    {1, 1, 1, 0},
}};

// Tremolo: a triangle over 210 positions, one every 64 samples (3.7 Hz), rising 0 to 105
// and falling back; shifted right by 2 (deep, 4.8 dB) or 4 (1.1 dB) it adds to the
// attenuation.
inline constexpr std::uint32_t tremoloPositions = 210;
inline constexpr std::uint32_t tremoloSamplesPerPosition = 64;

// Vibrato: 8 positions, one every 1024 samples (6.07 Hz).
inline constexpr std::uint32_t vibratoSamplesPerPosition = 1024;

} // namespace opl
