/*
 * Plays the tracks named on the command line, or every row when none is named, in real time. The
 * rows gathered while parsing first decide which music must be found, then are shuffled if asked
 * and handed to the player. A usage error returns before the soundtrack is opened.
 */
#include "cli/JukeboxCommand.h"

#include "cli/CommandLineValues.h"
#include "cli/Help.h"
#include "cli/MissingMusic.h"
#include "cli/OptionParser.h"
#include "console/RealTimePlayback.h"
#include "kestplay/Options.hpp"

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

namespace {

struct JukeboxOptions {
    bool shuffle = false;
    VoiceChoice voices;
    kestplay::RenderOptions render = kestplay::defaultRenderOptions();
    std::vector<std::size_t> rows;
};

// Must differ from each code that withPlayingOptions() adds, since both kinds arrive in the same
// switch.
constexpr int shuffleOption = fadeOption + 1;

// Parses the command line; returns the exit status of a usage error, or nothing.
std::optional<int> parseOptions(int argc, char** argv, JukeboxOptions& options) {
    OptionParser parser(argc, argv, "t:", withPlayingOptions({{"shuffle", no_argument, nullptr, shuffleOption}}));
    for (int opt; (opt = parser.next()) != -1;) {
        switch (opt) {
        case shuffleOption:
            options.shuffle = true;
            break;
        default:
            if (const auto status = readSharedOption(opt, parser.value(), options.render, &options.voices))
                return status;
        }
    }
    for (const char* operand : parser.operands()) {
        std::size_t row = 0;
        if (const auto status = readTrack(operand, row))
            return status;
        // Rows keep the order typed and may repeat: operands 3 3 give two entries.
        options.rows.push_back(row);
    }
    // Checked once all options are read, because a later one can still change the choice of
    // voices.
    if (options.voices.heard().empty())
        return usageError("No voice is left to hear.\n");
    options.render.heard = options.voices.heard();
    if (options.rows.empty())
        options.rows = everyRow();
    return std::nullopt;
}

} // namespace

int cmd_jukebox(int argc, char** argv) {
    JukeboxOptions options;
    if (const auto usageStatus = parseOptions(argc, argv, options))
        return *usageStatus;
    int status = 0;
    // status is set when the result is empty, so the 0 above is not returned for a refusal.
    const auto soundtrack = openSoundtrackFor(options.rows, status);
    if (!soundtrack)
        return status;
    if (options.shuffle)
        std::shuffle(options.rows.begin(), options.rows.end(), std::mt19937(std::random_device{}()));
    return playInRealTime(*soundtrack, options.rows, options.render, true, options.voices.view);
}
