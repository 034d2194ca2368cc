#include "render/OfflineRender.h"

#include "music/LoopFinder.h"
#include "recording/VGMrecorder.h"
#include "Version.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

bool stopRequested(const RenderControl& control) {
    return control.stopRequested && control.stopRequested();
}

std::string describeOutcome(const MusicTrackEntry& row, const RenderOutcome& outcome) {
    const RenderPlan& plan = outcome.plan;
    std::string notes = fmt::format("{}, track {}. ", row.filename, row.track);
    if (outcome.loopRecorded) {
        notes += fmt::format("The song loops: the loop starts at {} (sample {}) and lasts {} ({} samples).",
                             durationText(plan.shape.loopStart), plan.shape.loopStart,
                             durationText(plan.shape.loopLength()), plan.shape.loopLength());
    } else if (outcome.interrupted) {
        notes += fmt::format("Recording was stopped after {}.", durationText(outcome.recordingFrames));
    } else if (plan.ending == RenderPlan::Ending::Ends) {
        notes += fmt::format("The song ends by itself, after {} with its last notes dying away.",
                             durationText(outcome.recordingFrames));
    } else {
        notes += fmt::format("The song neither ends nor repeats within the time limit; it is cut after {}.",
                             durationText(outcome.recordingFrames));
    }
    return notes;
}

// What the audio file will hold, for its comment: told before the render, so from the plan.
std::string describePlan(const MusicTrackEntry& row, const RenderPlan& plan) {
    std::string notes = fmt::format("{}, track {}. ", row.filename, row.track);
    const double fadeSeconds = static_cast<double>(plan.audioEnd - plan.fadeStart) / outputRate;
    switch (plan.ending) {
    case RenderPlan::Ending::Loops:
        return notes + fmt::format("The song loops: the loop starts at {} (sample {}) and lasts {} ({} samples); "
                                   "here {} passes of it, then a {:g} s fade.",
                                   durationText(plan.shape.loopStart), plan.shape.loopStart,
                                   durationText(plan.shape.loopLength()), plan.shape.loopLength(),
                                   (plan.fadeStart - plan.shape.loopStart) / plan.shape.loopLength(), fadeSeconds);
    case RenderPlan::Ending::Ends:
        return notes + "The song ends by itself, its last notes dying away.";
    case RenderPlan::Ending::Cut:
        break;
    }
    return notes + fmt::format("The song neither ends nor repeats within the time limit; it is cut after {}, "
                               "fading out over its last {:g} s.", durationText(plan.audioEnd), fadeSeconds);
}

// "7/32": the row's place in the soundtrack, counted from 1 as albums count.
std::string trackNumberOf(const MusicTrackEntry& row) {
    const auto found = std::find_if(musicTracks.begin(), musicTracks.end(), [&](const MusicTrackEntry& entry) {
        return std::string_view(entry.filename) == row.filename && entry.track == row.track &&
               std::string_view(entry.name) == row.name;
    });
    if (found == musicTracks.end())
        return {};
    return fmt::format("{}/{}", found - musicTracks.begin() + 1, musicTracks.size());
}

} // namespace

SongShape OfflineRender::findShape(const MusicTrackEntry& row, const AdlFile& music, const RenderOptions& options,
                                   const std::function<bool()>& cancel) {
    return findSongShape(music, row.track, outputRate, framesOf(options.start + options.timeLimit, outputRate), cancel);
}

std::string durationText(std::uint32_t frames) {
    const std::uint64_t millis = std::uint64_t{frames} * 1000 / outputRate;
    return fmt::format("{}:{:02}.{:03}", millis / 60000, millis / 1000 % 60, millis % 1000);
}

OfflineRender::OfflineRender(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music,
                             const RenderOptions& options, RenderControl control)
    : OfflineRender(row, music, options, control, findShape(row, *music, options, control.stopRequested)) {}

OfflineRender::OfflineRender(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music,
                             const RenderOptions& options, RenderControl control, const SongShape& shape)
    : row(row), music(std::move(music)), control(std::move(control)),
      plan(planRender(shape, options, outputRate)), volume(options.volume) {}

AudioFileWriter::Setup OfflineRender::audioSetup() const {
    AudioFileWriter::Setup setup;
    setup.sampleRate = outputRate;
    if (!plan.shape.cancelled)
        setup.maxFrames = plan.audioUpTo(plan.ending == RenderPlan::Ending::Ends
                                             ? std::uint64_t{plan.songEnd} + plan.tailLimit
                                             : plan.audioEnd);
    // The loop, from where the audio begins; none when that is past the loop's start.
    if (plan.loops() && plan.audioStart <= plan.shape.loopStart)
        setup.loop = AudioFileWriter::Loop{plan.shape.loopStart - plan.audioStart, plan.shape.loopEnd - plan.audioStart};
    setup.tags.title = row.name;
    setup.tags.album = "Kest";
    setup.tags.trackNumber = trackNumberOf(row);
    setup.tags.software = kestplayNameAndVersion;
    setup.tags.genre = "Video Game Music";
    setup.tags.comment = describePlan(row, plan);
    return setup;
}

RenderOutcome OfflineRender::render(const OfflineOutputs& outputs) {
    TrackRenderer track(row, *music, plan, {outputs.recorder, outputs.audio != nullptr}, volume);
    std::vector<std::int16_t> buffer(2 * std::size_t{track.stepFrames()});
    bool interrupted = false;
    for (;;) {
        if (stopRequested(control)) {
            interrupted = true;
            break;
        }
        if ((outputs.audio != nullptr && outputs.audio->hasFailed()) || track.finished())
            break;
        const std::uint32_t from = track.position();
        const std::uint32_t audio = track.render(buffer.data(), track.stepFrames());
        // Before the audio's start, rendered but not written.
        const std::uint32_t unheard = std::min(audio, plan.audioStart - std::min(plan.audioStart, from));
        if (outputs.audio != nullptr && audio > unheard)
            outputs.audio->write(buffer.data() + 2 * std::size_t{unheard}, audio - unheard);
        if (control.progress)
            control.progress(track.position());
    }
    const RenderOutcome outcome = track.finish(interrupted);
    if (outputs.recorder != nullptr)
        outputs.recorder->setTag(recordingTag(row, outcome));
    return outcome;
}

Gd3Tag OfflineRender::recordingTag(const MusicTrackEntry& row, const RenderOutcome& outcome) {
    Gd3Tag tag;
    tag.trackName = row.name;
    tag.gameName = "Kest";
    tag.systemName = "IBM PC/AT";
    tag.ripper = kestplayNameAndVersion;
    tag.notes = describeOutcome(row, outcome);
    return tag;
}
