/*
 * Resamples by direct convolution: the windowed sinc is tabulated once for the cutoff, then each
 * output frame sums the native samples within reach, weighted by table values interpolated at
 * their distance.
 */
#include "IdealResampler.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double nativeRate = 49716;
constexpr int halfWidth = 64;          // native samples on each side
constexpr double kaiserBeta = 10.06;   // 100 dB of stopband
constexpr int steps = 4096;            // kernel values per native sample, linearly between

// The zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double x) {
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 60; ++k) {
        // Each term is the square of (x/2)^k / k!, built from the one before so that no factorial
        // is computed.
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The windowed sinc at offsets 0 to halfWidth native samples, `steps` a sample.
std::vector<double> kernel(double cutoff) {
    // One entry past the edge stays zero, because interpolating at offset 64 reads entry 262144
    // and the one after it.
    std::vector<double> values(halfWidth * steps + 2, 0.0);
    const double scale = 1 / besselI0(kaiserBeta);
    for (std::size_t i = 0; i <= static_cast<std::size_t>(halfWidth) * steps; ++i) {
        const double offset = static_cast<double>(i) / steps;
        const double x = 2 * cutoff * offset;
        const double sinc = x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
        const double r = offset / halfWidth;
        // The factor 2 * cutoff keeps the gain near one at low frequencies, and `scale` makes the
        // window 1 at its centre.
        values[i] = 2 * cutoff * sinc * besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) * scale;
    }
    return values;
}

} // namespace

std::vector<double> idealResample(const std::vector<std::int16_t>& native, double rate) {
    // The cutoff is in cycles per native sample: about 0.4435 for 44100, and 0.5 for rates at or
    // above the native one.
    const std::vector<double> h = kernel(0.5 * std::min(rate, nativeRate) / nativeRate);
    const auto at = [&h](double offset) {
        const double position = std::abs(offset) * steps;
        const auto i = static_cast<std::size_t>(position);
        const double fraction = position - static_cast<double>(i);
        return h[i] + (h[i + 1] - h[i]) * fraction;
    };
    const auto frames = static_cast<std::size_t>(static_cast<double>(native.size()) * rate / nativeRate);
    std::vector<double> out(frames);
    for (std::size_t k = 0; k < frames; ++k) {
        const double time = static_cast<double>(k) * nativeRate / rate; // in native samples
        // Clamped to the samples that exist. Frame 100 at 44100 falls at native time 112.73 and so
        // sums samples 49 to 176.
        const auto first = std::max(static_cast<long>(std::ceil(time - halfWidth)), 0L);
        const auto last = std::min(static_cast<long>(std::floor(time + halfWidth)), static_cast<long>(native.size()) - 1);
        double sum = 0;
        for (long n = first; n <= last; ++n)
            sum += native[static_cast<std::size_t>(n)] * at(time - static_cast<double>(n));
        out[k] = sum;
    }
    return out;
}
