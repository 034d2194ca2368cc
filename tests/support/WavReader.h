#pragma once

#include "AdlBuilder.h" // Bytes

#include <cstddef>
#include <cstdint>
#include <string>

// Reads back WAV files by their RIFF structure, whatever wrote them: the format chunk and
// where the sample data lies, with every size checked against the file.
struct WavInfo {
    std::uint16_t format = 0; // 1: integer PCM
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::size_t dataOffset = 0;
    std::uint32_t dataBytes = 0;
    // Empty when the RIFF size, every chunk's size and the data size agree with the file
    // and the data holds whole frames.
    std::string error;

    std::uint32_t frames() const;
};

WavInfo readWavInfo(const Bytes& bytes);
