#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Everything of a 16-bit PCM WAV file that comes before its samples, for a file whose
// length is known before the first sample: one written where nothing can be rewritten
// later, such as a pipe. The samples follow it at once (little-endian, interleaved) and
// end the file.
//
// Chunks: "fmt ", a LIST of INFO strings, "smpl" with one forward loop when one is given
// (its end exclusive, as given; stored inclusive), then "data". A file too long for the
// 32-bit sizes of RIFF is an RF64 file, its sizes in a "ds64" chunk.
struct WavStreamLayout {
    int sampleRate = 44100;
    int channels = 2;
    std::uint64_t frames = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> loop;
    // INFO chunk ids ("INAM", "IPRD", ...) with their texts; empty texts are left out.
    std::vector<std::pair<std::string, std::string>> info;
};

std::vector<std::uint8_t> wavStreamHeader(const WavStreamLayout& layout);
