#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the chip's own samples (49716 a second) should become at another rate, for tests to
// hold the conversion against: each output sample the band-limited signal at its time, from
// a Kaiser-windowed sinc of 129 native samples cut off at the lower Nyquist frequency, in
// double precision. Flat within 0.0002 dB to 20.5 kHz at 44.1 kHz, at least 100 dB down
// from 23.6 kHz on, so that nothing folds into 0 to 20 kHz. Slow: for excerpts.
//
// Output frame k is the signal at k / rate after native sample 0; the first and last
// 64 native samples' worth of output lack part of the filter.
std::vector<double> idealResample(const std::vector<std::int16_t>& native, double rate);
