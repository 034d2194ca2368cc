#include "playback/TrackPreparation.h"

#include "music/LoopFinder.h"
#include "music/MusicTracks.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// How far ahead the loop search looks before a track plays, at most: an hour of music
// takes it about a third of a second.
constexpr double longestSearch = 3600;
// Frames rendered at a time on the way to where playback begins: between them the work
// looks whether it should stop.
constexpr std::uint32_t skipChunk = 4096;

bool calledOff(const CalledOff& stop) {
    return stop && stop();
}

// Renders silently up to the frame that `target` names, or the end; false when called off.
bool advance(TrackRenderer& renderer, const std::function<std::uint32_t()>& target, const CalledOff& stop) {
    std::vector<std::int16_t> scratch(2 * skipChunk);
    for (;;) {
        if (calledOff(stop))
            return false;
        const std::uint32_t to = target();
        if (renderer.audioPosition() >= to || renderer.finished())
            return true;
        // Without audio each call takes the music a step on.
        const auto frames = std::clamp<std::uint64_t>(renderer.audioFramesTo(to), 1, skipChunk);
        renderer.render(scratch.data(), static_cast<std::uint32_t>(frames));
    }
}

// Where the audio of the plan ends, when that is known before it plays: a time limit, or
// a number of passes of a song's loop (--loops without -t), makes it end.
std::optional<std::uint32_t> plannedLength(const RenderPlan& plan) {
    const bool ends = plan.audioEnd < framesOf(std::numeric_limits<double>::infinity(), musicRate);
    if (plan.ending != RenderPlan::Ending::Ends && ends)
        return plan.audioEnd;
    return std::nullopt;
}

} // namespace

void skipTo(TrackRenderer& renderer, std::uint32_t frame) {
    advance(renderer, [frame] { return frame; }, {});
}

std::optional<PlannedTrack> planTrack(std::size_t row, std::shared_ptr<const AdlFile> music,
                                      const RenderOptions& options, const CalledOff& stop) {
    const double search = std::min(options.timeLimit, longestSearch);
    const SongShape shape = findSongShape(*music, musicTracks.at(row).track, musicRate, framesOf(search, musicRate),
                                          [&stop] { return calledOff(stop); });
    if (shape.cancelled)
        return std::nullopt;
    PlannedTrack track{row, std::move(music), planRender(shape, options, musicRate), std::nullopt};
    track.length = plannedLength(track.plan);
    return track;
}

std::optional<std::uint32_t> measureLength(const PlannedTrack& track, const CalledOff& stop) {
    TrackRenderer probe(musicTracks.at(track.row), *track.music, track.plan, TrackRenderer::Outputs{nullptr, false});
    if (!advance(probe, [] { return RenderPlan::endless; }, stop))
        return std::nullopt;
    return probe.position();
}

std::unique_ptr<TrackRenderer> renderTo(const PlannedTrack& track, const RenderOptions& options,
                                        const std::function<std::uint32_t()>& target, const CalledOff& stop) {
    auto renderer = std::make_unique<TrackRenderer>(musicTracks.at(track.row), *track.music, track.plan,
                                                    TrackRenderer::Outputs{}, options.volume, options.rate,
                                                    options.dac);
    if (!advance(*renderer, target, stop))
        return nullptr;
    return renderer;
}
