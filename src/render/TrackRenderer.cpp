#include "render/TrackRenderer.h"

#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/CWemuopl.h"
#include "FileClasses/adl/CapturingOpl.h"
#include "FileClasses/adl/SilentOpl.h"
#include "render/Rounding.h"

#include <algorithm>
#include <memory>

namespace {

// Frames of music per rendering step. A song that ends is rendered in steps of 64 frames:
// its end, and so its tail, are found at that grain. Elsewhere the steps only pace the
// driver and the chip, whose output does not depend on them, and longer ones cost less.
constexpr std::uint32_t endingSongStep = 64;
constexpr std::uint32_t step = 1024;

bool endsWithTail(const RenderPlan& plan) {
    return plan.ending == RenderPlan::Ending::Ends;
}

// How far the outputs need the music: a song that ends, to its tail's end (found while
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
std::unique_ptr<CapturingOpl> makeChip(bool synthesise, NativeSink& sink, DacFormat dac, CapturingOpl*& chip) {
    std::unique_ptr<Copl> emulator;
    if (synthesise)
        emulator = std::make_unique<CWemuopl>(musicRate, sink, dac);
    else
        emulator = std::make_unique<SilentOpl>();
    auto capturing = std::make_unique<CapturingOpl>(std::move(emulator));
    chip = capturing.get();
    return capturing;
}

} // namespace

TrackRenderer::TrackRenderer(const MusicTrackEntry& row, const AdlFile& music, const RenderPlan& plan,
                             Outputs outputs, double volume, int rate, DacFormat dac)
    : plan(plan), outputs(outputs), volume(volume), rate(rate), step(endsWithTail(plan) ? endingSongStep : ::step),
      renderEnd(renderEndOf(plan, outputs)), silence(plan.tailLimit),
      conversion(outputs.audio ? std::make_unique<ChipConversion>(rate) : nullptr),
      // A recording waits for room in the recorder's queue rather than lose a write.
      logger(outputs.recorder, true),
      sound(music, musicRate, makeChip(outputs.audio || endsWithTail(plan), *this, dac, chip)),
      audioEnd(outputs.audio ? audioFrameAt(plan.audioEnd, rate) : 0) {
    if (outputs.audio)
        parts.voices = outputs.apart;
    for (const CapturingOpl::Write& write : chip->takeCaptured())
        told.logPlacedOPL(0, write.frame, write.reg, write.val);
    if (plan.loops())
        logger.setLoopStart(plan.shape.loopStart);
    logger.setRecordingEnd(plan.recordingEnd);
    sound.setLogger(&told);
    setHeardVoices(outputs.heard);
    sound.playTrack(static_cast<std::uint8_t>(row.track));
}

TrackRenderer::~TrackRenderer() = default;

void TrackRenderer::take(const NativeBlock& block) {
    // With voices muted, the tail of a song that ends is still told by all of them: muting
    // leaves the music's timing alone.
    if (endsWithTail(plan) && !musicEnded)
        silence.heard(block.whole != nullptr ? block.whole : block.output, block.count);
    if (conversion) {
        NativeBlock heard = block;
        heard.whole = nullptr;   // only for the watch
        conversion->take(heard);
    }
}

std::uint32_t TrackRenderer::musicPosition() const {
    return sound.getDriver().sampleTime;
}

std::uint32_t TrackRenderer::position() const {
    return musicEnded ? musicEnd : musicPosition();
}

std::uint32_t TrackRenderer::audioPosition() const {
    if (!outputs.audio)
        return position();
    return static_cast<std::uint32_t>(audioMade * musicRate / static_cast<std::uint64_t>(rate));
}

std::uint64_t TrackRenderer::audioFramesTo(std::uint32_t frame) const {
    if (!outputs.audio)
        return 0;
    const std::uint64_t at = audioFrameAt(frame, rate);
    return at > audioMade ? at - audioMade : 0;
}

bool TrackRenderer::audioToCome() const {
    return outputs.audio && audioMade < audioEnd;
}

// Looked for between steps alone, so that the end falls on the same frame whatever blocks
// are asked for.
bool TrackRenderer::reachedEnd() {
    const std::uint32_t now = musicPosition();
    if (now >= renderEnd)
        return true;
    if (now % step != 0 || sound.isPlaying())
        return false;
    return !endsWithTail(plan) || silence.diedAway(now, *chip);
}

// The audio ends here too. Only the chip goes on from here, for the audio's look-ahead,
// with no more writes: as a player of the recording hears it.
void TrackRenderer::endMusic(std::uint32_t at) {
    musicEnded = true;
    musicEnd = at;
    audioEnd = std::min(audioEnd, audioFrameAt(at, rate));
}

bool TrackRenderer::finished() {
    if (!musicEnded && reachedEnd())
        endMusic(musicPosition());
    return musicEnded && !audioToCome();
}

void TrackRenderer::stop() {
    if (!musicEnded)
        endMusic(musicPosition());
}

void TrackRenderer::stepMusic() {
    if (finished())
        return;
    // The parts the chip is asked for: the voices apart, and all of them for the watch
    // while some are muted. Its samples all come to take().
    Copl::PartSet wanted = parts;
    wanted.whole = endsWithTail(plan) && !musicEnded && heard != oplvoice::VoiceSet::all();
    if (musicEnded) {
        chip->advance(static_cast<int>(step), wanted);
        return;
    }
    const std::uint32_t from = musicPosition();
    const std::uint32_t frames = std::min(step - from % step, renderEnd - from);
    sound.advance(static_cast<int>(frames), wanted);
}

std::uint32_t TrackRenderer::render(std::int16_t* out, std::uint32_t frames, double listenerVolume) {
    return renderAudio(out, frames, nullptr, listenerVolume);
}

std::uint32_t TrackRenderer::render(std::int16_t* out, std::uint32_t frames, const Copl::Parts& voices,
                                    double listenerVolume) {
    return renderAudio(out, frames, &voices, listenerVolume);
}

std::uint32_t TrackRenderer::renderAudio(std::int16_t* out, std::uint32_t frames, const Copl::Parts* voices,
                                         double listenerVolume) {
    const double gain = volume * listenerVolume;
    std::uint32_t made = 0;
    while (made < frames) {
        if (!audioToCome()) {
            if (!finished())
                stepMusic();
            break;
        }
        const auto ready =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(conversion->available(), audioEnd - audioMade));
        if (ready == 0) {
            stepMusic();
            continue;
        }
        const std::uint32_t n = std::min(frames - made, ready);
        std::int16_t* samples = out + 2 * std::size_t{made};
        // Each voice apart has as many frames ready as the output: they took the same samples.
        Copl::Parts own;
        for (int voice = 0; voice < oplvoice::count; ++voice)
            if (voices != nullptr && voices->voices[voice] != nullptr && parts.voices.has(voice))
                own.voices[voice] = voices->voices[voice] + 2 * std::size_t{made};
        conversion->pull(samples, own, n);
        plan.applyGain(samples, n, audioMade, gain, rate);
        applyGainToVoices(own, n, gain);
        audioMade += n;
        made += n;
    }
    return made;
}

void TrackRenderer::applyGainToVoices(const Copl::Parts& voices, std::uint32_t frames, double volume) const {
    if (volume == 1.0 && audioMade + frames <= audioFrameAt(plan.fadeStart, rate))
        return;
    std::array<short*, oplvoice::count> apart{};
    const auto end = std::copy_if(voices.voices.begin(), voices.voices.end(), apart.begin(),
                                  [](const short* voice) { return voice != nullptr; });
    if (end == apart.begin())
        return;
    // Each voice takes its share of the gained sum of the voices before it and itself:
    // rounded apart, the voices' samples would not add up to the gained mix; so they do,
    // wherever the mix is their sum.
    const double musicFramesPerFrame = static_cast<double>(musicRate) / rate;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const double g = plan.gain(static_cast<double>(audioMade + frame) * musicFramesPerFrame) * volume;
        for (std::uint32_t i = 2 * frame; i < 2 * frame + 2; ++i) {
            std::int32_t sum = 0;
            long before = 0;
            for (auto voice = apart.begin(); voice != end; ++voice) {
                sum += (*voice)[i];
                const long upTo = roundHalfAway(sum * g);
                (*voice)[i] = static_cast<short>(upTo - before);
                before = upTo;
            }
        }
    }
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
    outcome.recordingFrames = std::min(position(), plan.recordingEnd);
    outcome.audioFrames = audioMade;
    outcome.audioRate = rate;
    // A loop not recorded to its end is no loop.
    outcome.loopRecorded = plan.loops() && outcome.recordingFrames == plan.recordingEnd;
    if (plan.loops() && !outcome.loopRecorded)
        logger.dropLoop();
    logger.finishAt(outcome.recordingFrames);
    return outcome;
}
