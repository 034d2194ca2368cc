#pragma once

#include "opl/OplTables.h"

#include <cstdint>

namespace opl {

// Linear interpolation from the chip's native rate to the output rate, rounded to the
// nearest value. The output time is kept as an exact fraction of a native sample, so the
// two clocks never drift apart; the interpolation weight follows it in 1/65536 steps
// without a division per sample. At the native rate itself every native sample comes out
// unchanged and without delay.
class LinearResampler {
public:
    void reset(std::uint32_t outputRate) {
        rate = outputRate == 0 ? nativeRate : outputRate;
        // The first output lies exactly on the first native sample, which is still to come.
        ahead = -static_cast<std::int64_t>(rate);
        weight = -weightOne;
        weightRemainder = 0;
        weightStep = static_cast<std::int64_t>(nativeRate) * weightOne / rate;
        weightStepRemainder = static_cast<std::int64_t>(nativeRate) * weightOne % rate;
        previous = 0;
        current = 0;
    }

    bool passesThrough() const { return rate == nativeRate; }
    // The native samples it interpolates between are taken as silence.
    void silenceHistory() {
        previous = 0;
        current = 0;
    }

    // Output samples from the `count` native samples at `native` (at most the ones that
    // `frames` output samples need): as many stereo frames into `out` as they allow, at
    // most `frames`. Returns how many.
    std::uint32_t run(const std::int32_t* native, std::uint32_t count, std::int16_t* out, std::uint32_t frames) {
        LinearResampler s = *this; // in a local copy, which the stores cannot touch
        std::uint32_t used = 0;
        std::uint32_t made = 0;
        while (made < frames) {
            while (s.ahead < 0 && used < count) {
                s.ahead += s.rate;
                s.weight += weightOne;
                s.previous = s.current;
                s.current = native[used++];
            }
            if (s.ahead < 0)
                break;
            const auto value = static_cast<std::int16_t>(s.interpolate());
            out[2 * made] = value;
            out[2 * made + 1] = value;
            ++made;
        }
        *this = s;
        return made;
    }

    // The output at the current time, between `previous` and `current`, and on to the next.
    std::int32_t interpolate() {
        const std::int64_t difference = current - previous;
        const std::int64_t towardsPrevious = (difference * weight + weightOne / 2) >> 16;
        ahead -= nativeRate;
        weight -= weightStep;
        weightRemainder -= weightStepRemainder;
        if (weightRemainder < 0) {
            weightRemainder += rate;
            --weight;
        }
        return current - static_cast<std::int32_t>(towardsPrevious);
    }

    // How many native samples the first `frames` output samples from reset need: output
    // frame f lies between native samples N(f + 1) - 2 and N(f + 1) - 1.
    std::uint64_t nativeSamplesFromReset(std::uint64_t frames) const {
        return frames == 0 ? 0 : ((frames - 1) * nativeRate + rate + rate - 1) / rate;
    }

    // How many native samples the next `frames` output samples will need.
    std::uint64_t nativeSamplesFor(std::uint32_t frames) const {
        if (frames == 0)
            return 0;
        const std::int64_t need = static_cast<std::int64_t>(frames - 1) * nativeRate - ahead;
        return need > 0 ? static_cast<std::uint64_t>((need + rate - 1) / rate) : 0;
    }

private:
    static constexpr std::int64_t weightOne = 1 << 16;

    std::uint32_t rate = nativeRate;
    // How far the newest native sample (`current`) lies past the next output time, in
    // 1/rate of a native sample: 0 up to rate - 1 between calls, negative while one is due.
    std::int64_t ahead = -static_cast<std::int64_t>(nativeRate);
    // ahead / rate in 1/65536, rounded down, and what the rounding left, in 1/rate.
    std::int64_t weight = -weightOne;
    std::int64_t weightRemainder = 0;
    std::int64_t weightStep = 0;          // a native period per output sample, in the same units
    std::int64_t weightStepRemainder = 0;
    std::int32_t previous = 0;
    std::int32_t current = 0;
};

} // namespace opl
