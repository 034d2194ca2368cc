/*
 * Converts the chip's native samples to the output rate, with one stream for the main output and
 * further ones for the parts, made when a part first arrives. Each block adds the same number of
 * samples to every existing stream and each pull removes the same number of frames, which keeps
 * the parts aligned with the output. Running totals of both let a late stream catch up.
 */
#include "FileClasses/adl/ChipConversion.h"

#include "FileClasses/adl/RateConverter.h"

#include <algorithm>

namespace {

// Silence for a part's stream, pushed a piece at a time.
constexpr std::size_t silencePiece = 1024;
constexpr std::array<std::int16_t, silencePiece> silence{};

void pushSilence(RateConverter& stream, std::uint64_t samples) {
    for (std::uint64_t left = samples; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, silencePiece));
        stream.push(silence.data(), n);
        left -= n;
    }
}

} // namespace

// The main stream exists from the start because available() measures by it alone.
ChipConversion::ChipConversion(int rate) : rate(rate) {
    streams[0] = std::make_unique<RateConverter>(rate);
}

ChipConversion::~ChipConversion() = default;

// A part's stream, made the first time it is needed: silent up to where the others are.
RateConverter& ChipConversion::streamFor(int index) {
    std::unique_ptr<RateConverter>& stream = streams[static_cast<std::size_t>(index)];
    if (stream)
        return *stream;
    stream = std::make_unique<RateConverter>(rate);
    // After 3000 samples the new stream gets silence in pieces of 1024, 1024 and 952, then drops
    // the frames already pulled.
    pushSilence(*stream, nativeTaken);
    stream->skip(static_cast<std::size_t>(framesTaken));
    return *stream;
}

void ChipConversion::take(const NativeBlock& block) {
    streams[0]->push(block.output, block.count);
    const auto part = [&](int index, const std::int16_t* samples) {
        if (samples != nullptr)
            streamFor(index).push(samples, block.count);
        else if (RateConverter* stream = streams[static_cast<std::size_t>(index)].get())
            pushSilence(*stream, block.count);
    };
    part(wholeStream, block.whole);
    for (int voice = 0; voice < oplvoice::count; ++voice)
        part(wholeStream + 1 + voice, block.voices[voice]);
    // Counted last: streamFor fills a new stream up to the start of this block, and an earlier
    // count would put it one block ahead.
    nativeTaken += block.count;
}

std::size_t ChipConversion::available() const {
    return streams[0]->available();
}

void ChipConversion::pull(short* out, const Copl::Parts& parts, std::size_t frames) {
    frames = std::min(frames, available());
    const auto take = [frames](RateConverter* stream, short* buffer) {
        if (stream == nullptr) {
            if (buffer != nullptr)
                std::fill(buffer, buffer + 2 * frames, short{0});
        } else if (buffer != nullptr) {
            stream->pull(buffer, frames);
        } else {
            // Skipping keeps a stream level with the others when nobody wants its frames.
            stream->skip(frames);
        }
    };
    take(streams[0].get(), out);
    take(streams[wholeStream].get(), parts.whole);
    for (int voice = 0; voice < oplvoice::count; ++voice)
        take(streams[wholeStream + 1 + voice].get(), parts.voices[voice]);
    framesTaken += frames;
}
