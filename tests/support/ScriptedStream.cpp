/*
 * Serves scripted bytes through SDL's stream callbacks, which find their object again through the
 * pointer stored in the stream's hidden data. Seeking sets the position and may switch to the next
 * version; reading copies from the version then current and moves the position on.
 */
#include "ScriptedStream.h"

#include <algorithm>
#include <cstring>

ScriptedStream::ScriptedStream(std::vector<Bytes> versions, std::int64_t claimedSize, bool padWithZeros)
    : versions(std::move(versions)), claimedSize(claimedSize), padWithZeros(padWithZeros), stream(SDL_AllocRW()) {
    stream->size = size;
    stream->seek = seek;
    stream->read = read;
    stream->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t { return 0; };
    stream->close = [](SDL_RWops*) { return 0; };
    stream->hidden.unknown.data1 = this;
}

ScriptedStream::~ScriptedStream() {
    // The close callback frees nothing, so the stream structure lives until this call even if a
    // reader has closed it.
    SDL_FreeRW(stream);
}

std::int64_t ScriptedStream::currentSize() const {
    return claimedSize >= 0 ? claimedSize : static_cast<std::int64_t>(versions[version].size());
}

Sint64 ScriptedStream::size(SDL_RWops* rw) {
    return self(rw).currentSize();
}

Sint64 ScriptedStream::seek(SDL_RWops* rw, Sint64 offset, int whence) {
    ScriptedStream& s = self(rw);
    const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? s.position : s.currentSize();
    if (base + offset < 0)
        return -1;
    // Only a rewind after some movement switches: a second seek to 0 in a row stays on the same
    // version, and the last version repeats.
    if (whence == RW_SEEK_SET && offset == 0 && s.version + 1 < s.versions.size() && s.position > 0)
        ++s.version;
    s.position = base + offset;
    return s.position;
}

size_t ScriptedStream::read(SDL_RWops* rw, void* ptr, size_t size, size_t count) {
    ScriptedStream& s = self(rw);
    if (size == 0)
        return 0;
    const Bytes& bytes = s.versions[s.version];
    const std::int64_t end = s.padWithZeros ? s.currentSize() : static_cast<std::int64_t>(bytes.size());
    const std::int64_t available = std::max<std::int64_t>(0, end - s.position);
    // Whole items only: 10 bytes left with size 4 give 2 items, and the position stops 2 bytes
    // before the end.
    const std::size_t items = std::min<std::size_t>(count, static_cast<std::size_t>(available) / size);
    auto* out = static_cast<std::uint8_t*>(ptr);
    for (std::size_t i = 0; i < items * size; ++i, ++s.position)
        out[i] = s.position < static_cast<std::int64_t>(bytes.size()) ? bytes[static_cast<std::size_t>(s.position)] : 0;
    s.delivered += items * size;
    return items;
}
