#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The GD3 tag of a VGM file: eleven strings in the standard order, kept as UTF-8 here and
// stored as UTF-16LE in the file. Empty strings are allowed and stay empty.
struct Gd3Tag {
    std::string trackName;
    std::string trackNameOriginal;
    std::string gameName;
    std::string gameNameOriginal;
    std::string systemName;
    std::string systemNameOriginal;
    std::string author;
    std::string authorOriginal;
    std::string releaseDate;
    std::string ripper;
    std::string notes;
};

// The tag as it is stored after the sound data: "Gd3 ", version 1.00, the byte length of
// what follows, then the strings in UTF-16LE, each ended by a zero character. Malformed
// UTF-8 becomes U+FFFD.
std::vector<std::uint8_t> encodeGd3(const Gd3Tag& tag);
