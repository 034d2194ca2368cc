#include "PlayCommand.h"

#include "MusicTracks.h"
#include "MyAdlibLogger.h"
#include "OfflineRender.h"
#include "ProgressLine.h"
#include "misc/QuitRequest.h"
#include "music/ADLPlayer.h"
#include "recording/VGMrecorder.h"
#include "recording/WAVwriter.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <string>

namespace {

constexpr int outputFrequency = SoundAdlibPC::defaultFrequency;
constexpr int mixerChunkFrames = 4096;
constexpr double defaultTimeLimit = 600.0;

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

// Waits in the event loop until the song has ended or SDL reports a quit.
void waitForEndOfPlayback(ADLPlayer& player, ProgressLine& progress, const char* name) {
    const Uint64 start = SDL_GetTicks64();
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        if (event.type == SDL_QUIT)
            break;
        if (event.type != SDL_USEREVENT)
            continue;
        if (quitRequested() || !player.isMusicPlaying())
            break;
        if (progress.due())
            progress.update(fmt::format("Playing {}  {}", name,
                                        ProgressLine::formatTime(static_cast<double>(SDL_GetTicks64() - start) / 1000)));
    }
}

} // namespace

int cmd_play(int argc, char** argv) {
    PlayOptions options;
    if (const auto usageStatus = parseOptions(argc, argv, options))
        return *usageStatus;
    const bool offline = options.offline();
    const MusicTrackEntry& row = musicTracks[static_cast<std::size_t>(options.track)];
    // Read once, before any output file exists: music that cannot be loaded ends the run
    // with nothing left behind, and the loop search and the render share the same bytes.
    const std::shared_ptr<const AdlFile> music = ADLPlayer::loadMusic(row.filename);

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
            const OfflineOutputs outputs{options.vgmFile.has_value(), options.wavFile ? &wav : nullptr,
                                         options.timeLimit};
            renderOffline(player, row, *music, outputs, logger, progress);
        } else {
            player.changeMusicTrack(row.musicType, *music, row.filename, row.track, false);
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
