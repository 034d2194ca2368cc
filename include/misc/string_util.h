#pragma once

#include <string>
#include <string_view>
#include <vector>

// The pieces of `text` between the matches of the regular expression `delimiter`
// (ECMAScript grammar), in order. Empty pieces are kept, except an empty remainder after
// the last match; a text without any match is its own only piece, even when empty.
// Throws std::regex_error for an invalid pattern.
std::vector<std::string> splitStringToStringVector(const std::string& text, const std::string& delimiter);

// Whether `text` ends with `suffix` in any letter case; `suffix` is given in lower case
// (".vgz", ".flac").
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix);

// Whether `a` and `b` are the same text in any letter case (ASCII letters).
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// `text` with its ASCII letters in lower case.
std::string lowerCase(std::string_view text);

// `text` as it may be shown on a terminal, such as a file name in a message: its control
// characters (C0, DEL and C1) and the bytes that are no part of UTF-8 as "\xNN", so that
// no escape sequence in a name reaches the terminal. Other text stays as it is.
std::string printable(std::string_view text);
