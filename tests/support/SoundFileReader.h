#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// An audio file read back through libsndfile: what it says of itself and its samples.
struct SoundFileContents {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;                       // libsndfile's format code
    std::vector<std::int16_t> samples;    // interleaved
    // The first sampler loop, when the file has one: start and (exclusive) end in frames.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> loop;
    // The strings libsndfile reads: title, album, track number, software, genre, date,
    // comment, by libsndfile's SF_STR_ numbers.
    std::map<int, std::string> tags;

    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// Throws std::runtime_error when libsndfile cannot open the file. A file that does not
// tell its length (a streamed FLAC) is read to its end.
SoundFileContents readSoundFile(const std::filesystem::path& path);
