/*
 * Keeps one status line on a stream, rewritten in place, and formats texts for it. due() tells a
 * caller when a new text is worth building; update() does not check the interval itself. finish()
 * ends the line with a newline if something was shown, and also runs on destruction.
 */
#include "realtime/ProgressLine.h"

#include "music/MusicTracks.h"
#include "music/SongShape.h"

#include <fmt/format.h>

namespace {
constexpr auto updateInterval = std::chrono::milliseconds(200);
}

ProgressLine::ProgressLine(std::FILE* stream, bool enabled) : stream(stream), enabled(enabled) {}

ProgressLine::~ProgressLine() {
    finish();
}

bool ProgressLine::due() const {
    return enabled && std::chrono::steady_clock::now() - lastUpdate >= updateInterval;
}

void ProgressLine::update(const std::string& text) {
    if (!enabled)
        return;
    // Carriage return, the text, then clear whatever a longer earlier text left.
    std::fprintf(stream, "\r%s\x1b[K", text.c_str());
    // The text has no newline, so a buffered stream could hold it back.
    std::fflush(stream);
    shown = true;
    lastUpdate = std::chrono::steady_clock::now();
}

void ProgressLine::finish() {
    if (shown) {
        std::fputc('\n', stream);
        std::fflush(stream);
    }
    shown = false;
}

std::string ProgressLine::formatTime(double seconds) {
    // Fractions are cut off: 125.9 gives 2:05.
    const auto whole = static_cast<long long>(seconds);
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

std::string ProgressLine::trackTitle(std::size_t row) {
    return fmt::format("{} {}", row, musicTracks.at(row).name);
}

std::string ProgressLine::loopPosition(const SongShape& shape, std::uint32_t frame, int frequency) {
    if (shape.kind != SongShape::Kind::Loops || shape.loopLength() == 0)
        return {};
    const std::string loop = "loop " + formatTime(static_cast<double>(shape.loopLength()) / frequency);
    if (frame < shape.loopStart)
        return "intro, " + loop;
    // With a loop of 500 frames from 1000, frame 1999 is in pass 2 and frame 2000 starts pass 3.
    return fmt::format("{}, pass {}", loop, 1 + (frame - shape.loopStart) / shape.loopLength());
}
