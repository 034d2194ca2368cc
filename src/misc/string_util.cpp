/*
 * Text helpers without shared state: splitting at a regular expression, comparing and lowering
 * letter case, and making text fit to show. Case is folded byte by byte through std::tolower, so
 * it follows the C locale and does not join the bytes of a UTF-8 letter. printable() does read
 * UTF-8: it takes the text apart with utf8SequenceAt() and escapes malformed bytes and control
 * characters.
 */
#include "misc/string_util.h"

#include <algorithm>
#include <cctype>
#include <regex>

// Empty pieces are kept at the start and in the middle but not after a closing delimiter: with ","
// the text ",a,,b," gives "", "a", "", "b". Text without a match comes back whole, as one piece.
std::vector<std::string> splitStringToStringVector(const std::string& text, const std::string& delimiter) {
    const std::regex pattern(delimiter, std::regex::ECMAScript);
    std::vector<std::string> pieces;
    auto pieceStart = text.cbegin();
    bool matched = false;
    for (auto it = std::sregex_iterator(text.cbegin(), text.cend(), pattern); it != std::sregex_iterator(); ++it) {
        matched = true;
        pieces.emplace_back(pieceStart, (*it)[0].first);
        pieceStart = (*it)[0].second;
    }
    if (!matched || pieceStart != text.cend())
        pieces.emplace_back(pieceStart, text.cend());
    return pieces;
}

// Only the text is lowered, so the suffix has to be given in lower case.
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes come first because std::equal reads as many bytes of b as a has.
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

namespace {

// The length of the UTF-8 sequence that starts `text`, 0 when it is none (a stray or
// overlong byte, a surrogate, a sequence cut short).
std::size_t utf8SequenceAt(std::string_view text) {
    // Needs at least one byte; the loop condition in printable() sees to that.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    const bool overlong = (lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xF0 && byte(1) < 0x90);
    // 0xED 0xA0 starts the surrogates at U+D800, and 0xF4 0x90 would be U+110000, past the last
    // code point.
    const bool outOfRange = (lead == 0xED && byte(1) >= 0xA0) || (lead == 0xF4 && byte(1) >= 0x90);
    return overlong || outOfRange ? 0 : length;
}

} // namespace

std::string printable(std::string_view text) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&](unsigned char byte) {
        shown += "\\x";
        shown += digits[byte >> 4];
        shown += digits[byte & 0xF];
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceAt(text.substr(i));
        const auto lead = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F.
        const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (length == 0 || lead < 0x20 || lead == 0x7F || c1) {
            // A malformed byte has length 0 and is escaped alone, so reading resumes at the very
            // next byte: 0xC3 followed by "a" gives "\xC3a".
            for (std::size_t j = 0; j < std::max<std::size_t>(length, 1); ++j)
                escape(static_cast<unsigned char>(text[i + j]));
            i += std::max<std::size_t>(length, 1);
            continue;
        }
        shown.append(text.substr(i, length));
        i += length;
    }
    return shown;
}
