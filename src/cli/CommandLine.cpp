#include "cli/CommandLine.h"

#include "DataLayer.h"
#include "cli/Help.h"
#include "cli/JukeboxCommand.h"
#include "cli/NotesCommand.h"
#include "music/MusicTracks.h"
#include "cli/PlayCommand.h"
#include "cli/RipCommand.h"
#include "misc/QuitRequest.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Progress lines go to standard error as they are, without SDL's priority prefix.
void plainLogOutput(void*, int, SDL_LogPriority, const char* message) {
    std::fprintf(stderr, "%s\n", message);
}

// Only what every command needs. kestplay has no window, and the audio device is opened
// by real-time playback alone: starting either here would wake libraries that complain on
// machines without a display or a sound card, and tie offline rendering to the card.
void initSDL() {
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS);
}

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
};

constexpr Subcommand subcommands[] = {
    {"list", cmd_list},
    {"play", cmd_play},
    {"jukebox", cmd_jukebox},
    {"rip", cmd_rip},
    {"notes", cmd_notes},
};

int dispatch(int argc, char** argv) {
    if (argc < 2)
        return usageError("Please indicate a subcommand: list, play\n");
    for (const Subcommand& subcommand : subcommands) {
        if (std::strcmp(argv[1], subcommand.name) == 0)
            return subcommand.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "Unknown subcommand: %s\n", argv[1]);
    return usageError();
}

// Buffered output reaches a pipe or file only now; a listing that never arrived is a
// failure too (SIGPIPE is ignored, so a reader that went away shows up here as EPIPE).
int checkStandardOutput(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0)
        return status;
    std::fprintf(stderr, "kestplay: Cannot write standard output: %s\n", std::strerror(flushed ? EIO : errno));
    return 2;
}

} // namespace

int cmd_list(int argc, char** argv) {
    optind = 0; // full re-initialisation of getopt; "+" stops at the first positional argument
    if (getopt(argc, argv, "+") != -1)
        return usageError();
    if (optind != argc)
        return usageError("Bad number of positional arguments.\n");
    for (std::size_t i = 0; i < musicTracks.size(); ++i)
        std::printf("%zu - %s\n", i, musicTracks[i].name);
    return 0;
}

int kestplayMain(int argc, char** argv) {
    // Ours, before anything is opened; SDL is told to leave the signals alone.
    installQuitHandlers();
    if (const auto status = answerHelpOrVersion(argc, argv))
        return checkStandardOutput(*status);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_LogSetOutputFunction(plainLogOutput, nullptr);
    initSDL();
    Mix_Init(MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_MID);

    int status = 0;
    try {
        startDataLayer();
        status = dispatch(argc, argv);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "kestplay: %s\n", e.what());
        status = 2;
    }
    shutdownDataLayer();
    return checkStandardOutput(status);
}
