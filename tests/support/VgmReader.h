#pragma once

#include "AdlBuilder.h" // Bytes, readFileBytes

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// Reads back VGM files the recorder wrote: header fields and the YM3812 command stream.

// Little-endian 32-bit number at offset; throws std::out_of_range past the end.
std::uint32_t readLE32(const Bytes& bytes, std::size_t offset);

struct VgmWrite {
    std::uint32_t delta; // samples waited since the previous write (or the start)
    std::uint8_t reg;
    std::uint8_t val;
    bool operator==(const VgmWrite&) const = default;
};
std::ostream& operator<<(std::ostream& out, const VgmWrite& write);

struct VgmCommands {
    std::vector<VgmWrite> writes;
    std::uint32_t trailingWait = 0; // samples waited after the last write
    std::uint32_t totalSamples = 0;
    bool ended = false;             // the end command 0x66 came, as the file's last byte or right before its GD3 tag
    std::string error;              // an unknown command, a truncated one, or bytes after the end other than the tag
};

// Decodes the commands 0x5A, 0x61, 0x62, 0x63 and 0x66 from offset start on.
VgmCommands decodeVgmCommands(const Bytes& bytes, std::size_t start = 0x54);

// The GD3 tag the header points at: its eleven strings, converted to UTF-8. Empty when the
// header points at none; throws std::runtime_error when the tag is malformed (wrong ident,
// version or length, a string without its end).
std::vector<std::string> readGd3(const Bytes& vgm);

// The content of a gzip file; throws std::runtime_error when it is not one.
Bytes gunzip(const Bytes& compressed);
