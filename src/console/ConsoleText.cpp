/*
 * Formats text for the console: it folds case, measures and cuts UTF-8 strings, and writes times
 * as clocks. Widths are counted in code points, so cut() does not split a character's bytes. The
 * signs are Unicode or ASCII by the locale variables, chosen at the first call of signs() and kept
 * for the rest of the run.
 */
#include "console/ConsoleText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace ConsoleText {

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// LC_ALL outranks LC_CTYPE, which outranks LANG; a variable set to nothing counts as unset.
std::string_view localeName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

constexpr Signs unicodeSigns{"\u00b7", "\u00d7", "\u2026"};
constexpr Signs asciiSigns{"-", "x", "..."};

} // namespace

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lowerCase(a) == lowerCase(b);
}

// Only the text is folded, so the suffix must be given in lower case.
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && lowerCase(text.substr(text.size() - suffix.size())) == suffix;
}

bool localeIsUtf8(std::string_view locale) {
    const std::string lower = lowerCase(locale);
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

const Signs& signs() {
    static const Signs& chosen = localeIsUtf8(localeName()) ? unicodeSigns : asciiSigns;
    return chosen;
}

std::size_t width(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

std::string cut(std::string_view text, std::size_t columns) {
    if (width(text) <= columns)
        return std::string(text);
    const std::string_view ellipsis = signs().ellipsis;
    const std::size_t ellipsisWidth = width(ellipsis);
    // An ellipsis needs room for at least one character beside it. "abcdefgh" cut to 5 columns
    // becomes "ab..." with the ASCII signs; cut to 3 it is plain "abc".
    const bool withEllipsis = columns > ellipsisWidth;
    std::size_t keep = withEllipsis ? columns - ellipsisWidth : columns;
    std::size_t end = 0;
    for (; end < text.size(); ++end) {
        // keep falls only at the first byte of a character, so the loop stops at the start of the
        // first one that does not fit.
        if (!isContinuationByte(text[end]) && keep-- == 0)
            break;
    }
    std::string result(text.substr(0, end));
    if (withEllipsis)
        result += ellipsis;
    return result;
}

namespace {

std::string wholeClock(std::uint64_t seconds) {
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

} // namespace

std::string clock(double seconds) {
    return wholeClock(static_cast<std::uint64_t>(std::max(seconds, 0.0)));
}

std::string clockTenths(std::uint64_t frames, int rate) {
    const auto perSecond = static_cast<std::uint64_t>(rate);
    // Rounds to the nearest tenth before minutes are split off, so the carry reaches them: 59960
    // frames at a rate of 1000 give 600 tenths, "1:00.0".
    const std::uint64_t tenths = (frames * 10 + perSecond / 2) / perSecond;
    return fmt::format("{}.{}", wholeClock(tenths / 10), tenths % 10);
}

std::string seconds(double value) {
    // Rounded first, so 2.04 gives "2 s" and 2.26 gives "2.3 s".
    const double tenths = std::round(std::max(value, 0.0) * 10);
    if (std::fmod(tenths, 10) == 0)
        return fmt::format("{:.0f} s", tenths / 10);
    return fmt::format("{:.1f} s", tenths / 10);
}

} // namespace ConsoleText
