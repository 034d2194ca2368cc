/*
 * Draws the voices as rows of text, one per voice, within a given width and height.
 * voiceViewRows() puts the fixed columns first, adds a level bar where there is room, and trims
 * the result. The bar's length follows decibels, through barFill().
 */
#include "realtime/VoiceView.h"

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
    const std::string name(oplvoice::name(voice));
    if (!look.present)
        return fmt::format("{:<{}}{:<6}{:<7}{:<5}", name, nameWidth, "", "", "");
    const std::string note = look.key == VoiceLook::none || oplvoice::isDrum(voice) ? "" : oplvoice::noteName(look.key);
    const std::string instrument = look.instrument == VoiceLook::none ? "" : fmt::format("ins{:>3}", look.instrument);
    // "mute" wins over the key state, so a muted voice does not show whether it is keyed.
    return fmt::format("{:<{}}{:<6}{:<7}{:<5}", name, nameWidth, note, instrument, muted ? "mute" : look.keyed ? "on" : "off");
}

std::string bar(const VoiceLook& look, bool muted, int width) {
    const int inside = width - 2;
    const int filled = static_cast<int>(std::lround(barFill(look.level) * inside));
    return "|" + std::string(static_cast<std::size_t>(filled), muted ? ':' : '#') +
           std::string(static_cast<std::size_t>(inside - filled), ' ') + "|";
}

} // namespace

double barFill(double level) {
    // Silence has no finite logarithm, so it is answered before the conversion.
    if (level <= 0)
        return 0;
    // Half of full level is about -6 dB, which fills 1 - 6/48, or roughly 0.87 of the bar; -48 dB
    // and below leave it empty.
    const double decibels = 20 * std::log10(std::min(level, 1.0));
    return std::clamp(1 + decibels / barRange, 0.0, 1.0);
}

std::vector<std::string> voiceViewRows(const VoiceLooks& looks, oplvoice::VoiceSet muted, int width, int height) {
    std::vector<std::string> rows;
    const int usable = width - 1;
    // At width 80 the 51 columns left are capped to 42, 40 of them inside the bar's ends; below
    // width 33 the bar is left out.
    const int barWidth = std::min(usable - fixedWidth, 42);
    for (int voice = 0; voice < oplvoice::count && static_cast<int>(rows.size()) < height; ++voice) {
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
