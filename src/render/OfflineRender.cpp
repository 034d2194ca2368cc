#include "render/OfflineRender.h"

#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/CWemuopl.h"
#include "FileClasses/adl/SilentOpl.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "recording/MyAdlibLogger.h"
#include "music/LoopFinder.h"
#include "render/SilenceWatch.h"
#include "Version.h"
#include "FileClasses/adl/CapturingOpl.h"
#include "recording/VGMrecorder.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <cstdlib>
#include <vector>

namespace {

constexpr int outputFrequency = SoundAdlibPC::defaultFrequency;
// Frames per rendering call. A song that ends is rendered as the player renders offline,
// in steps of 64 frames: its end, and so its tail, are found at that grain. Elsewhere the
// steps only pace the driver and the chip, whose output does not depend on them, and
// longer ones cost less.
constexpr std::uint32_t endingSongStep = 64;
constexpr std::uint32_t step = 1024;

bool stopRequested(const RenderControl& control) {
    return control.stopRequested && control.stopRequested();
}

// Hands the rendered frames to the audio file, faded (in place) as the plan says and cut
// at its end.
void writeAudio(AudioFileWriter& audio, const RenderPlan& plan, std::int16_t* samples, std::uint32_t position,
                std::uint32_t frames) {
    if (position >= plan.audioEnd)
        return;
    frames = std::min(frames, plan.audioEnd - position);
    plan.applyGain(samples, frames, position);
    audio.write(samples, frames);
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
    const double fadeSeconds = static_cast<double>(plan.audioEnd - plan.fadeStart) / outputFrequency;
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
    return findSongShape(music, row.track, outputFrequency, framesOf(options.timeLimit, outputFrequency), cancel);
}

std::string durationText(std::uint32_t frames) {
    const std::uint64_t millis = std::uint64_t{frames} * 1000 / outputFrequency;
    return fmt::format("{}:{:02}.{:03}", millis / 60000, millis / 1000 % 60, millis % 1000);
}

OfflineRender::OfflineRender(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music,
                             const RenderOptions& options, RenderControl control)
    : OfflineRender(row, music, options, control, findShape(row, *music, options, control.stopRequested)) {}

OfflineRender::OfflineRender(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music,
                             const RenderOptions& options, RenderControl control, const SongShape& shape)
    : row(row), music(std::move(music)), control(std::move(control)),
      plan(planRender(shape, options, outputFrequency)), musicVolume(options.musicVolume) {}

AudioFileWriter::Setup OfflineRender::audioSetup() const {
    AudioFileWriter::Setup setup;
    if (!plan.shape.cancelled)
        setup.maxFrames = plan.ending == RenderPlan::Ending::Ends ? std::uint64_t{plan.songEnd} + plan.tailLimit
                                                                  : plan.audioEnd;
    if (plan.loops())
        setup.loop = AudioFileWriter::Loop{plan.shape.loopStart, plan.shape.loopEnd};
    setup.tags.title = row.name;
    setup.tags.album = "Kest";
    setup.tags.trackNumber = trackNumberOf(row);
    setup.tags.software = kestplayNameAndVersion;
    setup.tags.genre = "Video Game Music";
    setup.tags.comment = describePlan(row, plan);
    return setup;
}

RenderOutcome OfflineRender::render(const OfflineOutputs& outputs) {
    RenderOutcome outcome;
    outcome.plan = plan;
    const bool endsWithTail = plan.ending == RenderPlan::Ending::Ends;

    // Synthesis only where something listens: the audio, and the search for the tail.
    const bool synthesise = outputs.audio != nullptr || endsWithTail;
    std::unique_ptr<Copl> emulator;
    if (synthesise)
        emulator = std::make_unique<CWemuopl>(outputFrequency);
    else
        emulator = std::make_unique<SilentOpl>();
    auto capturing = std::make_unique<CapturingOpl>(std::move(emulator));
    CapturingOpl& chip = *capturing;
    // The logger outlives the sound file, whose driver points at it.
    MyAdlibLogger logger(outputs.recorder, true);
    SoundAdlibPC sound(*music, outputFrequency, std::move(capturing));
    sound.setVolume(musicVolume);

    for (const CapturingOpl::Write& write : chip.takeCaptured())
        logger.logOPL(0, write.reg, write.val);
    if (plan.loops())
        logger.setLoopStart(plan.shape.loopStart);
    logger.setRecordingEnd(plan.recordingEnd);
    sound.setLogger(&logger);
    sound.playTrack(static_cast<std::uint8_t>(row.track));

    std::uint32_t renderEnd = plan.limit;
    if (!endsWithTail)
        renderEnd = std::max(outputs.recorder != nullptr ? plan.recordingEnd : 0,
                             outputs.audio != nullptr ? plan.audioEnd : 0);
    if (plan.shape.cancelled)
        renderEnd = 0;

    const AdlibDriver& driver = sound.getDriver();
    SilenceWatch silence(outputFrequency, plan.tailLimit);
    const std::uint32_t framesPerCall = endsWithTail ? endingSongStep : step;
    std::vector<std::int16_t> buffer(2 * framesPerCall);
    for (;;) {
        const std::uint32_t position = driver.sampleTime;
        if (stopRequested(control)) {
            outcome.interrupted = true;
            break;
        }
        if (position >= renderEnd || (outputs.audio != nullptr && outputs.audio->hasFailed()))
            break;
        if (!sound.isPlaying()) {
            if (!endsWithTail)
                break;
            if (silence.diedAway(position, chip))
                break;
        }
        const std::uint32_t frames = std::min(framesPerCall, renderEnd - position);
        SoundAdlibPC::callback(&sound, reinterpret_cast<Uint8*>(buffer.data()), static_cast<int>(4 * frames));
        if (endsWithTail)
            silence.heard(buffer.data(), frames);
        if (outputs.audio != nullptr)
            writeAudio(*outputs.audio, plan, buffer.data(), position, frames);
        if (control.progress)
            control.progress(position + frames);
    }

    const std::uint32_t reached = driver.sampleTime;
    outcome.recordingFrames = std::min(reached, plan.recordingEnd);
    outcome.audioFrames = std::min(reached, plan.audioEnd);
    // A loop not recorded to its end is no loop.
    outcome.loopRecorded = plan.loops() && outcome.recordingFrames == plan.recordingEnd;
    if (plan.loops() && !outcome.loopRecorded)
        logger.dropLoop();
    logger.finishAt(outcome.recordingFrames);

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
