// The conversion of the chip's own samples to other rates: flat through the audible band,
// without images or aliases in it, in step with the input whatever the pieces it comes in;
// at the chip's own rate the samples as they are.
#include "FileClasses/adl/RateConverter.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <vector>

namespace {

using namespace signal_measure;

constexpr int nativeRate = RateConverter::nativeRate;
constexpr double toneAmplitude = 16000;
// The start and the end of a conversion are left out of the measurements: the filter's
// first frames see silence before the signal, the last ones are still to come.
constexpr std::size_t edge = 4096;

std::vector<std::int16_t> nativeTone(double hz, std::size_t count) {
    std::vector<std::int16_t> tone(count);
    for (std::size_t n = 0; n < count; ++n)
        tone[n] = static_cast<std::int16_t>(
            std::lround(toneAmplitude * std::sin(2 * M_PI * hz * static_cast<double>(n) / nativeRate)));
    return tone;
}

// The output for `native`, pushed in pieces of the sizes given, over and over; mono.
std::vector<double> convert(const std::vector<std::int16_t>& native, int rate, const std::vector<std::size_t>& pieces) {
    RateConverter converter(rate);
    std::vector<double> out;
    std::vector<std::int16_t> frames;
    for (std::size_t at = 0, i = 0; at < native.size(); ++i) {
        const std::size_t n = std::min(pieces[i % pieces.size()], native.size() - at);
        converter.push(native.data() + at, n);
        at += n;
        frames.resize(2 * converter.available());
        const std::size_t made = converter.available();
        converter.pull(frames.data(), made);
        for (std::size_t k = 0; k < made; ++k) {
            EXPECT_EQ(frames[2 * k], frames[2 * k + 1]);
            out.push_back(frames[2 * k]);
        }
    }
    return out;
}

TEST(RateConverter, AtTheChipsOwnRateTheSamplesPassAsTheyAre) {
    std::mt19937 random(7);
    std::vector<std::int16_t> native(10000);
    for (auto& sample : native)
        sample = static_cast<std::int16_t>(random());
    RateConverter converter(nativeRate);
    EXPECT_TRUE(converter.passesThrough());
    const std::vector<double> out = convert(native, nativeRate, {1, 333, 4096});
    EXPECT_EQ(out, asDoubles(native));
}

TEST(RateConverter, WhatComesOutDoesNotDependOnThePiecesOfWhatGoesIn) {
    std::mt19937 random(11);
    std::vector<std::int16_t> native(3 * nativeRate);
    for (std::size_t n = 0; n < native.size(); ++n)
        native[n] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(n) * 0.37) +
                                              static_cast<int>(random() % 4001) - 2000);
    for (const int rate : {44100, 48000, 22050}) {
        const std::vector<double> whole = convert(native, rate, {native.size()});
        ASSERT_GT(whole.size(), static_cast<std::size_t>(2.9 * rate));
        for (const auto& pieces : std::vector<std::vector<std::size_t>>{{1}, {7, 613}, {4096}, {1000, 1, 50000}}) {
            std::vector<double> cut = convert(native, rate, pieces);
            ASSERT_EQ(cut.size(), whole.size()) << rate;
            EXPECT_EQ(cut, whole) << rate << ", pieces of " << pieces.front();
        }
    }
}

struct ToneCase {
    int rate;
    double hz;
};

void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << c.hz << " Hz at " << c.rate << " Hz";
}

class ConvertedTone : public ::testing::TestWithParam<ToneCase> {};

// A tone of the chip comes out as the same tone: at its level, at its time (the phase of a
// tone at the output's times), and with nothing else, neither its images nor aliases.
TEST_P(ConvertedTone, KeepsItsLevelAndTimeAndGainsNothing) {
    const auto [rate, hz] = GetParam();
    const std::vector<double> out = convert(nativeTone(hz, 2 * nativeRate), rate, {613});
    const ToneFit fit = fitTone(out, hz, rate, edge, out.size() - edge);
    EXPECT_NEAR(20 * std::log10(fit.amplitude / toneAmplitude), 0.0, 0.1) << "droop";
    // The phase a sine of the native times has at the output's times: 0, within a hundredth
    // of a frame.
    EXPECT_NEAR(fit.phase * rate / (2 * M_PI * hz), 0.0, 0.01) << "frames late";
    EXPECT_LT(20 * std::log10(fit.residualRms / (toneAmplitude / std::sqrt(2.0))), -80.0)
        << "images, aliases and noise";
}

INSTANTIATE_TEST_SUITE_P(Tones, ConvertedTone,
                         ::testing::Values(ToneCase{44100, 1000}, ToneCase{44100, 5000}, ToneCase{44100, 10000},
                                           ToneCase{44100, 15000}, ToneCase{44100, 18000}, ToneCase{44100, 20000},
                                           ToneCase{48000, 1000}, ToneCase{48000, 20000}, ToneCase{96000, 10000},
                                           ToneCase{96000, 23000}, ToneCase{22050, 9000}),
                         [](const ::testing::TestParamInfo<ToneCase>& info) {
                             return std::to_string(info.param.rate) + "Hz_" +
                                    std::to_string(static_cast<int>(info.param.hz)) + "Hz";
                         });

// The chip's image of a 20 kHz tone, at 49716 - 20000 Hz, folds to 14384 Hz at 44.1 kHz
// where the sampling does not remove it; a 23 kHz tone lies above 22.05 kHz and would
// fold to 21.1 kHz. Both are gone.
TEST(RateConverter, LeavesNoImageOrAliasInTheAudibleBand) {
    const std::vector<double> image = convert(nativeTone(20000, 2 * nativeRate), 44100, {613});
    const ToneFit folded = fitTone(image, 44100 - (nativeRate - 20000), 44100, edge, image.size() - edge);
    EXPECT_LT(20 * std::log10(folded.amplitude / toneAmplitude), -80.0);

    const std::vector<double> alias = convert(nativeTone(23000, 2 * nativeRate), 44100, {613});
    const ToneFit high = fitTone(alias, 44100 - 23000, 44100, edge, alias.size() - edge);
    EXPECT_LT(20 * std::log10(high.amplitude / toneAmplitude), -80.0);
    EXPECT_LT(20 * std::log10(high.residualRms / toneAmplitude), -80.0) << "what is left of the tone";
}

TEST(RateConverter, SaysWhatItDoes) {
    EXPECT_EQ(RateConverter::describe(nativeRate), "the chip's own samples at 49716 Hz");
    EXPECT_EQ(RateConverter::describe(48000), "band-limited from the chip's 49716 Hz by libsoxr (high quality)");
    EXPECT_THROW(RateConverter(0), std::invalid_argument);
}

} // namespace
