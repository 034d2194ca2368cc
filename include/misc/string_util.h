#pragma once

#include <string>
#include <vector>

// The pieces of `text` between the matches of the regular expression `delimiter`
// (ECMAScript grammar), in order. Empty pieces are kept, except an empty remainder after
// the last match; a text without any match is its own only piece, even when empty.
// Throws std::regex_error for an invalid pattern.
std::vector<std::string> splitStringToStringVector(const std::string& text, const std::string& delimiter);
