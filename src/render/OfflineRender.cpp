#include "render/OfflineRender.h"

#include "FileClasses/adl/RateConverter.h"
#include "music/LoopFinder.h"
#include "recording/VGMrecorder.h"
#include "render/SilenceWatch.h"
#include "Version.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

bool stopRequested(const RenderControl& control) {
    return control.stopRequested && control.stopRequested();
}

// "The song loops: the loop starts at ... and lasts ...", told alike in the VGM's tag and
// the audio file's comment.
std::string loopText(const SongShape& shape) {
    return fmt::format("The song loops: the loop starts at {} (sample {}) and lasts {} ({} samples)",
                       durationText(shape.loopStart), shape.loopStart, durationText(shape.loopLength()),
                       shape.loopLength());
}

constexpr const char* neitherEndsNorRepeats = "The song neither ends nor repeats within the time limit; it is cut after";

// The order of the tests matters: a recorded loop is told even when the render was also
// interrupted, and the planned ending counts only for a render that ran undisturbed.
std::string describeOutcome(const MusicTrackEntry& row, const RenderOutcome& outcome) {
    const RenderPlan& plan = outcome.plan;
    std::string notes = fmt::format("{}, track {}. ", row.filename, row.track);
    if (outcome.loopRecorded) {
        notes += loopText(plan.shape) + ".";
    } else if (outcome.interrupted) {
        notes += fmt::format("Recording was stopped after {}.", durationText(outcome.recordingFrames));
    } else if (plan.ending == RenderPlan::Ending::Ends) {
        notes += fmt::format("The song ends by itself, after {} with its last notes dying away.",
                             durationText(outcome.recordingFrames));
    } else {
        notes += fmt::format("{} {}.", neitherEndsNorRepeats, durationText(outcome.recordingFrames));
    }
    return notes;
}

// What the audio file will hold, for its comment: told before the render, so from the plan.
std::string describePlan(const MusicTrackEntry& row, const RenderPlan& plan) {
    std::string notes = fmt::format("{}, track {}. ", row.filename, row.track);
    const double fadeSeconds = static_cast<double>(plan.audioEnd - plan.fadeStart) / musicRate;
    switch (plan.ending) {
    // Counts the whole passes before the fade: with a loop from 1000 that is 4000 frames long, a
    // fade from 9000 gives 2, and one moved forward to 8500 by the time limit gives 1.
    case RenderPlan::Ending::Loops:
        return notes + loopText(plan.shape) +
               fmt::format("; here {} passes of it, then a {:g} s fade.",
                           (plan.fadeStart - plan.shape.loopStart) / plan.shape.loopLength(), fadeSeconds);
    case RenderPlan::Ending::Ends:
        return notes + "The song ends by itself, its last notes dying away.";
    case RenderPlan::Ending::Cut:
        break;
    }
    return notes + fmt::format("{} {}, fading out over its last {:g} s.", neitherEndsNorRepeats,
                               durationText(plan.audioEnd), fadeSeconds);
}

// "7/32": the row's place in the soundtrack, counted from 1 as albums count.
std::string trackNumberOf(const MusicTrackEntry& row) {
    // Compared by content, so a copy of a table row is found too. A row that is not in the table
    // gets an empty text.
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
    // The search reaches as far as the limit in planRender(), start and time limit added together,
    // so that shape and plan agree on where the music is cut.
    return findSongShape(music, row.track, musicRate, framesOf(options.start + options.timeLimit, musicRate), cancel);
}

std::string audioDescription(int rate, DacFormat dac) {
    std::string text = fmt::format("{} Hz 16-bit stereo, {}", rate, RateConverter::describe(rate));
    // The linear sum is what the audio held before the DAC's format came in: its files keep
    // their tags as they were, byte for byte.
    if (dac == DacFormat::opl2)
        text += "; DAC: the OPL2's format (10-bit mantissa, 3-bit exponent)";
    return text;
}

std::string durationText(std::uint32_t frames) {
    // Widened before multiplying, as 32 bits would overflow past 4294967 frames. Parts of a
    // millisecond are dropped; 83456 ms becomes "1:23.456".
    const std::uint64_t millis = std::uint64_t{frames} * 1000 / musicRate;
    return fmt::format("{}:{:02}.{:03}", millis / 60000, millis / 1000 % 60, millis % 1000);
}

// The search for the shape runs within the construction, with the control's stop as its cancel.
// `music` and `control` are copied here, not moved: the order in which arguments are evaluated is
// not fixed, and a move could empty them before findShape() has read them.
OfflineRender::OfflineRender(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music,
                             const RenderOptions& options, RenderControl control)
    : OfflineRender(row, music, options, control, findShape(row, *music, options, control.stopRequested)) {}

OfflineRender::OfflineRender(const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music,
                             const RenderOptions& options, RenderControl control, const SongShape& shape)
    : row(row), music(std::move(music)), control(std::move(control)),
      plan(planRender(shape, options, musicRate)), volume(options.volume), rate(options.rate),
      dac(options.dac), heard(options.heard) {}

AudioFileWriter::Setup OfflineRender::audioSetup() const {
    AudioFileWriter::Setup setup;
    setup.sampleRate = rate;
    if (!plan.shape.cancelled)
        setup.maxFrames = plan.audioUpTo(plan.ending == RenderPlan::Ending::Ends
                                             ? std::uint64_t{plan.songEnd} + plan.tailLimit
                                             : plan.audioEnd,
                                         rate);
    // The loop in frames of the audio, from where the audio begins: none when that is past
    // the loop's start, or where a sampler's 32-bit positions do not reach.
    const std::uint64_t loopStart = plan.audioUpTo(plan.shape.loopStart, rate);
    const std::uint64_t loopEnd = plan.audioUpTo(plan.shape.loopEnd, rate);
    if (plan.loops() && plan.audioStart <= plan.shape.loopStart && loopEnd <= UINT32_MAX)
        setup.loop = AudioFileWriter::Loop{static_cast<std::uint32_t>(loopStart), static_cast<std::uint32_t>(loopEnd)};
    setup.tags.title = row.name;
    setup.tags.album = "Kest";
    setup.tags.trackNumber = trackNumberOf(row);
    setup.tags.software = kestplayNameAndVersion;
    setup.tags.genre = "Video Game Music";
    setup.tags.comment = describePlan(row, plan) + " Audio: " + audioDescription(rate, dac) + ".";
    return setup;
}

bool OfflineOutputs::anyStem() const {
    return std::any_of(stems.begin(), stems.end(), [](const AudioFileWriter* stem) { return stem != nullptr; });
}

namespace {

// The stems' buffers, and which voices rose above what an idle chip gives.
class StemBlocks {
public:
    // Only voices with a stem get a buffer, two samples to a frame. `parts` keeps raw pointers
    // into the buffers, so they must not be resized afterwards, and `frames` must be the largest
    // block that write() will be given.
    StemBlocks(const OfflineOutputs& outputs, std::uint32_t frames) : outputs(outputs) {
        for (int voice = 0; voice < oplvoice::count; ++voice) {
            if (outputs.stems[voice] == nullptr)
                continue;
            buffers[voice].resize(2 * std::size_t{frames});
            parts.voices[voice] = buffers[voice].data();
        }
    }

    const Copl::Parts& blocks() const { return parts; }

    void write(std::uint32_t frames) {
        for (int voice = 0; voice < oplvoice::count; ++voice) {
            AudioFileWriter* stem = outputs.stems[voice];
            if (stem == nullptr)
                continue;
            const auto* samples = buffers[voice].data();
            // One sample above the level marks the voice as sounding for the whole render. Quieter
            // blocks are written all the same, which keeps the stems in step with each other.
            if (std::any_of(samples, samples + 2 * std::size_t{frames},
                            [](std::int16_t s) { return std::abs(int{s}) > SilenceWatch::inaudibleLevel; }))
                sounding.add(voice);
            stem->write(samples, frames);
        }
    }

    bool anyFailed() const {
        return std::any_of(outputs.stems.begin(), outputs.stems.end(),
                           [](const AudioFileWriter* stem) { return stem != nullptr && stem->hasFailed(); });
    }

    oplvoice::VoiceSet sounding;

private:
    // Held by reference, so the outputs must outlive this object.
    const OfflineOutputs& outputs;
    std::array<std::vector<std::int16_t>, oplvoice::count> buffers;
    Copl::Parts parts;
};

} // namespace

RenderOutcome OfflineRender::render(const OfflineOutputs& outputs) {
    TrackRenderer::Outputs trackOutputs;
    trackOutputs.recorder = outputs.recorder;
    trackOutputs.audio = outputs.audio != nullptr || outputs.anyStem();
    trackOutputs.heard = heard;
    for (int voice = 0; voice < oplvoice::count; ++voice)
        if (outputs.stems[voice] != nullptr)
            trackOutputs.apart.add(voice);
    TrackRenderer track(row, *music, plan, trackOutputs, volume, rate, dac);
    std::vector<std::int16_t> buffer(2 * std::size_t{track.stepFrames()});
    StemBlocks stems(outputs, track.stepFrames());
    const bool withStems = outputs.anyStem();
    bool interrupted = false;
    // A recording alone that has grown as large as a VGM file can be has nothing more to
    // render for; with audio the render goes on, the audio holding all of the song.
    const bool recordingAlone = outputs.recorder != nullptr && outputs.audio == nullptr && !withStems;
    bool cut = false;
    for (;;) {
        // Stopped, the render still makes the audio up to where the music has got to.
        if (!interrupted && stopRequested(control)) {
            interrupted = true;
            track.stop();
        }
        if (recordingAlone && !cut && outputs.recorder->sizeLimitReached()) {
            cut = true;
            track.stop();
        }
        if ((outputs.audio != nullptr && outputs.audio->hasFailed()) || stems.anyFailed() || track.finished())
            break;
        const std::uint64_t toStart = track.audioFramesTo(plan.audioStart);
        const std::uint32_t audio = withStems ? track.render(buffer.data(), track.stepFrames(), stems.blocks())
                                              : track.render(buffer.data(), track.stepFrames());
        // Before the audio's start, rendered but not written (stems are made from the song's start).
        const auto unheard = static_cast<std::uint32_t>(std::min<std::uint64_t>(audio, toStart));
        if (outputs.audio != nullptr && audio > unheard)
            outputs.audio->write(buffer.data() + 2 * std::size_t{unheard}, audio - unheard);
        if (withStems && audio > 0)
            stems.write(audio);
        if (control.progress)
            control.progress(track.position());
    }
    RenderOutcome outcome = track.finish(interrupted);
    outcome.soundingVoices = stems.sounding;
    if (outputs.recorder != nullptr) {
        Gd3Tag tag = recordingTag(row, outcome);
        // Where the song goes on, the recording stops: the writer says so, and why.
        if (cut)
            tag.notes = fmt::format("{}, track {}.", row.filename, row.track);
        outputs.recorder->setTag(tag);
    }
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
