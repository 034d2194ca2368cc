/*
 * Draws rows of text below the status line and puts the cursor back on that line. Each draw
 * overwrites the one before, and the destructor erases what is left before it turns off the
 * clearing asked of Terminal. A disabled view writes nothing.
 */
#include "console/LiveView.h"

#include "console/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <fmt/format.h>

LiveView::LiveView(std::FILE* stream, bool enabled) : stream(stream), on(enabled) {
    if (on)
        Terminal::clearBelowWhenStopped(true);
}

LiveView::~LiveView() {
    erase();
    if (on)
        Terminal::clearBelowWhenStopped(false);
}

std::pair<int, int> LiveView::size() const {
    // A stream that is no terminal, or one that reports a zero size, is taken as 80 by 24.
    winsize window{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0)
        return {80, 24};
    return {window.ws_col, window.ws_row};
}

void LiveView::draw(const std::vector<std::string>& rows, std::size_t statusColumns) {
    if (!on)
        return;
    std::string text;
    for (const std::string& row : rows)
        text += "\n" + row + "\x1b[K";
    // Whatever an earlier, longer view or a narrower terminal left below.
    text += "\x1b[J";
    // A terminal takes a count of 0 as 1, so an empty move must be left out, here and for the
    // columns below.
    if (!rows.empty())
        text += fmt::format("\x1b[{}A", rows.size());
    text += "\r";
    if (statusColumns > 0)
        text += fmt::format("\x1b[{}C", statusColumns);
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
    drawn = true;
}

void LiveView::erase() {
    if (!drawn)
        return;
    std::fputs("\x1b[J", stream);
    std::fflush(stream);
    drawn = false;
}
