// The OPL chip: its writes in time, its native samples by the chosen way, and resampling.

#include "opl/OplChip.h"

#include "opl/OplPlainModel.h"

#include <algorithm>

namespace opl {

void OplChip::reset(std::uint32_t sampleRate) {
    state.reset();
    writes.clear();
    resampler.reset(sampleRate);
}

void OplChip::writeRegBuffered(std::uint16_t reg, std::uint8_t value) {
    writeRegAt(state.sample, reg, value);
}

void OplChip::writeRegAt(std::uint64_t due, std::uint16_t reg, std::uint8_t value) {
    if (!writes.empty())
        due = std::max(due, writes.lastDue());
    if (due <= state.sample && writes.empty()) {
        state.write(reg, value);
        return;
    }
    writes.push({due, reg, value});
}

void OplChip::generateStream(std::int16_t* out, std::uint32_t frames) {
    if (resampler.passesThrough()) {
        while (frames > 0) {
            const std::uint32_t n = std::min(frames, nativeBlock);
            renderNative(native.data(), n);
            for (std::uint32_t i = 0; i < n; ++i)
                out[2 * i] = out[2 * i + 1] = static_cast<std::int16_t>(native[i]);
            out += 2 * n;
            frames -= n;
        }
        return;
    }
    // Exactly the native samples these frames need: a write made after the call is
    // applied before the native sample it is due for.
    std::uint64_t nativeLeft = resampler.nativeSamplesFor(frames);
    while (frames > 0) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(nativeLeft, nativeBlock));
        renderNative(native.data(), n);
        nativeLeft -= n;
        const std::uint32_t made = resampler.run(native.data(), n, out, frames);
        out += 2 * static_cast<std::size_t>(made);
        frames -= made;
    }
}

bool OplChip::allOperatorsSilent() const {
    return writes.empty() && std::all_of(state.operators.begin(), state.operators.end(),
                                         [](const Operator& op) { return op.atRest(); });
}

void OplChip::renderNative(std::int32_t* out, std::uint32_t count) {
    while (count > 0) {
        applyDueWrites();
        std::uint32_t length = count;
        if (!writes.empty())
            length = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, writes.front().due - state.sample));
        if (plainModel)
            plain::render(state, out, length);
        else
            fast.render(state, out, length);
        out += length;
        count -= length;
    }
}

void OplChip::applyDueWrites() {
    while (!writes.empty() && writes.front().due <= state.sample) {
        state.write(writes.front().reg, writes.front().value);
        writes.pop();
    }
}

} // namespace opl
