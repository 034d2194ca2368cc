// Sign-only channels: their output is nothing but the signs of their phases, which change
// only where a phase crosses into the other half.

#include "opl/OplChannelStretch.h"

#include <algorithm>

namespace opl {

namespace {

// -1 while the phase counter is in the negative half (the index's bit 9), else 0.
inline std::int32_t negativeHalf(std::uint32_t counter) { return -static_cast<std::int32_t>((counter >> 18) & 1u); }

// The counter moved by a modulation of `index` phase steps (the same as adding it to the index).
inline std::uint32_t shifted(std::uint32_t counter, std::int32_t index) {
    return counter + static_cast<std::uint32_t>(index) * 512u;
}

// Samples until a counter moving `step` a sample reaches the next half: the distance
// divided by the step, rounded up. Without a division per run: by a reciprocal of the
// step (its error is far below the gap between two quotients), then made exact.
class HalfCrossing {
public:
    explicit HalfCrossing(std::uint32_t step) : step(step), reciprocal(step != 0 ? 1.0 / step : 0.0) {}

    std::uint32_t samplesFrom(std::uint32_t counter) const {
        const std::uint32_t distance = (counter | 0x3FFFFu) + 1u - counter;
        auto samples = static_cast<std::uint32_t>(distance * reciprocal);
        if (static_cast<std::uint64_t>(samples) * step < distance)
            ++samples;
        return samples;
    }

private:
    std::uint32_t step;
    double reciprocal;
};

} // namespace

void renderSignOnlyChannel(ChannelStretch& v, std::int32_t* steps, std::uint32_t count, int gain) {
    const std::int32_t modSine = v.modWave == waveformTable[0].data() ? -1 : 0;
    const std::int32_t carSine = v.carWave == waveformTable[0].data() ? -1 : 0;
    const auto add = [&](std::uint32_t from, std::uint32_t to, std::int32_t value) {
        steps[from] += gain * value;
        steps[to] -= gain * value;
    };
    // One sample computed in full, from the feedback history as it stands.
    const auto oneSample = [&] {
        const std::int32_t feedback = feedbackOf(v.previous0, v.previous1, v.feedbackFactor);
        const std::int32_t modOut = negativeHalf(shifted(v.modPhase, feedback)) & modSine;
        v.previous1 = v.previous0;
        v.previous0 = modOut;
        const std::int32_t carOut = negativeHalf(shifted(v.carPhase, modOut & v.modulates)) & carSine;
        v.modPhase += v.modStep;
        v.carPhase += v.carStep;
        return carOut + (modOut & v.modulatorMixed);
    };

    // The first two samples may still feel the feedback of outputs that were more than signs.
    const auto signOnly = [](std::int32_t out) { return out == 0 || out == -1; };
    std::uint32_t n = 0;
    if (!signOnly(v.previous0) || !signOnly(v.previous1))
        for (; n < std::min<std::uint32_t>(count, 2); ++n)
            add(n, n + 1, oneSample());
    // From here on the history holds only 0 and -1: the feedback moves the modulator's
    // index by one step at most, which changes its half only where the index is 0 or 0x200.
    const bool feedbackDecides = modSine != 0 && v.feedbackFactor != 0;
    const HalfCrossing modCrossing(v.modStep);
    const HalfCrossing carCrossing(v.carStep);
    while (n < count) {
        std::int32_t modOut = negativeHalf(v.modPhase) & modSine;
        const bool modMoves = modSine != 0 && v.modStep != 0;
        if (feedbackDecides && (phaseIndex(v.modPhase) & 0x1FF) == 0) {
            // At index 0 a standing modulator keeps the output its history holds; anywhere
            // else on the edge, the chip's own way, one sample.
            if (v.modStep != 0 || (phaseIndex(v.modPhase) & 0x3FF) != 0 || v.previous0 != v.previous1) {
                add(n, n + 1, oneSample());
                ++n;
                continue;
            }
            modOut = v.previous0;
        }
        const std::uint32_t carCounter = shifted(v.carPhase, modOut & v.modulates);
        const std::int32_t carOut = negativeHalf(carCounter) & carSine;
        std::uint32_t run = count - n;
        if (modMoves)
            run = std::min(run, modCrossing.samplesFrom(v.modPhase));
        if (carSine != 0 && v.carStep != 0)
            run = std::min(run, carCrossing.samplesFrom(carCounter));
        add(n, n + run, carOut + (modOut & v.modulatorMixed));
        v.previous1 = run >= 2 ? modOut : v.previous0;
        v.previous0 = modOut;
        v.modPhase += run * v.modStep;
        v.carPhase += run * v.carStep;
        n += run;
    }
}

} // namespace opl
