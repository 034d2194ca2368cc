#include "render/SilenceWatch.h"

#include "FileClasses/adl/RateConverter.h"
#include "render/RenderPlan.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::int64_t nativeRate = RateConverter::nativeRate;
constexpr std::int64_t frameRate = musicRate;
constexpr std::uint32_t inaudibleStretch = musicRate / 10;
constexpr std::int64_t weightOne = 1 << 16;
// A native sample per music frame, in the units of the weight.
constexpr std::int64_t weightStep = nativeRate * weightOne / frameRate;
constexpr std::int64_t weightStepRemainder = nativeRate * weightOne % frameRate;

} // namespace

// The first frame lies exactly on the first native sample, which is still to come.
SilenceWatch::SilenceWatch(std::uint32_t longestTail)
    : longestTail(longestTail), ahead(-frameRate), weight(-weightOne) {}

void SilenceWatch::heard(const std::int16_t* samples, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        ahead += frameRate;
        weight += weightOne;
        previous = current;
        current = samples[i];
        // The frames this sample is the first at or after, each between it and the one before.
        while (ahead >= 0) {
            const std::int64_t towardsPrevious = ((current - previous) * weight + weightOne / 2) >> 16;
            hear(current - static_cast<std::int32_t>(towardsPrevious));
            ahead -= nativeRate;
            weight -= weightStep;
            weightRemainder -= weightStepRemainder;
            if (weightRemainder < 0) {
                weightRemainder += frameRate;
                --weight;
            }
        }
    }
}

void SilenceWatch::hear(std::int32_t value) {
    quietFrames = std::abs(value) <= inaudibleLevel ? quietFrames + 1 : 0;
}

bool SilenceWatch::diedAway(std::uint32_t position, const Copl& chip) {
    stoppedAt = std::min(stoppedAt, position);
    return chip.allOperatorsSilent() || quietFrames >= inaudibleStretch || position - stoppedAt >= longestTail;
}
