#pragma once

#include "opl/OplTables.h"

#include <cstdint>

namespace opl {

// Linear interpolation from the chip's native rate to the output rate. The output time is
// kept as an exact fraction of a native sample, so the two clocks never drift apart; at
// the native rate itself every native sample comes out unchanged and without delay.
class LinearResampler {
public:
    void reset(std::uint32_t outputRate) {
        rate = outputRate == 0 ? nativeRate : outputRate;
        // The first output lies exactly on the first native sample, which is still to come.
        ahead = -static_cast<std::int64_t>(rate);
        previous = 0;
        current = 0;
    }

    // One output sample; `nativeSample()` is called for every native sample it needs.
    template <class NativeSource>
    std::int32_t next(NativeSource&& nativeSample) {
        while (ahead < 0) {
            ahead += rate;
            previous = current;
            current = nativeSample();
        }
        const std::int32_t out = current -
            static_cast<std::int32_t>(static_cast<std::int64_t>(current - previous) * ahead / rate);
        ahead -= nativeRate;
        return out;
    }

    // How many native samples the next `frames` output samples will need.
    std::uint64_t nativeSamplesFor(std::uint32_t frames) const {
        if (frames == 0)
            return 0;
        const std::int64_t need = static_cast<std::int64_t>(frames - 1) * nativeRate - ahead;
        return need > 0 ? static_cast<std::uint64_t>((need + rate - 1) / rate) : 0;
    }

private:
    std::uint32_t rate = nativeRate;
    // How far the newest native sample (`current`) lies past the next output time, in
    // 1/rate of a native sample: 0 up to rate - 1 between calls, negative while one is due.
    std::int64_t ahead = -static_cast<std::int64_t>(nativeRate);
    std::int32_t previous = 0;
    std::int32_t current = 0;
};

} // namespace opl
