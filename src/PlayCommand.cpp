#include "PlayCommand.h"

#include "FileClasses/FileManager.h"
#include "FileClasses/adl/AdlibDriver.h"
#include "MusicTracks.h"
#include "ProgressLine.h"
#include "music/ADLPlayer.h"
#include "music/LoopFinder.h"
#include "recording/VGMrecorder.h"
#include "recording/WAVwriter.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <string>

namespace {

constexpr int outputFrequency = 44100;
constexpr int mixerChunkFrames = 4096;
constexpr double defaultTimeLimit = 600.0;
constexpr std::uint32_t fadeOutFrames = 10 * outputFrequency;
constexpr std::uint32_t endless = MyAdlibLogger::never;

struct PlayOptions {
    std::optional<std::string> vgmFile;
    std::optional<std::string> wavFile;
    double timeLimit = defaultTimeLimit;
    int track = 0;

    bool offline() const { return vgmFile || wavFile; }
};

// Whether two paths name one file, existing or not: writing both would garble it.
bool sameFile(const std::string& a, const std::string& b) {
    const auto canonical = [](const std::string& path, std::error_code& error) {
        const auto absolute = std::filesystem::absolute(path, error);
        return error ? absolute : std::filesystem::weakly_canonical(absolute, error);
    };
    std::error_code errorA, errorB;
    const auto canonicalA = canonical(a, errorA);
    const auto canonicalB = canonical(b, errorB);
    if (errorA || errorB)
        return a == b;
    return canonicalA == canonicalB;
}

// Parses the command line; returns the exit status of a usage error, or nothing.
std::optional<int> parseOptions(int argc, char** argv, PlayOptions& options) {
    optind = 0; // full re-initialisation; "+" stops at the first positional argument
    for (int opt; (opt = getopt(argc, argv, "+V:W:t:")) != -1;) {
        switch (opt) {
        case 'V':
            options.vgmFile = optarg;
            break;
        case 'W':
            options.wavFile = optarg;
            break;
        case 't': {
            char* end = nullptr;
            options.timeLimit = std::strtod(optarg, &end);
            if (end == optarg || *end != '\0' || !(options.timeLimit > 0) || options.timeLimit > 86400) {
                std::fputs("Invalid time limit.\n", stderr);
                return 1;
            }
            break;
        }
        default:
            return 1;
        }
    }
    if (argc - optind != 1) {
        std::fputs("Bad number of positional arguments.\n", stderr);
        return 1;
    }
    if (options.vgmFile && options.wavFile && sameFile(*options.vgmFile, *options.wavFile)) {
        std::fputs("The VGM file and the WAV file must differ.\n", stderr);
        return 1;
    }
    // Converted as atoi does, except that a number too large for it is no track at all
    // instead of whatever it would wrap around to.
    const long track = std::strtol(argv[optind], nullptr, 10);
    if (track < 0 || track >= static_cast<long>(musicTracks.size())) {
        std::fputs("Invalid track number.\n", stderr);
        return 1;
    }
    options.track = static_cast<int>(track);
    return std::nullopt;
}

Uint32 timerCallback(Uint32 interval, void*) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
    return interval;
}

// The audio device, opened exactly as asked: VGM deltas count frames at 44100 Hz, and the
// renderer writes stereo 16-bit, so the mixer must not pick another layout.
class AudioDevice {
public:
    AudioDevice() {
        if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return;
        open = Mix_OpenAudioDevice(outputFrequency, AUDIO_S16LSB, 2, mixerChunkFrames, nullptr, 0) == 0;
    }
    ~AudioDevice() { close(); }
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool isOpen() const { return open; }
    void close() {
        if (open)
            Mix_CloseAudio();
        open = false;
    }

private:
    bool open = false;
};

// How far offline rendering goes, and which part of it each output file gets.
struct RenderPlan {
    SongShape shape;
    std::uint32_t renderEnd = endless; // endless: until the song stops by itself
    std::uint32_t vgmEnd = endless;
    std::uint32_t wavEnd = endless;
    std::uint32_t fadeStart = endless;
};

RenderPlan planRender(const MusicTrackEntry& row, const PlayOptions& options) {
    const auto limit = static_cast<std::uint32_t>(std::min(options.timeLimit * outputFrequency, 4.0e9));
    RenderPlan plan;
    {
        StreamHandle stream = pFileManager->openFile(row.filename);
        plan.shape = findSongShape(stream.get(), row.track, outputFrequency, limit);
    }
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
    plan.renderEnd = std::max(options.vgmFile ? plan.vgmEnd : 0, options.wavFile ? plan.wavEnd : 0);
    return plan;
}

bool quitRequested() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

// Receives the offline render: stops it where the plan says or when the user quits, feeds
// the WAV file with its fade-out, and keeps the progress line up to date.
class OfflineRender final : public OfflineSink {
public:
    OfflineRender(const RenderPlan& plan, WAVwriter* wav, ProgressLine& progress, const char* name)
        : plan(plan), wav(wav), progress(progress), name(name) {}

    std::uint32_t framesWanted(std::uint32_t sampleTime, std::uint32_t maximum) override {
        position = sampleTime;
        if (++calls % quitCheckInterval == 0 && quitRequested())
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
    static constexpr unsigned quitCheckInterval = 64;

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
    unsigned calls = 0;
    bool quit = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// Waits in the event loop until the song has ended or SDL reports a quit.
void waitForEndOfPlayback(ADLPlayer& player, ProgressLine& progress, const char* name) {
    const Uint64 start = SDL_GetTicks64();
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        if (event.type == SDL_QUIT)
            break;
        if (event.type != SDL_USEREVENT)
            continue;
        if (!player.isMusicPlaying())
            break;
        if (progress.due())
            progress.update(fmt::format("Playing {}  {}", name,
                                        ProgressLine::formatTime(static_cast<double>(SDL_GetTicks64() - start) / 1000)));
    }
}

void renderOffline(ADLPlayer& player, const MusicTrackEntry& row, const PlayOptions& options,
                   MyAdlibLogger& logger, WAVwriter* wav, ProgressLine& progress) {
    const RenderPlan plan = planRender(row, options);
    if (plan.shape.kind == SongShape::Kind::Loops)
        logger.setLoopStart(plan.shape.loopStart);
    logger.setRecordingEnd(plan.vgmEnd);

    OfflineRender render(plan, wav, progress, row.name);
    player.changeMusicTrack(row.musicType, row.filename, row.track, true, &render);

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

} // namespace

std::uint32_t MyAdlibLogger::takeDelta(std::uint32_t time) {
    const std::uint32_t delta = haveLastTime ? time - lastTime : 0;
    lastTime = time;
    haveLastTime = true;
    return delta;
}

void MyAdlibLogger::placeLoopMarkBefore(std::uint32_t time) {
    if (loopMarked || loopStart == never || time < loopStart)
        return;
    loopMarked = true;
    const std::uint32_t delta = takeDelta(loopStart);
    if (recorder == nullptr)
        return;
    if (delta != 0)
        recorder->writeWait(delta);
    recorder->markLoopStart();
}

void MyAdlibLogger::logOPL(unsigned int time, unsigned char reg, unsigned char val) {
    if (time >= recordingEnd)
        return;
    placeLoopMarkBefore(time);
    const std::uint32_t delta = takeDelta(time);
    if (recorder == nullptr)
        return;
    if (waitForRoom)
        recorder->writeRegWaiting(delta, reg, val);
    else
        recorder->writeReg(delta, reg, val);
}

void MyAdlibLogger::finishAt(std::uint32_t frame) {
    placeLoopMarkBefore(frame);
    if (!haveLastTime || frame <= lastTime)
        return;
    const std::uint32_t delta = takeDelta(frame);
    if (recorder != nullptr)
        recorder->writeWait(delta);
}

void MyAdlibLogger::dropLoop() {
    loopStart = never;
    if (loopMarked && recorder != nullptr)
        recorder->cancelLoopStart();
    loopMarked = false;
}

int cmd_play(int argc, char** argv) {
    PlayOptions options;
    if (const auto usageStatus = parseOptions(argc, argv, options))
        return *usageStatus;
    const bool offline = options.offline();

    AudioDevice audio;
    if (!audio.isOpen() && !offline) {
        std::fprintf(stderr, "kestplay: Cannot open the audio device: %s\n", SDL_GetError());
        return 2;
    }
    if (!offline)
        SDL_AddTimer(1, timerCallback, nullptr);

    ADLPlayer player;
    VGMrecorder recorder;
    if (options.vgmFile && !recorder.openOutputFile(options.vgmFile->c_str())) {
        std::fprintf(stderr, "Cannot open VGM file '%s': %s\n", options.vgmFile->c_str(), std::strerror(errno));
        return 2;
    }
    WAVwriter wav;
    if (options.wavFile && !wav.open(options.wavFile->c_str())) {
        std::fprintf(stderr, "Cannot open WAV file '%s': %s\n", options.wavFile->c_str(), std::strerror(errno));
        return 2;
    }
    MyAdlibLogger logger(options.vgmFile ? &recorder : nullptr, offline);
    ProgressLine progress(stderr, isatty(STDERR_FILENO) == 1);
    const MusicTrackEntry& row = musicTracks[static_cast<std::size_t>(options.track)];

    {
        // However the track ends, the audio thread lets go of the logger before it goes away.
        struct LoggerRelease {
            ADLPlayer& player;
            AudioDevice& audio;
            ~LoggerRelease() {
                player.setAdlibLogger(nullptr);
                audio.close();
            }
        } release{player, audio};

        player.setAdlibLogger(&logger);
        if (offline) {
            renderOffline(player, row, options, logger, options.wavFile ? &wav : nullptr, progress);
        } else {
            player.changeMusicTrack(row.musicType, row.filename, row.track, false);
            waitForEndOfPlayback(player, progress, row.name);
        }
    }
    progress.finish();

    int status = 0;
    if (!recorder.finish()) {
        std::fprintf(stderr, "kestplay: Cannot write VGM file '%s': %s\n", options.vgmFile->c_str(),
                     recorder.errorText().c_str());
        status = 2;
    }
    if (options.wavFile && !wav.finish()) {
        std::fprintf(stderr, "kestplay: Cannot write WAV file '%s': %s\n", options.wavFile->c_str(),
                     wav.errorText().c_str());
        status = 2;
    }
    return status;
}
