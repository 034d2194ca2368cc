#include "Fundamental.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <numbers>
#include <numeric>

namespace fundamental {

namespace {

// The four-term Blackman-Harris window.
double blackmanHarris(std::size_t i, std::size_t n) {
    const double x = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1);
    return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
}

// Frames of half the stretch, as a power of two from 4096 to 16384 samples (82 to 330 ms at
// the chip's rate: the longer, the closer the partials that stand apart), a sixteenth of
// a frame apart. Averaged, they show a partial whose strength passes through nothing
// inside the stretch (an FM sideband as the modulator decays) as the one peak it is, where
// one long window would split it in two, and they smooth the bumps of noise.
constexpr std::size_t shortestFrame = 4096;
constexpr std::size_t longestFrame = 16384;

std::size_t frameLengthOf(std::size_t stretch) {
    if (stretch <= shortestFrame)
        return stretch;
    std::size_t length = shortestFrame;
    while (length * 2 <= std::min(stretch / 2, longestFrame))
        length *= 2;
    return length;
}

// A partial stands out of the spectrum around it by 20 dB at least; the bumps of noise
// (an operator with strong feedback hisses) do not.
const double minimumProminence = std::pow(10.0, 20.0 / 20.0);

struct PlanDeleter {
    void operator()(fftw_plan_s* plan) const { fftw_destroy_plan(plan); }
};

// |X(k)| for k = 0 to n / 2 of the frame of `length` samples from `begin`, its mean taken
// away, windowed and zero-padded to `n` samples: added as power to `power`.
void addFramePower(const std::vector<double>& samples, std::size_t begin, std::size_t length, std::size_t n,
                   std::vector<double>& power) {
    const auto first = samples.begin() + static_cast<std::ptrdiff_t>(begin);
    const double mean = std::accumulate(first, first + static_cast<std::ptrdiff_t>(length), 0.0) / static_cast<double>(length);
    std::vector<double> in(n, 0.0);
    for (std::size_t i = 0; i < length; ++i)
        in[i] = (samples[begin + i] - mean) * blackmanHarris(i, length);
    std::vector<std::complex<double>> out(n / 2 + 1);
    // Making and destroying plans is not thread-safe; executing one is.
    static std::mutex planning;
    std::unique_lock lock(planning);
    const std::unique_ptr<fftw_plan_s, PlanDeleter> plan(
        fftw_plan_dft_r2c_1d(static_cast<int>(n), in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE));
    lock.unlock();
    fftw_execute(plan.get());
    lock.lock();
    for (std::size_t k = 0; k < out.size(); ++k)
        power[k] += std::norm(out[k]);
}

// The magnitude spectrum of the stretch as the average power of its frames.
std::vector<double> magnitudes(const std::vector<double>& samples, std::size_t frameLength, std::size_t n) {
    std::vector<double> power(n / 2 + 1, 0.0);
    std::size_t frames = 0;
    const std::size_t hop = std::max<std::size_t>(frameLength / 16, 1);
    for (std::size_t begin = 0; begin + frameLength <= samples.size(); begin += hop, ++frames)
        addFramePower(samples, begin, frameLength, n, power);
    for (double& p : power)
        p = std::sqrt(p / static_cast<double>(frames));
    return power;
}

// How far a maximum stands above the spectrum around it: the ratio of its magnitude to the
// higher of the two lowest points between it and the nearest higher magnitude on either side.
double prominence(const std::vector<double>& m, std::size_t k) {
    double left = m[k];
    for (std::size_t i = k; i-- > 0 && m[i] <= m[k];)
        left = std::min(left, m[i]);
    double right = m[k];
    for (std::size_t i = k + 1; i < m.size() && m[i] <= m[k]; ++i)
        right = std::min(right, m[i]);
    const double base = std::max(left, right);
    return base > 0 ? m[k] / base : HUGE_VAL;
}

} // namespace

std::vector<Peak> spectralPeaks(const std::vector<double>& samples, double rate, double rangeDb, double lowestHz) {
    if (samples.size() < 16)
        return {};
    const std::size_t frameLength = frameLengthOf(samples.size());
    // Four times the frame at least, for a grid well inside each peak's main lobe.
    std::size_t n = 1;
    while (n < 4 * frameLength)
        n *= 2;
    const std::vector<double> m = magnitudes(samples, frameLength, n);
    const double binHz = rate / static_cast<double>(n);
    const auto first = static_cast<std::size_t>(std::max(1.0, std::ceil(lowestHz / binHz)));

    std::vector<std::size_t> maxima;
    for (std::size_t k = std::max<std::size_t>(first, 1); k + 1 < m.size(); ++k)
        if (m[k] > m[k - 1] && m[k] >= m[k + 1] && prominence(m, k) >= minimumProminence)
            maxima.push_back(k);
    double strongest = 0;
    for (const std::size_t k : maxima)
        strongest = std::max(strongest, m[k]);
    if (strongest <= 0)
        return {};

    std::vector<Peak> peaks;
    for (const std::size_t k : maxima) {
        const double db = 20 * std::log10(m[k] / strongest);
        if (db < -rangeDb)
            continue;
        const double a = std::log(std::max(m[k - 1], 1e-300));
        const double b = std::log(m[k]);
        const double c = std::log(std::max(m[k + 1], 1e-300));
        const double denominator = a - 2 * b + c;
        const double offset = denominator != 0 ? 0.5 * (a - c) / denominator : 0.0;
        peaks.push_back({(static_cast<double>(k) + offset) * binHz, db});
    }
    return peaks;
}

std::optional<double> fundamentalHz(const std::vector<double>& samples, double rate, double lowestHz) {
    const std::vector<Peak> peaks = spectralPeaks(samples, rate, 30, lowestHz);
    if (peaks.empty())
        return std::nullopt;
    return peaks.front().hz;
}

double midiPitchOf(double hz) {
    return 69 + 12 * std::log2(hz / 440);
}

} // namespace fundamental
