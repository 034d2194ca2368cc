#pragma once

// What the tests of the public API need around it, with nothing of kestplay's own code: they
// link the shared library alone, as other programs do.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace apitest {

// The build's folder, where the demo soundtrack (SOUND.PAK) lies.
std::filesystem::path buildDirectory();

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the build's kestplay with `args` in `folder` (its per-user data folder there too),
// with SDL's dummy drivers and `environment` added; a run that overstays a minute is
// killed with its whole process group and fails the test.
Run runKestplay(const std::vector<std::string>& args, const std::filesystem::path& folder,
                const std::map<std::string, std::string>& environment = {});

// The 16-bit samples of a WAV file's data chunk, and its rate.
struct WavSamples {
    int rate = 0;
    std::vector<std::int16_t> samples;
};
WavSamples readWav(const std::filesystem::path& path);

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace apitest
