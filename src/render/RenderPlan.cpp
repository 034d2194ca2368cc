/*
 * Turns a song's shape and the render options into the positions where recording, fade and audio
 * end, then scales samples by the gain those positions give. Plan positions are music frames,
 * while applyGain takes a position at the audio's rate and converts it. The limit is set first
 * because the ends of loop, song and fade are clamped to it.
 */
#include "render/RenderPlan.h"

#include "render/Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

// The audio ends `fade` frames after `fadeStart`, but never past the limit: a fade cut by
// the limit moves forward so that it still ends in silence.
void placeFade(RenderPlan& plan, std::uint64_t fadeStart, std::uint32_t fade) {
    const std::uint64_t end = std::min<std::uint64_t>(fadeStart + fade, plan.limit);
    plan.audioEnd = static_cast<std::uint32_t>(end);
    // With a limit of 1000, a fade start of 900 and a fade of 300, the fade runs from 700 to 1000.
    // A fade longer than the audio starts at 0 instead of wrapping below it.
    plan.fadeStart = static_cast<std::uint32_t>(end - std::min<std::uint64_t>(fade, end));
}

} // namespace

RenderPlan planRender(const SongShape& shape, const RenderOptions& options, int frequency) {
    RenderPlan plan;
    plan.shape = shape;
    plan.limit = framesOf(options.start + options.timeLimit, frequency);
    plan.audioStart = std::min(framesOf(options.start, frequency), plan.limit);
    const std::uint32_t fade = framesOf(options.fadeSeconds, frequency);

    switch (shape.kind) {
    case SongShape::Kind::Loops:
        plan.ending = RenderPlan::Ending::Loops;
        plan.recordingEnd = std::min(shape.loopEnd, plan.limit);
        // The product is taken in 64 bits because many passes of a long loop can exceed 32;
        // placeFade then clamps it.
        placeFade(plan, shape.loopStart + std::uint64_t{shape.loopLength()} * std::max(options.loops, 0), fade);
        break;
    case SongShape::Kind::Ends:
        plan.ending = RenderPlan::Ending::Ends;
        plan.songEnd = std::min(shape.end, plan.limit);
        // The song's end was clamped just above, so this subtraction cannot wrap.
        plan.tailLimit = std::min(framesOf(RenderPlan::tailSeconds, frequency), plan.limit - plan.songEnd);
        plan.recordingEnd = plan.audioEnd = plan.fadeStart = RenderPlan::endless;
        break;
    case SongShape::Kind::Unbounded:
        plan.ending = RenderPlan::Ending::Cut;
        plan.recordingEnd = plan.limit;
        placeFade(plan, plan.limit, fade);
        break;
    }
    return plan;
}

void kestplay::RenderPlan::applyGain(std::int16_t* samples, std::uint32_t frames, std::uint64_t position, double volume,
                           int rate) const {
    if (volume == 1.0 && position + frames <= audioFrameAt(fadeStart, rate))
        return;
    // At the music's own rate, frame for frame; both sides of a frame take its factor.
    const double musicFramesPerFrame = static_cast<double>(musicRate) / rate;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const double factor = gain(static_cast<double>(position + frame) * musicFramesPerFrame) * volume;
        for (std::int16_t* sample : {samples + 2 * frame, samples + 2 * frame + 1})
            *sample = static_cast<std::int16_t>(roundHalfAway(*sample * factor));
    }
}

