/*
 * Prints each distinct driver message once and counts its repeats, so a fault met on every tick
 * doesn't flood the output. report() prints the counts and starts a new round.
 */
#include "FileClasses/adl/AdlibWarnings.h"

#include <algorithm>
#include <cstdarg>

void AdlibWarnings::warn(const char* format, ...) {
    if (out == nullptr)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters, so messages that differ only after that count as one.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    const auto known = std::find_if(messages.begin(), messages.end(), [&](const Message& m) { return m.text == text; });
    if (known != messages.end()) {
        ++known->repeats;
        return;
    }
    // Bounds both the list and the search through it; further messages are just counted.
    if (messages.size() >= maxDistinct) {
        ++notShown;
        return;
    }
    messages.push_back({text, 0});
    std::fprintf(out, "%s\n", text);
}

void AdlibWarnings::report() {
    if (out != nullptr) {
        for (const Message& m : messages) {
            if (m.repeats > 0)
                std::fprintf(out, "%s (recurred %llu %s)\n", m.text.c_str(), static_cast<unsigned long long>(m.repeats),
                             m.repeats == 1 ? "time" : "times");
        }
        if (notShown > 0)
            std::fprintf(out, "AdlibDriver: %llu more warnings not shown\n", static_cast<unsigned long long>(notShown));
    }
    // Cleared even when there is no output.
    messages.clear();
    notShown = 0;
}
