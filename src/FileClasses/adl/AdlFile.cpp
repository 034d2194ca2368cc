#include "FileClasses/adl/AdlFile.h"

#include <SDL_log.h>

#include <algorithm>

namespace {

// SDL_RWread may deliver a stream's bytes in several parts; 0 means the end or an error.
bool readFully(SDL_RWops* stream, std::uint8_t* into, std::size_t count) {
    while (count > 0) {
        const std::size_t got = SDL_RWread(stream, into, 1, count);
        if (got == 0)
            return false;
        into += got;
        count -= got;
    }
    return true;
}

} // namespace

std::shared_ptr<const AdlFile> AdlFile::load(SDL_RWops* stream) {
    if (stream == nullptr)
        return nullptr;
    const Sint64 size = SDL_RWsize(stream);
    if (size <= 0) {
        SDL_Log("SoundAdlibPC::internalLoadFile(): Cannot determine size of SDL_RWop!");
        return nullptr;
    }
    if (static_cast<std::uint64_t>(size) < trackTableSize) {
        SDL_Log("SoundAdlibPC::internalLoadFile(): File is too short to hold a track table!");
        return nullptr;
    }
    constexpr std::size_t reachable = trackTableSize + maxSoundDataSize;
    if (static_cast<std::uint64_t>(size) > reachable)
        SDL_Log("SoundAdlibPC::internalLoadFile(): File is longer than 16-bit offsets reach; only its first %zu "
                "bytes are read.",
                reachable);

    std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), reachable));
    if (!readFully(stream, bytes.data(), bytes.size())) {
        SDL_Log("SoundAdlibPC::internalLoadFile(): Cannot read from SDL_RWop!");
        return nullptr;
    }
    return std::make_shared<const AdlFile>(Key{}, std::move(bytes));
}
