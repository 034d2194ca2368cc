#pragma once

#include "AdlBuilder.h"

#include <SDL_rwops.h>

#include <cstdint>
#include <vector>

// An SDL read stream with scripted faults, for the readers of streams:
// - it holds several versions of its bytes and moves on to the next one whenever it is
//   rewound to its start, as a file rewritten by another program between two loads;
// - it may claim a size other than its bytes': reads past its bytes then stop short (a
//   file cut short), or, with `padWithZeros`, deliver zeros up to the claimed size (a
//   huge file that needs no memory here).
class ScriptedStream {
public:
    explicit ScriptedStream(std::vector<Bytes> versions, std::int64_t claimedSize = -1, bool padWithZeros = false);
    ~ScriptedStream();
    ScriptedStream(const ScriptedStream&) = delete;
    ScriptedStream& operator=(const ScriptedStream&) = delete;

    SDL_RWops* get() const { return stream; }
    // Bytes delivered by all reads so far.
    std::uint64_t bytesRead() const { return delivered; }

private:
    static Sint64 size(SDL_RWops* rw);
    static Sint64 seek(SDL_RWops* rw, Sint64 offset, int whence);
    static size_t read(SDL_RWops* rw, void* ptr, size_t size, size_t count);
    static ScriptedStream& self(SDL_RWops* rw) { return *static_cast<ScriptedStream*>(rw->hidden.unknown.data1); }
    std::int64_t currentSize() const;

    std::vector<Bytes> versions;
    std::size_t version = 0;
    std::int64_t claimedSize;
    bool padWithZeros;
    std::int64_t position = 0;
    std::uint64_t delivered = 0;
    SDL_RWops* stream;
};
