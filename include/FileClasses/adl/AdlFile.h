#pragma once

#include <SDL_rwops.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The bytes of one ADL music file, read once and never changed afterwards: a 120-byte
// track table and the sound data behind it. Loaded once per run and shared, read-only, by
// everything that plays the file (the loop finder, the render, parallel renders); each
// sound file object takes its own copy of the sound data, which track starts patch.
class AdlFile {
public:
    static constexpr std::size_t trackTableSize = 120;
    // Byte code, tables and instruments address the sound data by 16-bit offsets: bytes
    // beyond the first 64 KiB can never be reached, so they are not read.
    static constexpr std::size_t maxSoundDataSize = 0x10000;

    // Reads the file from `stream` (which stays open and the caller's), straight into its
    // final buffer. Returns null when there is no stream, or after logging why through the
    // SDL log when the file cannot be loaded: its size is unknown or 0, it is too short to
    // hold a track table, or it cannot be read.
    static std::shared_ptr<const AdlFile> load(SDL_RWops* stream);
    // The same, but why the file cannot be loaded goes into `problem`, in words for the
    // user ("it is empty"), instead of the log.
    static std::shared_ptr<const AdlFile> load(SDL_RWops* stream, std::string& problem);

    std::span<const std::uint8_t> trackTable() const { return {bytes.data(), trackTableSize}; }
    std::span<const std::uint8_t> soundData() const {
        return {bytes.data() + trackTableSize, bytes.size() - trackTableSize};
    }

private:
    enum class Problem { None, UnknownSize, Empty, TooShort, CutShort };
    struct ProblemText {
        Problem problem;
        const char* logged;
        const char* told;
    };
    static const ProblemText& problemText(Problem problem);
    static std::shared_ptr<const AdlFile> read(SDL_RWops* stream, Problem& problem, std::int64_t& size);

    // Only load() makes one: the track table is then always there.
    struct Key {
        explicit Key() = default;
    };

public:
    AdlFile(Key, std::vector<std::uint8_t> bytes) : bytes(std::move(bytes)) {}

private:
    std::vector<std::uint8_t> bytes;
};
