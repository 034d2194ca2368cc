/*
 * Formats warnings and hands each new text to the handler straight away, while repeats and texts
 * beyond a fixed number are only counted. A call to report sends those counts and empties the
 * list, so the same texts are shown again afterwards.
 */
#include "FileClasses/adl/AdlibWarnings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

void AdlibWarnings::warn(const char* format, ...) {
    if (!handler)
        return;
    // Longer texts are cut to 255 characters before the comparison, so warnings that differ only
    // beyond that count as repeats.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    const auto known = std::find_if(messages.begin(), messages.end(), [&](const Message& m) { return m.text == text; });
    if (known != messages.end()) {
        ++known->repeats;
        return;
    }
    if (messages.size() >= maxDistinct) {
        ++notShown;
        return;
    }
    messages.push_back({text, 0});
    tell(text);
}

void AdlibWarnings::tell(const std::string& text) const {
    handler(kestplay::Message{kestplay::MessageKind::Warning, text});
}

void AdlibWarnings::report() {
    if (handler) {
        for (const Message& m : messages) {
            if (m.repeats > 0)
                tell(fmt::format("{} (recurred {} {})", m.text, m.repeats, m.repeats == 1 ? "time" : "times"));
        }
        if (notShown > 0)
            tell(fmt::format("AdlibDriver: {} more warnings not shown", notShown));
    }
    messages.clear();
    notShown = 0;
}
