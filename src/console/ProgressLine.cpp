/*
 * Keeps one line of status text on a terminal stream, rewriting it in place. An update stores the
 * line, and show fits it to the width and writes it; message takes it away, prints its text and
 * draws it again below. At the end, finish leaves the line standing and clear wipes it. The resize
 * handler only sets a flag, so the width is measured again at the next update or followResize.
 */
#include "console/ProgressLine.h"

#include "kestplay/Plan.hpp"
#include "console/ConsoleText.h"

#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

constexpr auto updateInterval = std::chrono::milliseconds(200);
constexpr std::size_t defaultColumns = 80;

volatile std::sig_atomic_t resized = 0;
// One slot for the whole process: only one enabled ProgressLine may live at a time, or the saved
// action is overwritten.
struct sigaction previousResizeAction;

extern "C" void onResize(int) {
    resized = 1;
}

bool knowsNoEscapes() {
    const char* term = std::getenv("TERM");
    return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

} // namespace

ProgressLine::ProgressLine(std::FILE* stream, bool enabled)
    : stream(stream), enabled(enabled), plain(knowsNoEscapes()) {
    if (!enabled)
        return;
    struct sigaction action{};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &previousResizeAction);
    measure();
}

ProgressLine::~ProgressLine() {
    finish();
    if (enabled)
        sigaction(SIGWINCH, &previousResizeAction, nullptr);
}

// The width from the terminal; where it tells none (a terminal of unknown size), from
// COLUMNS, as shells set it; else the classic 80.
void ProgressLine::measure() {
    // Lowered before the size is read: a resize that arrives during the reading raises it again
    // and is measured next time.
    resized = 0;
    struct winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        width = size.ws_col;
        return;
    }
    const char* columns = std::getenv("COLUMNS");
    // Text without a leading number gives 0, which ends at the default just as an unset variable
    // does.
    const long fromEnvironment = columns != nullptr ? std::strtol(columns, nullptr, 10) : 0;
    width = fromEnvironment > 0 ? static_cast<std::size_t>(fromEnvironment) : defaultColumns;
}

// Only advises the caller; update itself draws at any time, so a change can be shown without
// waiting.
bool ProgressLine::due() const {
    return enabled && std::chrono::steady_clock::now() - lastUpdate >= updateInterval;
}

void ProgressLine::update(const std::string& text) {
    update(StatusLine().add(text));
}

void ProgressLine::update(const StatusLine& status) {
    if (!enabled)
        return;
    line = status;
    if (resized)
        measure();
    show();
    lastUpdate = std::chrono::steady_clock::now();
}

// Redraws the stored line between updates; lastUpdate stays, so the next regular update is not put
// off.
void ProgressLine::followResize() {
    if (!enabled || !resized)
        return;
    measure();
    if (shown)
        show();
}

void ProgressLine::show() {
    // One column short of the width: text up to the last column would leave the cursor
    // waiting to wrap on some terminals.
    const std::string text = line.fit(width > 1 ? width - 1 : 1);
    if (shown && text == shownText)
        return;
    // Columns, not bytes, as the blanks below must cover cells: after 30 columns, a text of 24 is
    // followed by six blanks.
    const std::size_t textWidth = ConsoleText::width(text);
    std::fputc('\r', stream);
    std::fputs(text.c_str(), stream);
    if (plain) {
        // Blanks over whatever a longer text left.
        for (std::size_t i = textWidth; i < shownWidth; ++i)
            std::fputc(' ', stream);
    } else {
        std::fputs("\x1b[K", stream);
    }
    std::fflush(stream);
    shownWidth = textWidth;
    shownText = text;
    shown = true;
}

void ProgressLine::erase() {
    if (plain) {
        std::fputc('\r', stream);
        for (std::size_t i = 0; i < shownWidth; ++i)
            std::fputc(' ', stream);
        std::fputc('\r', stream);
    } else {
        std::fputs("\r\x1b[K", stream);
    }
    // With the text forgotten, show does not skip an unchanged line. The shown flag is left alone
    // because message tests it after erasing.
    shownWidth = 0;
    shownText.clear();
}

void ProgressLine::message(const std::string& text) {
    if (shown)
        erase();
    std::fputs(text.c_str(), stream);
    // The status line must start on a row of its own; an empty text thus gives a blank row.
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stream);
    if (shown)
        show();
    else
        std::fflush(stream);
}

// Calling it again writes nothing, so the destructor may follow an explicit call.
void ProgressLine::finish() {
    if (shown) {
        std::fputc('\n', stream);
        std::fflush(stream);
    }
    shown = false;
    shownWidth = 0;
    shownText.clear();
}

void ProgressLine::clear() {
    if (shown) {
        erase();
        std::fflush(stream);
    }
    shown = false;
}

// Empty for a song without a loop; the zero length is ruled out before the division. With a loop
// of 500 frames from 1000, frame 1000 is in pass 1 and frame 2100 in pass 3 (1 + 1100 / 500).
std::string ProgressLine::loopPosition(const kestplay::SongShape& shape, std::uint32_t frame, int frequency, bool brief) {
    if (shape.kind != kestplay::SongShape::Kind::Loops || shape.loopLength() == 0)
        return {};
    const std::string loop = "loop " + ConsoleText::clock(static_cast<double>(shape.loopLength()) / frequency);
    if (frame < shape.loopStart)
        return brief ? "intro" : "intro, " + loop;
    const std::string pass = fmt::format("pass {}", 1 + (frame - shape.loopStart) / shape.loopLength());
    return brief ? pass : loop + ", " + pass;
}
