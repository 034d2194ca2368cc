#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The chip's own samples (49716 a second, mono) at another rate, band-limited: what lies
// above the output's pass band is filtered out instead of being folded back into the
// audible band. libsoxr does the filtering, at its high-quality preset (20-bit precision,
// flat within 0.01 dB to 91.3 % of the output's Nyquist frequency, 20.1 kHz at 44.1 kHz).
// At the chip's own rate the samples pass through unchanged.
//
// libsoxr works in floating point: the samples go to it and come back as floats, the
// 16-bit ones exactly (x / 32768), the output rounded to the nearest, ties to even, and
// clipped: what its own 16-bit input and output give, with the conversions in our loops.
//
// The output keeps time with the input: output frame k is the signal at k / rate seconds
// after the first native sample. Since the filter looks ahead, output frames become
// available only once the native samples after them have come in (up to about 20 ms of
// them); what comes out is a function of the samples put in alone, whatever the sizes of
// the pieces they come in.
class RateConverter {
public:
    static constexpr int nativeRate = 49716;

    // `outputRate` in frames per second, above 0.
    explicit RateConverter(int outputRate);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    int outputRate() const { return rate; }
    bool passesThrough() const { return filter == nullptr; }
    // How the chip's samples reach `outputRate`, in a few words for tags and info texts.
    static std::string describe(int outputRate);

    // Takes the next `count` native samples.
    void push(const std::int16_t* native, std::size_t count);
    // Output frames ready to be taken.
    std::size_t available() const { return made - taken; }
    // Takes `frames` of the ready frames (at most available()) into `out` as stereo, both
    // sides the same.
    void pull(std::int16_t* out, std::size_t frames);
    // Passes over `frames` of the ready frames (at most available()).
    void skip(std::size_t frames) { taken += std::min(frames, available()); }

private:
    struct Filter;
    // A stereo frame of 16-bit samples, as it leaves: both sides in one word.
    using Frame = std::uint32_t;

    // Room for `count` more output frames after the ready ones.
    Frame* roomFor(std::size_t count);

    int rate;
    std::unique_ptr<Filter> filter;
    std::vector<float> in;             // the samples of a push, for the library
    std::vector<float> out;            // a piece of the library's output
    std::vector<Frame> ready;          // the output made, [taken, made) not yet taken
    std::size_t taken = 0;
    std::size_t made = 0;
};
