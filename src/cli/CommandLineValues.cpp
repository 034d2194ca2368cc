#include "cli/CommandLineValues.h"

#include "cli/Help.h"
#include "music/MusicTracks.h"
#include "render/RenderPlan.h"
#include "settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

std::optional<std::size_t> parseTrackNumber(const char* text) {
    const long track = std::strtol(text, nullptr, 10);
    if (track < 0 || track >= static_cast<long>(musicTracks.size()))
        return std::nullopt;
    return static_cast<std::size_t>(track);
}

std::optional<double> parseSeconds(const char* text, bool positive, double most) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(positive ? value > 0 : value >= 0) || value > most)
        return std::nullopt;
    return value;
}

std::optional<long> parseWholeNumber(const char* text, long least, long most) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < least || value > most)
        return std::nullopt;
    return value;
}

std::optional<int> parseLoopCount(const char* text) {
    if (const auto loops = parseWholeNumber(text, 0, mostLoops))
        return static_cast<int>(*loops);
    return std::nullopt;
}

std::optional<int> readRenderOption(int option, const char* value, RenderOptions& options) {
    if (option == loopsOption) {
        const auto loops = parseLoopCount(value);
        if (!loops)
            return usageError("Invalid loop count.\n");
        options.loops = *loops;
    } else if (option == fadeOption) {
        const auto seconds = parseSeconds(value, false, longestFade);
        if (!seconds)
            return usageError("Invalid fade length.\n");
        options.fadeSeconds = *seconds;
    } else {
        const auto seconds = parseSeconds(value, true, longestTimeLimit);
        if (!seconds)
            return usageError("Invalid time limit.\n");
        options.timeLimit = *seconds;
    }
    return std::nullopt;
}

RenderOptions renderOptionsFromSettings() {
    RenderOptions options;
    // The music volume is on the mixer's scale, 0 to 128; more is full volume.
    constexpr int mixerFull = 128;
    options.volume = settings.audio.playMusic ? std::clamp(settings.audio.musicVolume, 0, mixerFull) / double{mixerFull}
                                              : 0.0;
    return options;
}
