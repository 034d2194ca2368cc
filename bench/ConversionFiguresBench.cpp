// How well the chip's own samples (49716 Hz) reach 44.1 kHz: the figures of the conversion
// (libsoxr's, "soxr") beside those of the linear interpolation kestplay used before
// ("linear"), measured on tones of the chip's rate and on 10 s of the Menu against its
// native render downsampled by an ideal filter (tests/support/IdealResampler.h):
//
//   error_dB      the error against the ideal over 0 to 20 kHz, of the signal there
//   aliases_dB    the error at 17 to 20 kHz, where real content is scarce and what is
//                 folded back shows, of the signal over 0 to 20 kHz
//   droop15k_dB, droop18k_dB, droop20k_dB
//                 the level of a tone at 15, 18 and 20 kHz against its level at the chip
//   image20k_dB   what a 20 kHz tone leaves at 14.4 kHz (its native image at 29.7 kHz
//                 folded), against the tone
//
// The time is that of the measurement, not of the conversion.
#include "DemoSoundtrack.h"
#include "FileClasses/adl/RateConverter.h"
#include "IdealResampler.h"
#include "SignalMeasure.h"
#include "music/MusicTracks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace signal_measure;

constexpr double nativeRate = RateConverter::nativeRate;
constexpr int rate = 44100;
constexpr int menuRow = 16;

// Linear interpolation between the native samples on either side of each output time,
// rounded to the nearest, as kestplay's chip resampled before.
std::vector<double> linear(const std::vector<std::int16_t>& native) {
    const auto frames = static_cast<std::size_t>(static_cast<double>(native.size() - 1) * rate / nativeRate);
    std::vector<double> out(frames);
    for (std::size_t k = 0; k < frames; ++k) {
        const double time = static_cast<double>(k) * nativeRate / rate;
        const auto i = static_cast<std::size_t>(time);
        const double weight = time - static_cast<double>(i);
        out[k] = std::round(native[i] + (native[i + 1] - native[i]) * weight);
    }
    return out;
}

std::vector<double> soxr(const std::vector<std::int16_t>& native) {
    RateConverter converter(rate);
    converter.push(native.data(), native.size());
    std::vector<std::int16_t> stereo(2 * converter.available());
    converter.pull(stereo.data(), stereo.size() / 2);
    return asDoubles(leftChannel(stereo));
}

using Conversion = std::vector<double> (*)(const std::vector<std::int16_t>&);

constexpr double toneAmplitude = 16000;

std::vector<std::int16_t> tone(double hz) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(nativeRate));
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] = static_cast<std::int16_t>(std::lround(toneAmplitude * std::sin(2 * M_PI * hz * n / nativeRate)));
    return samples;
}

// A tone's level after the conversion, against its own, in dB.
double toneLevel(Conversion convert, double toneHz, double atHz) {
    const std::vector<double> out = convert(tone(toneHz));
    const ToneFit fit = fitTone(out, atHz, rate, 4096, out.size() - 4096);
    return 20 * std::log10(fit.amplitude / toneAmplitude);
}

// The Menu's error against the ideal, in the band given, of its signal over 0 to 20 kHz.
struct SongError {
    double band;
    double aliases;
};

SongError songError(Conversion convert) {
    const MusicTrackEntry& row = musicTracks[menuRow];
    const auto native = leftChannel(referenceAudio(demoFile(row.filename), row.track, 12 * 44100, RateConverter::nativeRate));
    const std::vector<double> ideal = idealResample(native, rate);
    const std::vector<double> ours = convert(native);
    std::vector<double> error(std::min(ideal.size(), ours.size()));
    for (std::size_t i = 0; i < error.size(); ++i)
        error[i] = ours[i] - ideal[i];
    // Windows of 1.5 s, half overlapping, from the second second on.
    constexpr std::size_t window = 65536;
    double signal = 0, band = 0, aliases = 0;
    for (std::size_t from = 44100; from + window <= error.size(); from += window / 2) {
        signal += bandEnergy(ideal, rate, 0, 20000, from, window);
        band += bandEnergy(error, rate, 0, 20000, from, window);
        aliases += bandEnergy(error, rate, 17000, 20000, from, window);
    }
    return {decibels(band / signal), decibels(aliases / signal)};
}

void BM_ConversionFigures(benchmark::State& state) {
    const Conversion convert = state.range(0) == 0 ? linear : soxr;
    state.SetLabel(state.range(0) == 0 ? "linear" : "soxr");
    for (auto _ : state) {
        const SongError song = songError(convert);
        state.counters["error_dB"] = song.band;
        state.counters["aliases_dB"] = song.aliases;
        state.counters["droop15k_dB"] = toneLevel(convert, 15000, 15000);
        state.counters["droop18k_dB"] = toneLevel(convert, 18000, 18000);
        state.counters["droop20k_dB"] = toneLevel(convert, 20000, 20000);
        state.counters["image20k_dB"] = toneLevel(convert, 20000, rate - (nativeRate - 20000));
    }
}

BENCHMARK(BM_ConversionFigures)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
