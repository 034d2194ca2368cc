/*
 * Splits strings at a pattern and compares or lowers them byte by byte, without regard to letter
 * case.
 */
#include "misc/string_util.h"

#include <algorithm>
#include <cctype>
#include <regex>

std::vector<std::string> splitStringToStringVector(const std::string& text, const std::string& delimiter) {
    // The delimiter is a regular expression, so characters such as "." or "|" must be escaped to
    // be taken literally.
    const std::regex pattern(delimiter, std::regex::ECMAScript);
    std::vector<std::string> pieces;
    auto pieceStart = text.cbegin();
    bool matched = false;
    for (auto it = std::sregex_iterator(text.cbegin(), text.cend(), pattern); it != std::sregex_iterator(); ++it) {
        matched = true;
        pieces.emplace_back(pieceStart, (*it)[0].first);
        pieceStart = (*it)[0].second;
    }
    // An empty piece at the end is dropped, one at the start is kept: "a,b," gives "a" and "b",
    // ",a" gives "" and "a". Text without a match comes back whole, even when empty.
    if (!matched || pieceStart != text.cend())
        pieces.emplace_back(pieceStart, text.cend());
    return pieces;
}

// Only `text` is lowered, so `suffix` must be given in lower case.
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}
