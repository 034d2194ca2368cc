/*
 * Gives the public API's tests the build's folder, a reader that takes the rate and samples out of
 * a WAV file held whole in memory, and a writer of raw bytes. The reader walks the chunks in file
 * order and returns at the data chunk, so a rate is found only if the format chunk comes before
 * it.
 */
#include "ApiSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace apitest {

namespace fs = std::filesystem;

fs::path buildDirectory() {
    return KESTPLAY_BINARY_DIR;
}

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

WavSamples readWav(const fs::path& path) {
    const std::string bytes = readAll(path);
    // Little-endian, from the highest byte down: 44 AC 00 00 becomes 0x0000AC44, 44100.
    const auto word = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
        return value;
    };
    WavSamples wav;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        ADD_FAILURE() << path << " is no WAV file";
        return wav;
    }
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = word(at + 4, 4);
        if (id == "fmt ")
            wav.rate = static_cast<int>(word(at + 12, 4));
        if (id == "data") {
            // A size beyond the file's end is cut to the bytes left, and an odd last byte is
            // dropped.
            const std::size_t count = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
            wav.samples.resize(count);
            std::memcpy(wav.samples.data(), bytes.data() + at + 8, 2 * count);
            return wav;
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 14.
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << path << " holds no samples";
    return wav;
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace apitest
