#include "FileClasses/adl/RateConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Output kept room for from the start, so that pushes on the audio thread do not allocate:
// far more than the filter ever holds back and one rendering step makes.
constexpr std::size_t readyRoom = std::size_t{1} << 16;
// The most output the library is asked for at once.
constexpr std::size_t outputPiece = 4096;

constexpr float fullScale = 32768.0f;

// A 16-bit sample as both sides of a frame.
std::uint32_t frameOf(std::int32_t sample) {
    const std::uint32_t side = static_cast<std::uint16_t>(sample);
    return side | side << 16;
}

// The library's samples rounded to the nearest 16-bit ones, ties to even, and clipped, as
// its own 16-bit output is: adding and taking away 1.5 x 2^23 leaves a float whole in the
// default rounding (the filter's output stays far inside the 2^22 where that holds).
void toFrames(const float* samples, std::size_t count, std::uint32_t* frames) {
    constexpr float wholes = 12582912.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const float nearest = (samples[i] * fullScale + wholes) - wholes;
        frames[i] = frameOf(std::clamp(static_cast<std::int32_t>(nearest), -32768, 32767));
    }
}

} // namespace

struct RateConverter::Filter {
    soxr_t soxr = nullptr;
    ~Filter() { soxr_delete(soxr); }
};

RateConverter::RateConverter(int outputRate) : rate(outputRate) {
    if (outputRate <= 0)
        throw std::invalid_argument("The output rate must be above 0 Hz.");
    ready.resize(readyRoom);
    if (outputRate == nativeRate)
        return;
    out.resize(outputPiece);
    // Without dither, the output is a function of the input alone.
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    auto made = std::make_unique<Filter>();
    made->soxr = soxr_create(nativeRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error != nullptr)
        throw std::runtime_error(std::string("Cannot set up the conversion to ") + std::to_string(outputRate) +
                                 " Hz: " + error);
    filter = std::move(made);
}

RateConverter::~RateConverter() = default;

std::string RateConverter::describe(int outputRate) {
    if (outputRate == nativeRate)
        return "the chip's own samples at " + std::to_string(nativeRate) + " Hz";
    return "band-limited from the chip's " + std::to_string(nativeRate) + " Hz by libsoxr (high quality)";
}

// The frames not yet taken move to the front; the room grows only when they fill it.
RateConverter::Frame* RateConverter::roomFor(std::size_t count) {
    if (taken == made)
        taken = made = 0;
    if (ready.size() - made < count) {
        std::copy(ready.begin() + static_cast<std::ptrdiff_t>(taken), ready.begin() + static_cast<std::ptrdiff_t>(made),
                  ready.begin());
        made -= taken;
        taken = 0;
        if (ready.size() - made < count)
            ready.resize(made + std::max(count, ready.size()));
    }
    return ready.data() + made;
}

void RateConverter::push(const std::int16_t* native, std::size_t count) {
    if (!filter) {
        Frame* frames = roomFor(count);
        for (std::size_t i = 0; i < count; ++i)
            frames[i] = frameOf(native[i]);
        made += count;
        return;
    }
    in.resize(std::max(in.size(), count));
    for (std::size_t i = 0; i < count; ++i)
        in[i] = native[i] / fullScale;
    // The library takes in all the input it is offered; its output is collected piece by
    // piece. (A null input would mean the end of the input.)
    static constexpr float none = 0;
    const float* next = in.data();
    for (;;) {
        std::size_t used = 0;
        std::size_t piece = 0;
        const soxr_error_t error =
            soxr_process(filter->soxr, count > 0 ? next : &none, count, &used, out.data(), outputPiece, &piece);
        toFrames(out.data(), piece, roomFor(piece));
        made += piece;
        next += used;
        count -= used;
        if (error != nullptr || (count == 0 && piece < outputPiece) || (used == 0 && piece == 0))
            return;
    }
}

void RateConverter::pull(std::int16_t* frames, std::size_t count) {
    count = std::min(count, available());
    if (count == 0)
        return;
    std::memcpy(frames, ready.data() + taken, count * sizeof(Frame));
    taken += count;
}
