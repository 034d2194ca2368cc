#include "OplTone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using namespace opl_tone;

constexpr double pi = 3.14159265358979323846;

// The four OPL2 waveforms at phase x (0 to 1 per cycle).
double idealWave(int waveform, double x) {
    const double s = std::sin(2 * pi * x);
    switch (waveform) {
    case 0: return s;
    case 1: return x < 0.5 ? s : 0.0;
    case 2: return std::abs(s);
    default: return (x < 0.25 || (x >= 0.5 && x < 0.75)) ? std::abs(s) : 0.0;
    }
}

// One cycle of a full-level carrier with a period of exactly 1024 samples (one sample per
// phase step), starting at key-on.
std::vector<std::int16_t> oneCycle(int waveform, bool waveSelect) {
    auto chip = nativeChip();
    chip.writeRegBuffered(0x01, waveSelect ? 0x20 : 0x00);
    OplTone tone;
    tone.fnum = 0x100;
    tone.block = 2;
    tone.multiplier = 1;
    tone.waveform = static_cast<std::uint8_t>(waveform);
    writeTone(chip, 0, tone);
    keyOn(chip, 0, tone);
    const auto s = renderMono(chip, 1024 + 8);
    return {s.begin() + 8, s.end()};
}

// Largest difference from the ideal shape; the phase starts at 0 on key-on.
double worstDeviation(const std::vector<std::int16_t>& s, int waveform) {
    double worst = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double x = std::fmod((static_cast<double>(i) + 8 + 0.5) / 1024.0, 1.0);
        worst = std::max(worst, std::abs(s[i] - 4084.0 * idealWave(waveform, x)));
    }
    return worst;
}

TEST(OplWaveform, EachOfTheFourWaveformsHasItsShape) {
    for (int w = 0; w < 4; ++w) {
        const auto s = oneCycle(w, true);
        EXPECT_LT(worstDeviation(s, w), 0.006 * 4084) << "waveform " << w;
        for (int other = 0; other < 4; ++other) {
            if (other == w)
                continue;
            EXPECT_GT(worstDeviation(s, other), 0.5 * 4084) << "waveform " << w << " looks like " << other;
        }
    }
}

TEST(OplWaveform, ZeroPartsAreZeroAndRectifiedPartsPositive) {
    const auto half = oneCycle(1, true);
    const auto absolute = oneCycle(2, true);
    const auto pulses = oneCycle(3, true);
    const auto positive = [](std::int16_t v) { return v >= 0; };
    EXPECT_TRUE(std::all_of(absolute.begin(), absolute.end(), positive));
    EXPECT_TRUE(std::all_of(half.begin(), half.end(), positive));
    EXPECT_TRUE(std::all_of(pulses.begin(), pulses.end(), positive));
    // Zero parts: half a cycle of the half sine, two quarters of the pulses.
    EXPECT_GE(std::count(half.begin(), half.end(), 0), 510);
    EXPECT_GE(std::count(pulses.begin(), pulses.end(), 0), 510);
}

TEST(OplWaveform, WithoutTheWaveSelectEnableEveryWaveformIsASine) {
    for (int w = 1; w < 4; ++w)
        EXPECT_LT(worstDeviation(oneCycle(w, false), 0), 0.006 * 4084) << "waveform " << w;
}

} // namespace
