#pragma once

#include "console/StatusLine.h"
#include "kestplay/Plan.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// One status line at the bottom of a terminal, rewritten in place, and messages that
// scroll up above it. The line is fitted to the terminal's width, and fitted again when
// the terminal is resized, so that it never wraps onto a second line. A terminal that
// knows no escape sequences (TERM unset or "dumb") gets none: the line is rewritten with
// carriage returns and blanks alone.
//
// Shows no line when the stream is not a terminal, so that logs and pipes get no control
// characters; messages are still written there.
//
// Only one object may show a line at a time: it follows the terminal's size through
// SIGWINCH while it lives.
class ProgressLine {
public:
    // `enabled`: whether to show the line (normally: the stream is a terminal).
    ProgressLine(std::FILE* stream, bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool isEnabled() const { return enabled; }
    // True when the last update is old enough for another one (a few per second).
    bool due() const;
    void update(const std::string& text);
    void update(const StatusLine& line);
    // Shows the line again, fitted anew, when the terminal has changed its size since.
    void followResize();
    // Lines of text above the status line, which is shown again below them; the last line
    // is ended when the text does not end it.
    void message(const std::string& text);
    // Ends the line where it stands, when one was shown: it stays on the terminal.
    void finish();
    // Takes the line off the terminal, when one was shown.
    void clear();

    // The terminal's width in columns, as last seen.
    std::size_t columns() const { return width; }
    // Where the cursor stands after the line: the columns of the text shown.
    std::size_t shownColumns() const { return shownWidth; }
    // Whether the terminal takes escape sequences (else the line is rewritten plainly).
    bool usesEscapes() const { return !plain; }

    // Where `frame` lies in a song that loops: "intro, loop 0:28" before the loop, then
    // "loop 0:28, pass 2"; `brief`: "intro", then "pass 2". Empty for a song that does
    // not loop.
    static std::string loopPosition(const kestplay::SongShape& shape, std::uint32_t frame, int frequency, bool brief = false);

private:
    void show();
    void erase();
    void measure();

    std::FILE* stream;
    bool enabled;
    bool plain;                 // no escape sequences
    std::size_t width = 80;
    StatusLine line;            // the last line asked for
    std::string shownText;      // the text on the terminal
    std::size_t shownWidth = 0; // its width
    bool shown = false;
    std::chrono::steady_clock::time_point lastUpdate{};
};
