/*
 * Checks the depth and speed of tremolo and vibrato, and that an operator with neither stays
 * steady. A rendered tone becomes a series, of levels in dB or of pitches in cents, and peakToPeak
 * and cycleRate read the swing and its rate from that series. Register 0xBD sets the depths for
 * the whole chip, while the tone's own flags decide whether its operators follow.
 */
#include "OplTone.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace opl_tone;
using namespace signal_measure;

constexpr double rate = opl::nativeRate;

double peakToPeak(const std::vector<double>& v, std::size_t from) {
    // The series must reach past `from`: on an empty range both iterators would be the end, which
    // may not be read.
    const auto [lo, hi] = std::minmax_element(v.begin() + static_cast<std::ptrdiff_t>(from), v.end());
    return *hi - *lo;
}

// Cycles per second of a periodic series: rises through its middle, first to last.
double cycleRate(const std::vector<double>& v, const std::vector<double>& times, std::size_t from) {
    const auto [lo, hi] = std::minmax_element(v.begin() + static_cast<std::ptrdiff_t>(from), v.end());
    const std::vector<double> tail(v.begin() + static_cast<std::ptrdiff_t>(from), v.end());
    const auto rises = risesThrough(tail, (*lo + *hi) / 2, (*hi - *lo) / 4);
    // A single rise bounds no whole cycle; the 0 returned then fails the caller's rate check.
    if (rises.size() < 2)
        return 0.0;
    // Rises bound one cycle fewer than their number, so 12 rises make 11 cycles. Their indices
    // count from the start of the tail, hence `from` is added back before looking up times, which
    // need not be evenly spaced.
    return static_cast<double>(rises.size() - 1) / (times[rises.back() + from] - times[rises.front() + from]);
}

TEST(OplLfo, TremoloSwingsThreePointSevenTimesASecondByItsDepthBit) {
    for (const bool deep : {true, false}) {
        auto chip = nativeChip();
        chip.writeRegBuffered(0xBD, deep ? 0x80 : 0x00);
        OplTone tone;
        tone.fnum = 0x200; // a period of 32 samples
        tone.block = 6;
        tone.tremolo = true;
        writeTone(chip, 0, tone);
        keyOn(chip, 0, tone);
        const auto s = renderMono(chip, 3 * opl::nativeRate);
        // The window is one period of the tone, so the envelope shows the tremolo and not the wave
        // itself.
        const auto env = envelopeDb(s, 32);
        std::vector<double> times(env.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            times[i] = static_cast<double>(i) / rate;
        EXPECT_NEAR(peakToPeak(env, 64), deep ? 4.9 : 1.1, deep ? 0.3 : 0.2) << deep;
        EXPECT_NEAR(cycleRate(env, times, 64), 3.70, 0.04) << deep;
    }
}

// Pitch in cents against 440 Hz over every run of four periods of a vibrato tone, with
// the time of each run's end.
struct PitchTrack {
    std::vector<double> cents;
    std::vector<double> times;
};

PitchTrack vibratoTrack(std::uint16_t fnum, std::uint8_t block, bool deep) {
    auto chip = nativeChip();
    chip.writeRegBuffered(0xBD, deep ? 0x40 : 0x00);
    OplTone tone;
    tone.fnum = fnum;
    tone.block = block;
    tone.vibrato = true;
    writeTone(chip, 0, tone);
    keyOn(chip, 0, tone);
    const auto crossings = risingZeroCrossings(renderMono(chip, 3 * opl::nativeRate));
    PitchTrack track;
    // Crossing i closes the run that opened at crossing i - 4, so the first four have no run. At
    // 440 Hz four periods span about 451.96 samples, and 4 x 49716 / 451.96 gives 440 again: 0
    // cents.
    for (std::size_t i = 4; i < crossings.size(); ++i) {
        const double hz = 4 * rate / (crossings[i] - crossings[i - 4]);
        track.cents.push_back(1200.0 * std::log2(hz / 440.0));
        track.times.push_back(crossings[i] / rate);
    }
    return track;
}

TEST(OplLfo, VibratoSwingsSixTimesASecondByItsDepthBit) {
    for (const bool deep : {true, false}) {
        const auto track = vibratoTrack(0x244, 4, deep); // 440 Hz
        // The top three bits of 0x244 are 4, so deep vibrato moves 580 between 576 and 584, about
        // 24 cents; shallow vibrato moves it half as far.
        EXPECT_NEAR(peakToPeak(track.cents, 0), deep ? 24.0 : 12.0, deep ? 1.5 : 1.0) << deep;
        EXPECT_NEAR(cycleRate(track.cents, track.times, 0), 6.07, 0.06) << deep;
    }
}

TEST(OplLfo, VibratoSwingFollowsTheFnumsTopBits) {
    // 0x0FF and 0x100 are a semitone's 1/70 apart, but the top three bits of the second
    // are twice those of the first; below 0x080 they are all zero.
    const double below = peakToPeak(vibratoTrack(0x0FF, 7, true).cents, 0);
    const double above = peakToPeak(vibratoTrack(0x100, 7, true).cents, 0);
    // 255 swings by 1 either way, 254 to 256 or about 13.6 cents; 256 swings by 2, 254 to 258 or
    // about 27.1 cents.
    EXPECT_NEAR(below, 1200.0 * std::log2(256.0 / 254.0), 1.0);
    EXPECT_NEAR(above, 1200.0 * std::log2(258.0 / 254.0), 1.0);
    EXPECT_LT(peakToPeak(vibratoTrack(0x07F, 7, true).cents, 0), 0.5);
}

TEST(OplLfo, OperatorsWithoutTheirLfoBitsHoldTheirLevelAndPitch) {
    auto chip = nativeChip();
    // Both depth bits are set, so only the operator's own flags can keep the tone steady.
    chip.writeRegBuffered(0xBD, 0xC0);
    OplTone tone;
    tone.fnum = 0x200;
    tone.block = 6;
    writeTone(chip, 0, tone);
    keyOn(chip, 0, tone);
    const auto s = renderMono(chip, opl::nativeRate);
    EXPECT_LT(peakToPeak(envelopeDb(s, 32), 64), 0.05);
    EXPECT_NEAR(frequencyHz(s, rate), 0x200 * 64 * rate / 1048576.0, 0.01);
}

} // namespace
