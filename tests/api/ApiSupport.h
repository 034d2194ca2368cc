#pragma once

// What the tests of the public API need around it, with nothing of kestplay's own code: they
// link the shared library alone, as other programs do.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace apitest {

// The build's folder, where the demo soundtrack (SOUND.PAK) lies.
std::filesystem::path buildDirectory();

// The 16-bit samples of a WAV file's data chunk, and its rate.
struct WavSamples {
    int rate = 0;
    std::vector<std::int16_t> samples;
};
WavSamples readWav(const std::filesystem::path& path);

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace apitest
