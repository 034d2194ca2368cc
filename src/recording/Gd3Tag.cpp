/*
 * Builds a Gd3 tag in memory: a signature, a version, a byte count and eleven strings. The UTF-8
 * text is decoded one code point at a time and written again as little-endian UTF-16. The strings
 * go into a buffer of their own first, because their total size precedes them.
 */
#include "recording/Gd3Tag.h"

#include <array>

namespace {

constexpr std::uint32_t gd3Version = 0x100;
constexpr char32_t replacement = 0xFFFD;

void put16(std::vector<std::uint8_t>& out, std::uint16_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Decodes the code point starting at text[at] and moves `at` past it. Overlong forms,
// surrogates, values beyond U+10FFFF and cut sequences give U+FFFD.
char32_t nextCodePoint(const std::string& text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80)
        return lead;
    int continuation = 0;
    char32_t point = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        continuation = 1, point = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        continuation = 2, point = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        continuation = 3, point = lead & 0x07, smallest = 0x10000;
    } else {
        return replacement;
    }
    for (int i = 0; i < continuation; ++i) {
        // The byte that breaks a sequence stays unread, so decoding resumes with it: C3 41 gives
        // U+FFFD and then 'A'.
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            return replacement;
        point = point << 6 | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    // The bytes C0 AF would yield 0x2F; being below 0x80, it is refused as overlong.
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return replacement;
    return point;
}

void putUtf16(std::vector<std::uint8_t>& out, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const char32_t point = nextCodePoint(text, at);
        if (point < 0x10000) {
            put16(out, static_cast<std::uint16_t>(point));
        } else {
            // U+1F600 leaves the offset 0xF600, whose upper part 0x3D and lower ten bits 0x200
            // give the pair D83D DE00.
            const char32_t offset = point - 0x10000;
            put16(out, static_cast<std::uint16_t>(0xD800 + (offset >> 10)));
            put16(out, static_cast<std::uint16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    // Empty text gets its terminator too, since a reader tells the fields apart by position alone.
    put16(out, 0);
}

} // namespace

std::vector<std::uint8_t> encodeGd3(const Gd3Tag& tag) {
    const std::array<const std::string*, 11> fields{
        &tag.trackName, &tag.trackNameOriginal, &tag.gameName,   &tag.gameNameOriginal,
        &tag.systemName, &tag.systemNameOriginal, &tag.author,    &tag.authorOriginal,
        &tag.releaseDate, &tag.ripper,           &tag.notes};
    std::vector<std::uint8_t> strings;
    for (const std::string* field : fields)
        putUtf16(strings, *field);

    std::vector<std::uint8_t> out{'G', 'd', '3', ' '};
    put32(out, gd3Version);
    // The count is in bytes and includes the terminators, so eleven empty fields give 22.
    put32(out, static_cast<std::uint32_t>(strings.size()));
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
}
