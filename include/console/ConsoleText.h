#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text for the console: its width in columns, cutting it to fit, the few signs beyond
// ASCII that kestplay writes, and times as a listener reads them.
namespace ConsoleText {

// The signs that read best where the console shows UTF-8, with plain ASCII in their place
// where it may not (the C locale, say): a separator dot, a times sign, an ellipsis.
struct Signs {
    std::string_view dot;
    std::string_view times;
    std::string_view ellipsis;
};
// Chosen once from the locale's variables (LC_ALL, LC_CTYPE, LANG: the first one set).
const Signs& signs();
// The choice for a given locale name ("C.UTF-8", "de_DE.utf8", "C", "").
bool localeIsUtf8(std::string_view locale);

// `text` with its ASCII letters in lower case; whether two texts are one in any letter
// case; whether `text` ends with `suffix` (given in lower case: ".ibk") in any letter case.
std::string lowerCase(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix);

// Columns that UTF-8 text takes: one per character (kestplay writes no wide ones).
std::size_t width(std::string_view text);
// The text cut to at most `columns` columns, at a character's boundary, ending in an
// ellipsis where something was cut.
std::string cut(std::string_view text, std::size_t columns);

// Whole seconds, "m:ss", the fraction dropped (an hour is "60:00").
std::string clock(double seconds);
// Frames at `rate` to the nearest tenth of a second, "m:ss.t".
std::string clockTenths(std::uint64_t frames, int rate);
// A short stretch in seconds, to a tenth, without a needless ".0": "10 s", "2.5 s".
std::string seconds(double value);

} // namespace ConsoleText
