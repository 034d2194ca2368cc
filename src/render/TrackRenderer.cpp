#include "render/TrackRenderer.h"

#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/CWemuopl.h"
#include "FileClasses/adl/CapturingOpl.h"
#include "FileClasses/adl/SilentOpl.h"

#include <algorithm>
#include <memory>

namespace {

// Frames per rendering step. A song that ends is rendered in steps of 64 frames: its end,
// and so its tail, are found at that grain. Elsewhere the steps only pace the driver and
// the chip, whose output does not depend on them, and longer ones cost less.
constexpr std::uint32_t endingSongStep = 64;
constexpr std::uint32_t step = 1024;

bool endsWithTail(const RenderPlan& plan) {
    return plan.ending == RenderPlan::Ending::Ends;
}

// How far the outputs need the track: a song that ends, to its tail's end (found while
// rendering); any other, to where the last of its outputs ends.
std::uint32_t renderEndOf(const RenderPlan& plan, const TrackRenderer::Outputs& outputs) {
    if (plan.shape.cancelled)
        return 0;
    if (endsWithTail(plan))
        return plan.limit;
    return std::max(outputs.recorder != nullptr ? plan.recordingEnd : 0, outputs.audio ? plan.audioEnd : 0);
}

// Synthesis only where something listens: the audio, and the search for the tail. The
// capture keeps the writes that set the chip up, for the head of the recording.
std::unique_ptr<CapturingOpl> makeChip(bool synthesise, CapturingOpl*& chip) {
    std::unique_ptr<Copl> emulator;
    if (synthesise)
        emulator = std::make_unique<CWemuopl>(outputRate);
    else
        emulator = std::make_unique<SilentOpl>();
    auto capturing = std::make_unique<CapturingOpl>(std::move(emulator));
    chip = capturing.get();
    return capturing;
}

} // namespace

TrackRenderer::TrackRenderer(const MusicTrackEntry& row, const AdlFile& music, const RenderPlan& plan,
                             Outputs outputs, double volume)
    : plan(plan), outputs(outputs), volume(volume), step(endsWithTail(plan) ? endingSongStep : ::step),
      renderEnd(renderEndOf(plan, outputs)), silence(outputRate, plan.tailLimit),
      // A recording waits for room in the recorder's queue rather than lose a write.
      logger(outputs.recorder, true),
      sound(music, outputRate, makeChip(outputs.audio || endsWithTail(plan), chip)) {
    for (const CapturingOpl::Write& write : chip->takeCaptured())
        told.logPlacedOPL(0, write.frame, write.reg, write.val);
    if (plan.loops())
        logger.setLoopStart(plan.shape.loopStart);
    logger.setRecordingEnd(plan.recordingEnd);
    // The sound file's samples as the chip made them: the volume is applied with the fade.
    sound.setVolume(MIX_MAX_VOLUME);
    sound.setLogger(&told);
    setHeardVoices(outputs.heard);
    sound.playTrack(static_cast<std::uint8_t>(row.track));
}

TrackRenderer::~TrackRenderer() = default;

std::uint32_t TrackRenderer::position() const {
    return sound.getDriver().sampleTime;
}

bool TrackRenderer::finished() {
    ended = ended || reachedEnd();
    return ended;
}

// Looked for between steps alone, so that the end falls on the same frame whatever blocks
// are asked for.
bool TrackRenderer::reachedEnd() {
    const std::uint32_t now = position();
    if (now >= renderEnd)
        return true;
    if (now % step != 0 || sound.isPlaying())
        return false;
    return !endsWithTail(plan) || silence.diedAway(now, *chip);
}

std::uint32_t TrackRenderer::render(std::int16_t* out, std::uint32_t frames, double listenerVolume) {
    return renderSteps(out, frames, {}, listenerVolume);
}

std::uint32_t TrackRenderer::render(std::int16_t* out, std::uint32_t frames, const Copl::Parts& voices,
                                    double listenerVolume) {
    Copl::Parts parts = voices;
    parts.whole = nullptr;
    return renderSteps(out, frames, parts, listenerVolume);
}

std::uint32_t TrackRenderer::renderSteps(std::int16_t* out, std::uint32_t frames, Copl::Parts parts,
                                         double listenerVolume) {
    const double gain = volume * listenerVolume;
    const auto wanted = parts.all();
    const bool anyPart = std::any_of(wanted.begin() + 1, wanted.end(), [](short** p) { return *p != nullptr; });
    // With voices muted, the tail of a song that ends is still told by all of them: muting
    // leaves the music's timing alone.
    const bool watchWhole = endsWithTail(plan) && heard != oplvoice::VoiceSet::all();
    std::uint32_t done = 0;
    std::uint32_t audio = 0;
    while (done < frames && !finished()) {
        const std::uint32_t from = position();
        // The steps keep to a grid of their own, whatever blocks are asked for.
        const std::uint32_t n = std::min({step - from % step, frames - done, renderEnd - from});
        std::int16_t* samples = out + 2 * std::size_t{done};
        Copl::Parts at = parts.from(done);
        if (watchWhole) {
            whole.resize(2 * std::size_t{step});
            at.whole = whole.data();
        }
        if (anyPart || watchWhole)
            sound.renderParts(samples, static_cast<int>(n), at);
        else
            SoundAdlibPC::callback(&sound, reinterpret_cast<Uint8*>(samples), static_cast<int>(4 * n));
        if (endsWithTail(plan))
            silence.heard(watchWhole ? at.whole : samples, n);
        if (outputs.audio && from < plan.audioEnd) {
            const std::uint32_t heard = std::min(n, plan.audioEnd - from);
            plan.applyGain(samples, heard, from, gain);
            for (short* voice : at.voices)
                if (voice != nullptr)
                    plan.applyGain(voice, heard, from, gain);
            audio = done + heard;
        }
        done += n;
    }
    return audio;
}

void TrackRenderer::setHeardVoices(oplvoice::VoiceSet voices) {
    if (voices == heard)
        return;
    heard = voices;
    chip->setHeardVoices(heard);
}

std::array<double, oplvoice::count> TrackRenderer::takeVoicePeaks() {
    return chip->takeVoicePeaks();
}

RenderOutcome TrackRenderer::finish(bool interrupted) {
    RenderOutcome outcome;
    outcome.plan = plan;
    outcome.interrupted = interrupted;
    const std::uint32_t reached = position();
    outcome.recordingFrames = std::min(reached, plan.recordingEnd);
    outcome.audioFrames = std::min(reached, plan.audioEnd);
    // A loop not recorded to its end is no loop.
    outcome.loopRecorded = plan.loops() && outcome.recordingFrames == plan.recordingEnd;
    if (plan.loops() && !outcome.loopRecorded)
        logger.dropLoop();
    logger.finishAt(outcome.recordingFrames);
    return outcome;
}
