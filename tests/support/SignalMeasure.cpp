/*
 * Measures signals in the time domain (levels, crossings, envelopes, slopes, periodicity) and in
 * the frequency domain (harmonics, flatness, band energy, tone fits). The functions keep no state
 * and build on one another: levels come from the RMS, pitch from the zero crossings, and envelopes
 * feed the threshold searches and the slope. Flatness and band energy share one in-place
 * transform, which needs a power-of-two length. Silent or too short input mostly yields a fixed
 * floor or zero instead of an infinite logarithm.
 */
#include "SignalMeasure.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace signal_measure {

double rms(const Samples& s, std::size_t begin, std::size_t end) {
    // Clamping lets the default end of SIZE_MAX mean the whole signal; an empty range counts as
    // silence.
    end = std::min(end, s.size());
    if (begin >= end)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

double rmsDb(const Samples& s, std::size_t begin, std::size_t end, double reference) {
    const double r = rms(s, begin, end);
    return r <= 0.0 ? -200.0 : 20.0 * std::log10(r / reference);
}

std::vector<double> risingZeroCrossings(const Samples& s) {
    std::vector<double> out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double a = s[i - 1];
            const double b = s[i];
            // A straight line between the two samples gives the fraction: -1 followed by 3 crosses
            // a quarter of the way. The divisor is positive, since a is below 0 and b is not.
            out.push_back(static_cast<double>(i - 1) + (-a) / (b - a));
        }
    }
    return out;
}

double frequencyHz(const Samples& s, double sampleRate) {
    const auto crossings = risingZeroCrossings(s);
    if (crossings.size() < 2)
        return 0.0;
    // N crossings enclose N - 1 periods: crossings at 10, 110 and 210 at 44100 samples a second
    // give 2 x 44100 / 200 = 441 Hz.
    return static_cast<double>(crossings.size() - 1) * sampleRate / (crossings.back() - crossings.front());
}

std::vector<double> envelopeDb(const Samples& s, std::size_t window, double reference) {
    std::vector<double> env(s.size(), -200.0);
    if (window == 0 || s.size() < window)
        return env;
    double power = 0.0;
    for (std::size_t i = 0; i < window; ++i)
        power += static_cast<double>(s[i]) * s[i];
    const std::size_t half = window / 2;
    auto level = [&](double p) {
        const double r = std::sqrt(std::max(p, 0.0) / static_cast<double>(window));
        return r <= 1e-9 ? -200.0 : 20.0 * std::log10(r / reference);
    };
    for (std::size_t start = 0;; ++start) {
        env[start + half] = level(power);
        if (start + window >= s.size())
            break;
        // Sliding the sum by one sample in and one out makes the cost independent of the window's
        // length. The squares are whole numbers, so a double holds the sum exactly for windows of
        // up to millions of samples and no error builds up.
        power += static_cast<double>(s[start + window]) * s[start + window] - static_cast<double>(s[start]) * s[start];
    }
    const std::size_t firstSet = half;
    // With 10 samples and a window of 4, the starts 0 to 6 set the entries 2 to 8; entries 0 and 1
    // then copy entry 2, and entry 9 copies entry 8.
    const std::size_t lastSet = s.size() - window + half;
    std::fill(env.begin(), env.begin() + static_cast<std::ptrdiff_t>(firstSet), env[firstSet]);
    std::fill(env.begin() + static_cast<std::ptrdiff_t>(lastSet) + 1, env.end(), env[lastSet]);
    return env;
}

std::size_t firstAtOrBelow(const std::vector<double>& env, double level, std::size_t from) {
    for (std::size_t i = from; i < env.size(); ++i)
        if (env[i] <= level)
            return i;
    return env.size();
}

std::size_t firstAtOrAbove(const std::vector<double>& env, double level, std::size_t from) {
    for (std::size_t i = from; i < env.size(); ++i)
        if (env[i] >= level)
            return i;
    return env.size();
}

double slopeDbPerSecond(const std::vector<double>& env, std::size_t begin, std::size_t end, double sampleRate) {
    end = std::min(end, env.size());
    // A slope needs two points; with fewer, the denominator below would be zero.
    if (end <= begin + 1)
        return 0.0;
    const double n = static_cast<double>(end - begin);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const double x = static_cast<double>(i - begin) / sampleRate;
        sx += x;
        sy += env[i];
        sxx += x * x;
        sxy += x * env[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

std::vector<std::size_t> risesThrough(const std::vector<double>& series, double level, double hysteresis) {
    std::vector<std::size_t> out;
    // Starting as not low means that a series beginning above the level is no rise. With level 10
    // and hysteresis 2, the values 7, 11, 13 report index 2: 11 is still inside the band and
    // changes nothing.
    bool low = false;
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (series[i] < level - hysteresis)
            low = true;
        else if (low && series[i] > level + hysteresis) {
            out.push_back(i);
            low = false;
        }
    }
    return out;
}

double autocorrelationPeak(const Samples& s, std::size_t minLag, std::size_t maxLag) {
    double best = 0.0;
    // Each lag is normalised by the energy of the two overlapping stretches, so loudness and a
    // shrinking overlap do not lower the peak. Keep maxLag well below the length: a single
    // overlapping pair of equal sign already gives 1. Negative correlations leave the result at 0.
    for (std::size_t lag = minLag; lag <= maxLag && lag < s.size(); ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = 0; i + lag < s.size(); ++i) {
            const double x = s[i];
            const double y = s[i + lag];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        if (xx > 0 && yy > 0)
            best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

namespace {

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Puts the input into bit-reversed order, with j counting as i does but from the top bit down:
    // for n = 8, i = 1 gives j = 4. Swapping only when i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    const double pi = std::acos(-1.0);
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

} // namespace

double harmonicAmplitude(const Samples& s, std::size_t period, int k, std::size_t begin) {
    // Cutting to whole periods keeps the constant part and the other harmonics out of the sum: 900
    // samples with a period of 250 use 750. At least one period must follow begin.
    const std::size_t length = (s.size() - begin) / period * period;
    std::complex<double> sum = 0;
    for (std::size_t n = 0; n < length; ++n)
        sum += static_cast<double>(s[begin + n]) * std::polar(1.0, -2.0 * M_PI * k * static_cast<double>(n) / period);
    // A real tone splits its amplitude between the positive and the negative frequency, hence the
    // factor 2 for k of 1 or more.
    return 2.0 * std::abs(sum) / static_cast<double>(length);
}

double spectralFlatness(const Samples& s) {
    std::size_t n = 1;
    while (n * 2 <= s.size() && n < 16384)
        n *= 2;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i)
        a[i] = s[i];
    fft(a);
    double logSum = 0.0;
    double sum = 0.0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        // The small addend keeps the logarithm finite for an empty bin. Bin 0 is left out, so a
        // constant offset does not count. At least 4 samples are needed for one bin to remain.
        const double p = std::norm(a[k]) + 1e-9;
        logSum += std::log(p);
        sum += p;
    }
    const double bins = static_cast<double>(n / 2 - 1);
    return std::exp(logSum / bins) / (sum / bins);
}

Samples leftChannel(const std::vector<std::int16_t>& stereo) {
    Samples out(stereo.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = stereo[2 * i];
    return out;
}

bool sidesEqual(const std::vector<std::int16_t>& stereo) {
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2)
        if (stereo[i] != stereo[i + 1])
            return false;
    return true;
}

ToneFit fitTone(const std::vector<double>& s, double hz, double rate, std::size_t begin, std::size_t end) {
    end = std::min(end, s.size());
    // The normal equations of s = a sin + b cos.
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    const double step = 2 * M_PI * hz / rate;
    for (std::size_t n = begin; n < end; ++n) {
        const double sine = std::sin(step * static_cast<double>(n));
        const double cosine = std::cos(step * static_cast<double>(n));
        ss += sine * sine;
        cc += cosine * cosine;
        sc += sine * cosine;
        xs += s[n] * sine;
        xc += s[n] * cosine;
    }
    // Solves the two equations by Cramer's rule. The determinant vanishes when sine and cosine
    // cannot be told apart over the range, as at 0 Hz, where the sine is zero throughout.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    double residual = 0;
    for (std::size_t n = begin; n < end; ++n) {
        const double fitted = a * std::sin(step * static_cast<double>(n)) + b * std::cos(step * static_cast<double>(n));
        residual += (s[n] - fitted) * (s[n] - fitted);
    }
    ToneFit fit;
    fit.amplitude = std::hypot(a, b);
    // Since a is amplitude x cos(phase) and b is amplitude x sin(phase), a = 3 and b = 4 give
    // amplitude 5 and phase 0.93. The phase refers to index 0, not to begin.
    fit.phase = std::atan2(b, a);
    fit.residualRms = end > begin ? std::sqrt(residual / static_cast<double>(end - begin)) : 0;
    return fit;
}

double bandEnergy(const std::vector<double>& s, double rate, double lowHz, double highHz, std::size_t begin,
                  std::size_t count) {
    std::vector<std::complex<double>> a(count);
    for (std::size_t i = 0; i < count && begin + i < s.size(); ++i) {
        // The window fades both ends to almost nothing, which keeps a tone between two bins from
        // spilling far into other bands. Samples past the end of s stay zero.
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(count));
        a[i] = s[begin + i] * hann;
    }
    fft(a);
    double energy = 0;
    // The upper half mirrors the lower for real input. Both band edges are inclusive, so a bin on
    // an edge shared by two bands counts in both. The sum is not scaled by count; compare only
    // energies of equal count.
    for (std::size_t k = 0; k <= count / 2; ++k) {
        const double hz = static_cast<double>(k) * rate / static_cast<double>(count);
        if (hz >= lowHz && hz <= highHz)
            energy += std::norm(a[k]);
    }
    return energy;
}

double decibels(double energyRatio) {
    return energyRatio <= 0 ? -300.0 : 10.0 * std::log10(energyRatio);
}

std::vector<double> asDoubles(const Samples& s) {
    return {s.begin(), s.end()};
}

} // namespace signal_measure
