#include "cli/JukeboxCommand.h"

#include "cli/CommandLineValues.h"
#include "cli/Help.h"
#include "music/MusicTracks.h"
#include "realtime/RealTimePlayback.h"

#include <getopt.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

namespace {

struct JukeboxOptions {
    bool shuffle = false;
    RenderOptions render = renderOptionsFromSettings();
    std::vector<std::size_t> rows;
};

constexpr int shuffleOption = fadeOption + 1;

constexpr option longOptions[] = {
    {"shuffle", no_argument, nullptr, shuffleOption},
    {"loops", required_argument, nullptr, loopsOption},
    {"fade", required_argument, nullptr, fadeOption},
    {nullptr, 0, nullptr, 0},
};

// Parses the command line; returns the exit status of a usage error, or nothing.
std::optional<int> parseOptions(int argc, char** argv, JukeboxOptions& options) {
    optind = 0; // full re-initialisation; "+" stops at the first positional argument
    for (int opt; (opt = getopt_long(argc, argv, "+t:", longOptions, nullptr)) != -1;) {
        switch (opt) {
        case shuffleOption:
            options.shuffle = true;
            break;
        case loopsOption:
        case fadeOption:
        case timeLimitOption:
            if (const auto status = readRenderOption(opt, optarg, options.render))
                return status;
            break;
        default:
            return usageError();
        }
    }
    for (int i = optind; i < argc; ++i) {
        const auto row = parseTrackNumber(argv[i]);
        if (!row)
            return usageError("Invalid track number.\n");
        options.rows.push_back(*row);
    }
    if (options.rows.empty()) {
        options.rows.resize(musicTracks.size());
        std::iota(options.rows.begin(), options.rows.end(), std::size_t{0});
    }
    return std::nullopt;
}

} // namespace

int cmd_jukebox(int argc, char** argv) {
    JukeboxOptions options;
    if (const auto usageStatus = parseOptions(argc, argv, options))
        return *usageStatus;
    if (options.shuffle)
        std::shuffle(options.rows.begin(), options.rows.end(), std::mt19937(std::random_device{}()));
    return playInRealTime(options.rows, options.render, true);
}
