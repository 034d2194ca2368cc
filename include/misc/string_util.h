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
