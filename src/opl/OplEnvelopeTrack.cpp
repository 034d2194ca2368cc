// An envelope over a stretch: held up to each sample where it can change, clocked there.

#include "opl/OplEnvelopeTrack.h"

#include "opl/OplEnvelope.h"

#include <algorithm>

namespace opl::envelope {

EnvelopeRun run(Operator& op, std::uint32_t level, std::uint64_t n, std::uint32_t count, EnvelopeTrack& track,
                bool everySample) {
    EnvelopeRun result{0xFFFF, 0, false};
    const auto hold = [&](std::uint32_t from, std::uint32_t to) {
        const std::uint16_t value = attenuation(op, level);
        if (from == 0 && to == count)
            track.fill(value); // the whole track at once: quicker than its part
        else
            std::fill(track.begin() + from, track.begin() + to, value);
        result.lowest = std::min(result.lowest, value);
        result.highest = std::max(result.highest, value);
    };
    std::uint32_t i = 0;
    while (i < count) {
        // Held up to the next sample that can change it, then clocked on that one.
        const std::uint64_t change = everySample ? n + i : nextChange(op, n + i);
        const std::uint32_t until = change >= n + count ? count : static_cast<std::uint32_t>(change - n);
        if (until > i) {
            hold(i, until);
            i = until;
        }
        if (i < count) {
            hold(i, i + 1);
            result.restarted |= clock(op, n + i);
            ++i;
        }
    }
    return result;
}

} // namespace opl::envelope
