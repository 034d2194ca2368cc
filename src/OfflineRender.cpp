#include "OfflineRender.h"

#include "FileClasses/adl/AdlibDriver.h"
#include "MyAdlibLogger.h"
#include "ProgressLine.h"
#include "misc/QuitRequest.h"
#include "recording/WAVwriter.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr int outputFrequency = SoundAdlibPC::defaultFrequency;
constexpr std::uint32_t fadeOutFrames = 10 * outputFrequency;
constexpr std::uint32_t endless = MyAdlibLogger::never;

// How far offline rendering goes, and which part of it each output file gets.
struct RenderPlan {
    SongShape shape;
    std::uint32_t renderEnd = endless;
    std::uint32_t vgmEnd = endless;
    std::uint32_t wavEnd = endless;
    std::uint32_t fadeStart = endless;
};

RenderPlan planRender(const MusicTrackEntry& row, const AdlFile& music, const OfflineOutputs& outputs) {
    const auto limit = static_cast<std::uint32_t>(std::min(outputs.timeLimit * outputFrequency, 4.0e9));
    RenderPlan plan;
    plan.shape = findSongShape(music, row.track, outputFrequency, limit, quitRequested);
    switch (plan.shape.kind) {
    case SongShape::Kind::Ends:
        break;
    case SongShape::Kind::Loops:
        // The recording holds the intro and one pass of the loop; the WAV file plays the
        // loop twice and fades out during a third pass.
        plan.vgmEnd = plan.shape.loopEnd;
        plan.fadeStart = plan.shape.loopStart + 2 * plan.shape.loopLength();
        plan.wavEnd = plan.fadeStart + fadeOutFrames;
        break;
    case SongShape::Kind::Unbounded:
        plan.vgmEnd = plan.wavEnd = limit;
        break;
    }
    plan.renderEnd = std::max(outputs.vgm ? plan.vgmEnd : 0, outputs.wav != nullptr ? plan.wavEnd : 0);
    // A song planned to end stops by itself, at the latest with its last tick at frame
    // `end`; should it not, the limit ends the render all the same.
    if (plan.renderEnd == endless)
        plan.renderEnd = std::max(limit, plan.shape.end + 1);
    return plan;
}

// Receives the offline render: stops it where the plan says or when the user quits, feeds
// the WAV file with its fade-out, and keeps the progress line up to date.
class OfflineRender final : public OfflineSink {
public:
    OfflineRender(const RenderPlan& plan, WAVwriter* wav, ProgressLine& progress, const char* name)
        : plan(plan), wav(wav), progress(progress), name(name) {}

    std::uint32_t framesWanted(std::uint32_t sampleTime, std::uint32_t maximum) override {
        position = sampleTime;
        if (quitRequested())
            quit = true;
        if (quit || sampleTime >= plan.renderEnd)
            return 0;
        if (progress.due())
            showProgress();
        return std::min<std::uint32_t>(maximum, plan.renderEnd - sampleTime);
    }

    void rendered(const std::int16_t* samples, std::uint32_t frames) override {
        if (wav == nullptr || position >= plan.wavEnd)
            return;
        frames = std::min(frames, plan.wavEnd - position);
        if (position + frames <= plan.fadeStart) {
            wav->write(samples, frames);
            return;
        }
        std::int16_t faded[2 * 64];
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t n = std::min<std::uint32_t>(frames - done, 64);
            for (std::uint32_t i = 0; i < n; ++i) {
                const double gain = fadeGain(position + done + i);
                faded[2 * i] = static_cast<std::int16_t>(std::lround(samples[2 * (done + i)] * gain));
                faded[2 * i + 1] = static_cast<std::int16_t>(std::lround(samples[2 * (done + i) + 1] * gain));
            }
            wav->write(faded, n);
            done += n;
        }
    }

    bool interrupted() const { return quit; }

private:
    double fadeGain(std::uint32_t frame) const {
        if (frame < plan.fadeStart)
            return 1.0;
        return std::max(0.0, 1.0 - static_cast<double>(frame - plan.fadeStart) / fadeOutFrames);
    }

    void showProgress() {
        const double audio = static_cast<double>(position) / outputFrequency;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        progress.update(fmt::format("Rendering {}: {} of music, {:.0f}x real time", name,
                                    ProgressLine::formatTime(audio), wall > 0 ? audio / wall : 0.0));
    }

    const RenderPlan& plan;
    WAVwriter* wav;
    ProgressLine& progress;
    const char* name;
    std::uint32_t position = 0;
    bool quit = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

} // namespace

void renderOffline(ADLPlayer& player, const MusicTrackEntry& row, const AdlFile& music, const OfflineOutputs& outputs,
                   MyAdlibLogger& logger, ProgressLine& progress) {
    const RenderPlan plan = planRender(row, music, outputs);
    if (plan.shape.kind == SongShape::Kind::Loops)
        logger.setLoopStart(plan.shape.loopStart);
    logger.setRecordingEnd(plan.vgmEnd);

    OfflineRender render(plan, outputs.wav, progress, row.name);
    player.changeMusicTrack(row.musicType, music, row.filename, row.track, true, &render);

    if (render.interrupted()) {
        // The file ends where the render stopped; a loop not played to its end is no loop.
        const std::uint32_t reached = std::min(player.getSoundFile()->getDriver().sampleTime, plan.vgmEnd);
        if (reached < plan.vgmEnd)
            logger.dropLoop();
        logger.finishAt(reached);
    } else if (plan.vgmEnd != endless) {
        logger.finishAt(plan.vgmEnd);
    }
}
