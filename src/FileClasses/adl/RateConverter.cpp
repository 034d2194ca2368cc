#include "FileClasses/adl/RateConverter.h"

#include <soxr.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// Output kept room for from the start, so that pushes on the audio thread do not allocate:
// far more than the filter ever holds back and one rendering step makes.
constexpr std::size_t readyRoom = std::size_t{1} << 16;
// The most output the library is asked for at once.
constexpr std::size_t outputPiece = 4096;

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
    // 16-bit samples in and out, rounded to the nearest without dither: the output is a
    // function of the input alone.
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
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
std::int16_t* RateConverter::roomFor(std::size_t count) {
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
        std::copy(native, native + count, roomFor(count));
        made += count;
        return;
    }
    // The library takes in all the input it is offered; its output is collected piece by
    // piece. (A null input would mean the end of the input.)
    static constexpr std::int16_t none = 0;
    for (;;) {
        std::int16_t* room = roomFor(outputPiece);
        std::size_t used = 0;
        std::size_t out = 0;
        const soxr_error_t error =
            soxr_process(filter->soxr, count > 0 ? native : &none, count, &used, room, outputPiece, &out);
        made += out;
        native += used;
        count -= used;
        if (error != nullptr || (count == 0 && out < outputPiece) || (used == 0 && out == 0))
            return;
    }
}

void RateConverter::pull(std::int16_t* out, std::size_t frames) {
    frames = std::min(frames, available());
    for (std::size_t i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] = ready[taken + i];
    taken += frames;
}
