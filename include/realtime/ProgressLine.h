#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct SongShape;

// One status line on a terminal, rewritten in place. Shows nothing when the stream is not
// a terminal, so that logs and pipes get no control characters.
class ProgressLine {
public:
    // `enabled`: whether to show anything (normally: the stream is a terminal).
    ProgressLine(std::FILE* stream, bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // True when the last update is old enough for another one (a few per second).
    bool due() const;
    void update(const std::string& text);
    // Ends the line, when one was shown.
    void finish();

    // "m:ss" for a number of seconds.
    static std::string formatTime(double seconds);
    // A row of the track table as `list` shows it, number and name: "16 Menu".
    static std::string trackTitle(std::size_t row);
    // Where `frame` lies in a song that loops: "intro, loop 0:28" before the loop, then
    // "loop 0:28, pass 2". Empty for a song that does not loop.
    static std::string loopPosition(const SongShape& shape, std::uint32_t frame, int frequency);

private:
    std::FILE* stream;
    bool enabled;
    bool shown = false;
    std::chrono::steady_clock::time_point lastUpdate{};
};
