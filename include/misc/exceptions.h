#pragma once

#include "kestplay/Error.hpp"

#include <fmt/printf.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

// Data files that cannot be found, opened or read.
class io_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failing SDL call.
class sdl_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What an error tells the user beside its full text: one line saying what failed and why,
// without the place in the source where it was raised ("./data/SOUND.PAK: not a PAK
// archive (its index ends early)").
class user_text {
public:
    explicit user_text(std::string text) : text(std::move(text)) {}
    virtual ~user_text() = default;
    const std::string& userText() const noexcept { return text; }

private:
    std::string text;
};

// An exception of type Exception (catchable as that type) that also carries a user_text.
template<typename Exception>
class located : public Exception, public user_text {
public:
    located(const std::string& full, std::string plain) : Exception(full), user_text(std::move(plain)) {}
};

// Formats the message printf-style and prefixes it with "file:line: ", the file being the
// source path relative to the source root (the build maps the absolute prefix away).
template<typename... Args>
std::string formatWithLocation(const char* file, int line, const char* format, const Args&... args) {
    return fmt::sprintf("%s:%d: %s", file, line, fmt::sprintf(format, args...));
}

// Throws the formatted message with its location prefix; what the user is told is
// `userText`, or, when that is empty, the message without the prefix.
template<typename Exception, typename... Args>
[[noreturn]] void throwWithLocation(std::string userText, const char* file, int line, const char* format,
                                    const Args&... args) {
    std::string message = fmt::sprintf(format, args...);
    std::string full = fmt::sprintf("%s:%d: %s", file, line, message);
    throw located<Exception>(full, userText.empty() ? std::move(message) : std::move(userText));
}

// THROW(io_error, "Cannot find '%s'!", name) raises io_error("src/...cpp:42: Cannot find 'x'!").
#define THROW(exception, ...) throwWithLocation<exception>({}, __FILE__, __LINE__, __VA_ARGS__)
// The same with the words the user is told instead of the message:
// THROW_TELLING(std::runtime_error, "not a PAK archive", "Pakfile::readIndex(): SDL_RWread() failed!").
#define THROW_TELLING(exception, userText, ...) throwWithLocation<exception>(userText, __FILE__, __LINE__, __VA_ARGS__)

// The user text of an error, for wrapping it into another's: "path: " + reasonOf(inner).
std::string reasonOf(const std::exception& error);

// An error as the public API hands it on: its user text and its full text.
kestplay::Error publicError(const std::exception& error);
