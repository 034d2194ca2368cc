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

    // Room for `count` more output frames after the ready ones.
    std::int16_t* roomFor(std::size_t count);

    int rate;
    std::unique_ptr<Filter> filter;
    std::vector<std::int16_t> ready;   // the output made, [taken, made) not yet taken
    std::size_t taken = 0;
    std::size_t made = 0;
};
