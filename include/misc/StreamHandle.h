#pragma once

#include <SDL_rwops.h>

#include <utility>

// Owns one SDL_RWops stream and closes it when destroyed or reset. Streams of data files
// are handed out in this handle so that no caller can forget to close them.
class StreamHandle {
public:
    StreamHandle() noexcept = default;
    explicit StreamHandle(SDL_RWops* stream) noexcept : stream(stream) {}
    ~StreamHandle() { reset(); }

    StreamHandle(const StreamHandle&) = delete;
    StreamHandle& operator=(const StreamHandle&) = delete;

    StreamHandle(StreamHandle&& other) noexcept : stream(other.release()) {}
    StreamHandle& operator=(StreamHandle&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    SDL_RWops* get() const noexcept { return stream; }
    explicit operator bool() const noexcept { return stream != nullptr; }

    // Gives up ownership without closing.
    SDL_RWops* release() noexcept { return std::exchange(stream, nullptr); }

    // Closes the held stream, if any, and takes `newStream` instead.
    void reset(SDL_RWops* newStream = nullptr) noexcept {
        SDL_RWops* old = std::exchange(stream, newStream);
        if (old != nullptr)
            SDL_RWclose(old);
    }

private:
    SDL_RWops* stream = nullptr;
};
