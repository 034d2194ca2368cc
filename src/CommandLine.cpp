#include "CommandLine.h"

#include "DataLayer.h"
#include "MusicTracks.h"
#include "PlayCommand.h"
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

// Everything first; on a machine without a display or a sound card fall back to what the
// tool needs, so that `list` and offline rendering still work.
void initSDL() {
    if (SDL_Init(SDL_INIT_EVERYTHING) == 0)
        return;
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_EVENTS) == 0)
        return;
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS);
}

int dispatch(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Please indicate a subcommand: list, play\n", stderr);
        return 1;
    }
    if (std::strcmp(argv[1], "list") == 0)
        return cmd_list(argc - 1, argv + 1);
    if (std::strcmp(argv[1], "play") == 0)
        return cmd_play(argc - 1, argv + 1);
    std::fprintf(stderr, "Unknown subcommand: %s\n", argv[1]);
    return 1;
}

} // namespace

int cmd_list(int argc, char** argv) {
    optind = 0; // full re-initialisation of getopt; "+" stops at the first positional argument
    while (getopt(argc, argv, "+") != -1)
        return 1;
    if (optind != argc) {
        std::fputs("Bad number of positional arguments.\n", stderr);
        return 1;
    }
    for (std::size_t i = 0; i < musicTracks.size(); ++i)
        std::printf("%zu - %s\n", i, musicTracks[i].name);
    return 0;
}

int kestplayMain(int argc, char** argv) {
    // Ours, before anything is opened; SDL is told to leave the signals alone.
    installQuitHandlers();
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
    // Buffered output reaches a pipe or file only now; a listing that never arrived is a
    // failure too (SIGPIPE is ignored, so a reader that went away shows up here as EPIPE).
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "kestplay: Cannot write standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
        status = 2;
    }
    return status;
}
