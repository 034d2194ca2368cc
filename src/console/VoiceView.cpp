#include "console/VoiceView.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double barRange = 48.0; // decibels from an empty bar to a full one
constexpr int nameWidth = 10;
// Name, note, instrument, key: the columns before the bar.
constexpr int fixedWidth = nameWidth + 6 + 7 + 5;
constexpr int shortestBar = 4;

std::string columns(int voice, const VoiceLook& look, bool muted) {
    const std::string name(kestplay::voice::name(voice));
    if (!look.present)
        return fmt::format("{:<{}}{:<6}{:<7}{:<5}", name, nameWidth, "", "", "");
    const std::string note = look.key == VoiceLook::none || kestplay::voice::isDrum(voice) ? "" : kestplay::voice::noteName(look.key);
    const std::string instrument = look.instrument == VoiceLook::none ? "" : fmt::format("ins{:>3}", look.instrument);
    return fmt::format("{:<{}}{:<6}{:<7}{:<5}", name, nameWidth, note, instrument, muted ? "mute" : look.keyed ? "on" : "off");
}

std::string bar(const VoiceLook& look, bool muted, int width) {
    const int inside = width - 2;
    const int filled = static_cast<int>(std::lround(barFill(look.level) * inside));
    return "|" + std::string(static_cast<std::size_t>(filled), muted ? ':' : '#') +
           std::string(static_cast<std::size_t>(inside - filled), ' ') + "|";
}

// Which voices get a row when not all fit: those that sound first (keyed, or with a level
// the bar shows), then those that are there but idle, then the names of those that are not;
// the rows keep the voices' order.
std::vector<int> voicesShown(const VoiceLooks& looks, int height) {
    const auto rank = [&](int voice) {
        const VoiceLook& look = looks[voice];
        if (look.present && (look.keyed || barFill(look.level) > 0))
            return 0;
        return look.present ? 1 : 2;
    };
    std::vector<int> voices(kestplay::voice::count);
    for (int voice = 0; voice < kestplay::voice::count; ++voice)
        voices[voice] = voice;
    std::stable_sort(voices.begin(), voices.end(), [&](int a, int b) { return rank(a) < rank(b); });
    voices.resize(static_cast<std::size_t>(std::clamp(height, 0, kestplay::voice::count)));
    std::sort(voices.begin(), voices.end());
    return voices;
}

} // namespace

double barFill(double level) {
    if (level <= 0)
        return 0;
    const double decibels = 20 * std::log10(std::min(level, 1.0));
    return std::clamp(1 + decibels / barRange, 0.0, 1.0);
}

std::vector<std::string> voiceViewRows(const VoiceLooks& looks, kestplay::VoiceSet muted, int width, int height) {
    std::vector<std::string> rows;
    const int usable = width - 1;
    const int barWidth = std::min(usable - fixedWidth, 42);
    for (const int voice : voicesShown(looks, height)) {
        std::string row = columns(voice, looks[voice], muted.has(voice));
        if (barWidth >= shortestBar && looks[voice].present)
            row += bar(looks[voice], muted.has(voice), barWidth);
        if (usable <= 0)
            row.clear();
        else if (static_cast<int>(row.size()) > usable)
            row.resize(static_cast<std::size_t>(usable));
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        rows.push_back(row);
    }
    return rows;
}
