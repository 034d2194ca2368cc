#pragma once

#include <chrono>
#include <cstdio>
#include <string>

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

private:
    std::FILE* stream;
    bool enabled;
    bool shown = false;
    std::chrono::steady_clock::time_point lastUpdate{};
};
