#include "PlayCommand.h"

#include "AudioDevice.h"
#include "Help.h"
#include "MusicTracks.h"
#include "MyAdlibLogger.h"
#include "ProgressLine.h"
#include "RenderPlan.h"
#include "TrackExport.h"
#include "misc/QuitRequest.h"
#include "music/ADLPlayer.h"
#include "recording/AudioFileWriter.h"
#include "recording/OutputFiles.h"
#include "recording/VGMrecorder.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fmt/format.h>
#include <getopt.h>
#include <unistd.h>

#include <chrono>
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
constexpr double longestTimeLimit = 86400;
constexpr double longestFade = 3600;
constexpr long mostLoops = 1000;
constexpr const char* sameFileMessage = "The VGM file and the WAV file must differ.\n";

struct PlayOptions {
    std::optional<std::string> vgmFile;
    std::optional<std::string> wavFile;
    RenderOptions render;
    int track = 0;

    bool offline() const { return vgmFile || wavFile; }
};

// Whether two paths name one file: the same name, existing or not, or one existing file
// under two names. Writing both would garble it.
bool sameFile(const std::string& a, const std::string& b) {
    const auto canonical = [](const std::string& path, std::error_code& error) {
        const auto absolute = std::filesystem::absolute(path, error);
        return error ? absolute : std::filesystem::weakly_canonical(absolute, error);
    };
    std::error_code errorA, errorB;
    const auto canonicalA = canonical(a, errorA);
    const auto canonicalB = canonical(b, errorB);
    if (errorA || errorB ? a == b : canonicalA == canonicalB)
        return true;
    const auto identityA = identityOf(a);
    return identityA && identityA == identityOf(b);
}

// A number of seconds from `text`, fractions allowed, from `least` (excluded when
// `positive`) up to `most`.
std::optional<double> parseSeconds(const char* text, bool positive, double most) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(positive ? value > 0 : value >= 0) || value > most)
        return std::nullopt;
    return value;
}

std::optional<int> parseLoops(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 0 || value > mostLoops)
        return std::nullopt;
    return static_cast<int>(value);
}

enum LongOption : int { loopsOption = 256, fadeOption };

constexpr option longOptions[] = {
    {"audio", required_argument, nullptr, 'W'},
    {"loops", required_argument, nullptr, loopsOption},
    {"fade", required_argument, nullptr, fadeOption},
    {nullptr, 0, nullptr, 0},
};

// Parses the command line; returns the exit status of a usage error, or nothing.
std::optional<int> parseOptions(int argc, char** argv, PlayOptions& options) {
    optind = 0; // full re-initialisation; "+" stops at the first positional argument
    for (int opt; (opt = getopt_long(argc, argv, "+V:W:t:", longOptions, nullptr)) != -1;) {
        switch (opt) {
        case 'V':
            options.vgmFile = optarg;
            break;
        case 'W':
            options.wavFile = optarg;
            break;
        case 't': {
            const auto seconds = parseSeconds(optarg, true, longestTimeLimit);
            if (!seconds)
                return usageError("Invalid time limit.\n");
            options.render.timeLimit = *seconds;
            break;
        }
        case loopsOption: {
            const auto loops = parseLoops(optarg);
            if (!loops)
                return usageError("Invalid loop count.\n");
            options.render.loops = *loops;
            break;
        }
        case fadeOption: {
            const auto seconds = parseSeconds(optarg, false, longestFade);
            if (!seconds)
                return usageError("Invalid fade length.\n");
            options.render.fadeSeconds = *seconds;
            break;
        }
        default:
            return usageError();
        }
    }
    if (argc - optind != 1)
        return usageError("Bad number of positional arguments.\n");
    if (options.vgmFile && options.wavFile && sameFile(*options.vgmFile, *options.wavFile))
        return usageError(sameFileMessage);
    if (options.wavFile && !AudioFileWriter::formatOf(*options.wavFile)) {
        std::fprintf(stderr, "Unknown audio file type: '%s' (use %s).\n", options.wavFile->c_str(),
                     AudioFileWriter::acceptedExtensions());
        return usageError();
    }
    // Converted as atoi does, except that a number too large for it is no track at all
    // instead of whatever it would wrap around to.
    const long track = std::strtol(argv[optind], nullptr, 10);
    if (track < 0 || track >= static_cast<long>(musicTracks.size()))
        return usageError("Invalid track number.\n");
    options.track = static_cast<int>(track);
    return std::nullopt;
}

Uint32 timerCallback(Uint32 interval, void*) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
    return interval;
}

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

// Renders the track offline into the files the options name, with the progress line.
int playOffline(const PlayOptions& options, const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music) {
    ProgressLine progress(stderr, isatty(STDERR_FILENO) == 1);
    const auto started = std::chrono::steady_clock::now();
    RenderControl control;
    control.stopRequested = quitRequested;
    control.progress = [&](std::uint32_t frames) {
        if (!progress.due())
            return;
        const double audio = static_cast<double>(frames) / outputFrequency;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        progress.update(fmt::format("Rendering {}: {} of music, {:.0f}x real time", row.name,
                                    ProgressLine::formatTime(audio), wall > 0 ? audio / wall : 0.0));
    };

    TrackExport output(row, std::move(music), options.render, {options.vgmFile, options.wavFile}, control);
    if (!output.open()) {
        if (output.usageError())
            return usageError(sameFileMessage);
        for (const auto& line : output.errors())
            std::fprintf(stderr, "kestplay: %s\n", line.c_str());
        return 2;
    }
    SDL_Log("Now playing %s!", row.filename);
    output.render();
    progress.finish();
    const bool written = output.finish();
    for (const auto& line : output.errors())
        std::fprintf(stderr, "kestplay: %s\n", line.c_str());
    return written ? 0 : 2;
}

} // namespace

int cmd_play(int argc, char** argv) {
    PlayOptions options;
    if (const auto usageStatus = parseOptions(argc, argv, options))
        return *usageStatus;
    const MusicTrackEntry& row = musicTracks[static_cast<std::size_t>(options.track)];
    // Read once, before any output file exists: music that cannot be loaded ends the run
    // with nothing left behind, and the loop search and the render share the same bytes.
    std::shared_ptr<const AdlFile> music = ADLPlayer::loadMusic(row.filename);
    if (options.offline())
        return playOffline(options, row, std::move(music));

    AudioDevice audio;
    if (!audio.isOpen()) {
        std::fprintf(stderr, "kestplay: Cannot open the audio device: %s\n", audio.errorText().c_str());
        return 2;
    }
    SDL_AddTimer(1, timerCallback, nullptr);

    ADLPlayer player;
    MyAdlibLogger logger;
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
        player.changeMusicTrack(row.musicType, *music, row.filename, row.track, false);
        waitForEndOfPlayback(player, progress, row.name);
    }
    progress.finish();
    return 0;
}
