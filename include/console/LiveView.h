#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Rows drawn on the terminal under the status line, rewritten in place a few times a
// second: each draw overwrites the rows of the one before, line by line, and clears what
// is left below, so nothing flickers; the cursor goes back to the end of the status line,
// where the line's own updates expect it. Draws nothing when `enabled` is false (the
// stream is no terminal).
//
// While it lives, a stop (Ctrl-Z) clears the rows first; erase() clears them for good,
// as the destructor does.
class LiveView {
public:
    LiveView(std::FILE* stream, bool enabled);
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // `rows` under a status line of `statusColumns` characters, just written.
    void draw(const std::vector<std::string>& rows, std::size_t statusColumns);
    void erase();

    bool enabled() const { return on; }
    // The terminal's width and height in characters (80 by 24 when it does not say).
    std::pair<int, int> size() const;

private:
    std::FILE* stream;
    bool on;
    bool drawn = false;
};
