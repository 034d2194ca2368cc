/*
 * Decodes recorded VGM data from memory so that tests can compare it with what they expect. gunzip
 * unpacks a compressed file first; decodeVgmCommands then walks the command stream and readGd3 the
 * tag, both using readLE32 for the header's numbers. The stream decoder reports trouble in its
 * result and keeps the writes found so far, while the other readers throw.
 */
#include "VgmReader.h"

#include <zlib.h>

#include <ios>
#include <stdexcept>

std::ostream& operator<<(std::ostream& out, const VgmWrite& write) {
    // reg and val are widened to int because a stream prints 8-bit values as characters. hex stays
    // in force on a stream, so dec is restored for whatever the caller prints next.
    return out << "{wait " << std::dec << write.delta << ", reg 0x" << std::hex << int{write.reg}
               << ", val 0x" << int{write.val} << std::dec << "}";
}

std::uint32_t readLE32(const Bytes& bytes, std::size_t offset) {
    if (offset + 4 > bytes.size())
        throw std::out_of_range("readLE32 past the end");
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

VgmCommands decodeVgmCommands(const Bytes& bytes, std::size_t start) {
    VgmCommands result;
    // Waits add up here until the next write takes the sum as its delta: 0x62 and 0x63 before a
    // write give 735 + 882 = 1617.
    std::uint32_t pending = 0;
    std::size_t pos = start;
    // count includes the command byte, so the operands may be read once this returns true.
    auto need = [&](std::size_t count) {
        if (pos + count > bytes.size()) {
            result.error = "truncated command at " + std::to_string(pos);
            return false;
        }
        return true;
    };
    while (pos < bytes.size()) {
        const std::uint8_t command = bytes[pos];
        std::uint32_t wait = 0;
        switch (command) {
        case 0x5A:
            if (!need(3))
                return result;
            result.writes.push_back({pending, bytes[pos + 1], bytes[pos + 2]});
            pending = 0;
            pos += 3;
            // Skips the adding of wait below, which only the wait commands need.
            continue;
        case 0x61:
            if (!need(3))
                return result;
            wait = bytes[pos + 1] | bytes[pos + 2] << 8;
            pos += 3;
            break;
        case 0x62:
            wait = 735;
            ++pos;
            break;
        case 0x63:
            wait = 882;
            ++pos;
            break;
        case 0x66:
            ++pos;
            // Only the GD3 tag the header points at may follow the end.
            result.ended = pos == bytes.size() || (bytes.size() >= 0x18 && readLE32(bytes, 0x14) != 0 &&
                                                   pos == 0x14 + std::size_t{readLE32(bytes, 0x14)});
            if (!result.ended)
                result.error = "bytes after the end command";
            result.trailingWait = pending;
            return result;
        default:
            result.error = "unknown command " + std::to_string(command) + " at " + std::to_string(pos);
            return result;
        }
        pending += wait;
        result.totalSamples += wait;
    }
    // Reached when the bytes run out without an end command: ended is false but error is empty, so
    // a caller has to look at both.
    result.trailingWait = pending;
    return result;
}

namespace {

void appendUtf8(std::string& out, char32_t point) {
    // Shifts bind tighter than & and |, so each byte takes its own six bits. U+00E9 becomes C3 A9
    // and U+3042 becomes E3 81 82.
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | point >> 6);
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | point >> 12);
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | point >> 18);
        out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

} // namespace

std::vector<std::string> readGd3(const Bytes& vgm) {
    const std::uint32_t relative = readLE32(vgm, 0x14);
    if (relative == 0)
        return {};
    // The header stores the distance from its own field at 0x14, not from the start of the file.
    const std::size_t start = 0x14 + std::size_t{relative};
    if (start + 12 > vgm.size() || Bytes(vgm.begin() + start, vgm.begin() + start + 4) != Bytes{'G', 'd', '3', ' '})
        throw std::runtime_error("no GD3 ident where the header points");
    if (readLE32(vgm, start + 4) != 0x100)
        throw std::runtime_error("GD3 version is not 1.00");
    const std::size_t end = start + 12 + readLE32(vgm, start + 8);
    if (end > vgm.size())
        throw std::runtime_error("GD3 length runs past the end of the file");

    // The last element is the string being filled. Each zero unit closes it and opens another, so
    // a well-formed tag leaves one empty string over, which is dropped at the end.
    std::vector<std::string> strings(1);
    for (std::size_t at = start + 12; at < end; at += 2) {
        if (at + 2 > end)
            throw std::runtime_error("GD3 data of odd length");
        char32_t unit = vgm[at] | vgm[at + 1] << 8;
        if (unit == 0) {
            strings.emplace_back();
            continue;
        }
        if (unit >= 0xD800 && unit < 0xDC00 && at + 4 <= end) {
            const char32_t low = vgm[at + 2] | vgm[at + 3] << 8;
            // A surrogate pair makes one character: D83C DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5
            // = U+1F3B5.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        appendUtf8(strings.back(), unit);
    }
    if (!strings.back().empty())
        throw std::runtime_error("last GD3 string has no end");
    strings.pop_back();
    return strings;
}

Bytes gunzip(const Bytes& compressed) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    Bytes out;
    int status = Z_OK;
    while (status == Z_OK) {
        std::uint8_t piece[1 << 14];
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        status = inflate(&stream, Z_NO_FLUSH);
        // The last round may fill only part of piece, so only the bytes inflate wrote are
        // appended.
        out.insert(out.end(), piece, piece + (sizeof piece - stream.avail_out));
    }
    // Comes before the status check so that zlib's state is freed on failure too. Input that ends
    // early leaves the loop with Z_BUF_ERROR once inflate can make no progress.
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("not a complete gzip stream");
    return out;
}
