/*
 * Describes in one line what a render wrote: the file's name, its length and how the song lies in
 * it. writtenFileLine chooses between the audio and the recording layout, which share endingLayout
 * for songs that end by themselves. startPastTheEnd words the message for a start time the song
 * does not reach.
 */
#include "console/WrittenFile.h"

#include "console/ConsoleText.h"
#include "kestplay/Files.hpp"
#include "kestplay/Plan.hpp"
#include "kestplay/Tracks.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace {

// Frames here and in secondsOf are counted at musicRate, not at the rate in the render options.
std::string clockOf(std::uint64_t frames) {
    return ConsoleText::clockTenths(frames, kestplay::musicRate);
}

std::string secondsOf(std::uint32_t frames) {
    return ConsoleText::seconds(static_cast<double>(frames) / kestplay::musicRate);
}

// The fade at the end of the audio, where there is one.
std::string fadeOf(const kestplay::RenderPlan& plan) {
    // Also keeps the subtraction below from going under zero.
    if (plan.audioEnd <= plan.fadeStart)
        return {};
    return ", fade " + secondsOf(plan.audioEnd - plan.fadeStart);
}

// A song that ends by itself, rendered into `frames`: its end and the release after it.
std::string endingLayout(const kestplay::RenderPlan& plan, std::uint32_t frames) {
    // The min makes the tail zero when the render stops before the song's end: 100000 frames of a
    // song ending at 90000 leave 10000, while 80000 leave none.
    return fmt::format("song ends at {}, tail {}", clockOf(plan.songEnd), secondsOf(frames - std::min(frames, plan.songEnd)));
}

std::string audioLayout(const kestplay::RenderOutcome& outcome, const kestplay::RenderOptions& options) {
    const kestplay::RenderPlan& plan = outcome.plan;
    const kestplay::SongShape& shape = plan.shape;
    switch (plan.ending) {
    case kestplay::RenderPlan::Ending::Ends:
        return endingLayout(plan, outcome.audioLength());
    case kestplay::RenderPlan::Ending::Loops: {
        const std::string loop = fmt::format("intro {}, loop {}", clockOf(shape.loopStart), clockOf(shape.loopLength()));
        // The passes asked for, unless the time limit came first and moved the fade forward.
        const std::uint64_t passesEnd = shape.loopStart + std::uint64_t{shape.loopLength()} * options.loops;
        // With an intro of 1000 frames, a loop of 500 and two passes, passesEnd is 2000: a fade
        // from 1800 means the limit cut in, one from 2000 means both passes are complete. The
        // product is taken in 64 bits so that many passes cannot overflow it.
        if (plan.fadeStart < passesEnd)
            return loop + ", cut at the time limit" + fadeOf(plan);
        return fmt::format("{} {} {}{}", loop, ConsoleText::signs().times, options.loops, fadeOf(plan));
    }
    case kestplay::RenderPlan::Ending::Cut:
        break;
    }
    return "cut at the time limit" + fadeOf(plan);
}

std::string recordingLayout(const kestplay::RenderOutcome& outcome) {
    const kestplay::RenderPlan& plan = outcome.plan;
    if (outcome.loopRecorded)
        return fmt::format("intro {}, loop {} (players repeat it)", clockOf(plan.shape.loopStart),
                           clockOf(plan.shape.loopLength()));
    // Tested before the song's ending, because a recording cut for size is not described by where
    // the song would end.
    if (outcome.recordingCut)
        return "cut at the largest size of a VGM file";
    if (plan.ending == kestplay::RenderPlan::Ending::Ends)
        return endingLayout(plan, outcome.recordingFrames);
    // Also reached by a looping song whose loop was not recorded.
    return "cut at the time limit";
}

} // namespace

std::string writtenFileLine(const std::string& name, bool audio, const kestplay::RenderOutcome& outcome,
                            const kestplay::RenderOptions& options) {
    const kestplay::RenderPlan& plan = outcome.plan;
    const std::uint64_t length = audio ? outcome.audioLength() : outcome.recordingFrames;
    // Audio that begins later than the song says where.
    const std::string from = audio && plan.audioStart > 0 ? " from " + clockOf(plan.audioStart) : "";
    // An interrupted render is told first, since the layouts speak of the plan as if it had been
    // carried out.
    const std::string layout = outcome.interrupted ? "stopped early"
                               : audio             ? audioLayout(outcome, options)
                                                   : recordingLayout(outcome);
    return fmt::format("Wrote {}: {}{}, {}", kestplay::printableName(name), clockOf(length), from, layout);
}

std::string startPastTheEnd(std::size_t row, const kestplay::RenderPlan& plan, std::optional<std::uint32_t> length) {
    // Empty when the length is unknown or the start lies within the song; past this test the
    // length can be read.
    if (!length || !plan.startsAtOrPast(*length))
        return {};
    return fmt::format("--start {} is past the end of {} ({})", clockOf(plan.audioStart), kestplay::trackTitle(row),
                       clockOf(*length));
}
