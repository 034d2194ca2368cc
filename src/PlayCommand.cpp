#include "PlayCommand.h"

#include "CommandLineValues.h"
#include "Help.h"
#include "MusicTracks.h"
#include "MyAdlibLogger.h"
#include "OfflineRender.h"
#include "ProgressLine.h"
#include "RealTimePlayback.h"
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
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <string>

namespace {

constexpr int outputFrequency = SoundAdlibPC::defaultFrequency;
constexpr double defaultTimeLimit = 600.0;
constexpr double longestTimeLimit = 86400;

struct PlayOptions {
    std::optional<std::string> vgmFile;
    std::optional<std::string> wavFile;
    double timeLimit = defaultTimeLimit;
    bool timeLimitGiven = false;
    std::size_t track = 0;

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
            const auto seconds = parseSeconds(optarg, true, longestTimeLimit);
            if (!seconds)
                return usageError("Invalid time limit.\n");
            options.timeLimit = *seconds;
            options.timeLimitGiven = true;
            break;
        }
        default:
            return usageError();
        }
    }
    if (argc - optind != 1)
        return usageError("Bad number of positional arguments.\n");
    if (options.vgmFile && options.wavFile && sameFile(*options.vgmFile, *options.wavFile))
        return usageError("The VGM file and the WAV file must differ.\n");
    const auto track = parseTrackNumber(argv[optind]);
    if (!track)
        return usageError("Invalid track number.\n");
    options.track = *track;
    return std::nullopt;
}

// Real time plays as long as the song does, unless a time limit was given: a loop
// forever, a song that ends to its end.
RenderOptions realTimeOptions(const PlayOptions& options) {
    RenderOptions render;
    render.loops = std::numeric_limits<int>::max();
    render.timeLimit = options.timeLimitGiven ? options.timeLimit : std::numeric_limits<double>::infinity();
    return render;
}

} // namespace

int cmd_play(int argc, char** argv) {
    PlayOptions options;
    if (const auto usageStatus = parseOptions(argc, argv, options))
        return *usageStatus;
    if (!options.offline())
        return playInRealTime({options.track}, realTimeOptions(options), false);
    const MusicTrackEntry& row = musicTracks[options.track];
    // Read once, before any output file exists: music that cannot be loaded ends the run
    // with nothing left behind, and the loop search and the render share the same bytes.
    const std::shared_ptr<const AdlFile> music = ADLPlayer::loadMusic(row.filename);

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
    MyAdlibLogger logger(options.vgmFile ? &recorder : nullptr, true);
    ProgressLine progress(stderr, isatty(STDERR_FILENO) == 1);

    player.setAdlibLogger(&logger);
    const OfflineOutputs outputs{options.vgmFile.has_value(), options.wavFile ? &wav : nullptr, options.timeLimit};
    renderOffline(player, row, *music, outputs, logger, progress);
    player.setAdlibLogger(nullptr);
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
