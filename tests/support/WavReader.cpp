/*
 * Walks the chunks of a RIFF file held in memory and checks each size against the bytes at hand
 * before it reads inside the chunk. Failures are put into WavInfo::error instead of being thrown,
 * so callers must look there before they use the other fields, which may be partly filled. Missing
 * chunks and broken frames are judged after the walk, since the format and data chunks are
 * accepted in either order.
 */
#include "WavReader.h"

#include "VgmReader.h" // readLE32

namespace {

// Has no range check of its own; readWavInfo calls it only for a format chunk known to hold at
// least 16 bytes.
std::uint16_t readLE16(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

bool hasId(const Bytes& bytes, std::size_t offset, const char* id) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(offset + 4)) == id;
}

std::uint32_t blockAlign(const WavInfo& info) {
    // Rounds a sample up to whole bytes: 2 channels of 12 bits take 2 * ((12 + 7) / 8) = 4 bytes a
    // frame.
    return std::uint32_t{info.channels} * ((info.bitsPerSample + 7u) / 8u);
}

} // namespace

std::uint32_t WavInfo::frames() const {
    const std::uint32_t align = blockAlign(*this);
    return align == 0 ? 0 : dataBytes / align;
}

WavInfo readWavInfo(const Bytes& bytes) {
    WavInfo info;
    if (bytes.size() < 12 || !hasId(bytes, 0, "RIFF") || !hasId(bytes, 8, "WAVE")) {
        info.error = "no RIFF WAVE header";
        return info;
    }
    if (readLE32(bytes, 4) != bytes.size() - 8) {
        info.error = "RIFF size " + std::to_string(readLE32(bytes, 4)) + " in a file of " +
                     std::to_string(bytes.size()) + " bytes";
        return info;
    }
    bool haveFormat = false;
    bool haveData = false;
    std::size_t at = 12;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) {
            info.error = "chunk header cut short at " + std::to_string(at);
            return info;
        }
        const std::uint32_t size = readLE32(bytes, at + 4);
        const std::size_t content = at + 8;
        // Compares with the bytes that remain, because adding an arbitrary 32-bit size to content
        // could wrap around where size_t is that narrow.
        if (size > bytes.size() - content) {
            info.error = "chunk at " + std::to_string(at) + " runs past the end of the file";
            return info;
        }
        if (hasId(bytes, at, "fmt ") && size >= 16) {
            haveFormat = true;
            info.format = readLE16(bytes, content);
            info.channels = readLE16(bytes, content + 2);
            info.sampleRate = readLE32(bytes, content + 4);
            info.bitsPerSample = readLE16(bytes, content + 14);
        } else if (hasId(bytes, at, "data")) {
            haveData = true;
            info.dataOffset = content;
            info.dataBytes = size;
        }
        // A chunk at 12 with 5 bytes of content is followed by one padding byte, so the next
        // starts at 12 + 8 + 5 + 1 = 26.
        at = content + size + (size & 1); // chunks are padded to an even length
    }
    if (at != bytes.size())
        info.error = "the last chunk's padding runs past the end of the file";
    else if (!haveFormat || !haveData)
        info.error = "no format chunk or no data chunk";
    else if (blockAlign(info) == 0 || info.dataBytes % blockAlign(info) != 0)
        info.error = "the data holds no whole number of frames";
    return info;
}
