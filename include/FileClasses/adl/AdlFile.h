#pragma once

#include "kestplay/Messages.hpp"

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
//
// The file also tells where the warnings of whoever plays it go: the message handler it was
// loaded with, which the sound files made from it hand their driver's warnings to.
class AdlFile {
public:
    static constexpr std::size_t trackTableSize = 120;
    // Byte code, tables and instruments address the sound data by 16-bit offsets: bytes
    // beyond the first 64 KiB can never be reached, so they are not read.
    static constexpr std::size_t maxSoundDataSize = 0x10000;

    // Reads the file from `stream` (which stays open and the caller's), straight into its
    // final buffer. Returns null when there is no stream, or after telling `messages` why
    // when the file cannot be loaded: its size is unknown or 0, it is too short to hold a
    // track table, or it cannot be read. A file longer than the driver can reach is loaded
    // as far as it reaches, and `messages` told so.
    static std::shared_ptr<const AdlFile> load(SDL_RWops* stream, const kestplay::MessageHandler& messages = {});
    // The same, but why the file cannot be loaded goes into `problem`, in words for the
    // user ("it is empty"), instead of the messages.
    static std::shared_ptr<const AdlFile> load(SDL_RWops* stream, std::string& problem,
                                               const kestplay::MessageHandler& messages = {});

    std::span<const std::uint8_t> trackTable() const { return {bytes.data(), trackTableSize}; }
    std::span<const std::uint8_t> soundData() const {
        return {bytes.data() + trackTableSize, bytes.size() - trackTableSize};
    }
    // Where the warnings of those who play the file go.
    const kestplay::MessageHandler& messages() const { return handler; }

private:
    enum class Problem { None, UnknownSize, Empty, TooShort, CutShort };
    struct ProblemText {
        Problem problem;
        const char* logged;
        const char* told;
    };
    static const ProblemText& problemText(Problem problem);
    static std::shared_ptr<const AdlFile> read(SDL_RWops* stream, Problem& problem, std::int64_t& size,
                                               const kestplay::MessageHandler& messages);

    // Only load() makes one: the track table is then always there.
    struct Key {
        explicit Key() = default;
    };

public:
    AdlFile(Key, std::vector<std::uint8_t> bytes, kestplay::MessageHandler handler)
        : bytes(std::move(bytes)), handler(std::move(handler)) {}

private:
    std::vector<std::uint8_t> bytes;
    kestplay::MessageHandler handler;
};
