#pragma once

#include "opl/OplTables.h"

#include <cstdint>

namespace opl {

// Linear interpolation from the chip's native rate to the output rate. Positions are kept
// as exact fractions of the output rate, so the two clocks never drift apart.
class LinearResampler {
public:
    void reset(std::uint32_t outputRate) {
        rate = outputRate == 0 ? nativeRate : outputRate;
        position = 0;
        previous = 0;
        current = 0;
    }

    // One output sample; `nativeSample()` is called for every native sample it passes.
    template <class NativeSource>
    std::int32_t next(NativeSource&& nativeSample) {
        const std::int32_t out = previous +
            static_cast<std::int32_t>(static_cast<std::int64_t>(current - previous) * position / rate);
        position += nativeRate;
        while (position >= rate) {
            position -= rate;
            previous = current;
            current = nativeSample();
        }
        return out;
    }

    // How many native samples the next `frames` output samples will pass.
    std::uint64_t nativeSamplesFor(std::uint32_t frames) const {
        return (position + static_cast<std::uint64_t>(frames) * nativeRate) / rate;
    }

    // Both interpolation ends are zero: silence in stays silence out.
    bool quiet() const { return previous == 0 && current == 0; }

    // Moves over `frames` output samples of silence; returns the native samples passed.
    std::uint64_t skipQuiet(std::uint32_t frames) {
        const std::uint64_t total = position + static_cast<std::uint64_t>(frames) * nativeRate;
        position = static_cast<std::uint32_t>(total % rate);
        return total / rate;
    }

private:
    std::uint32_t rate = nativeRate;
    std::uint32_t position = 0; // in 1/rate of a native sample past `previous`
    std::int32_t previous = 0;
    std::int32_t current = 0;
};

} // namespace opl
