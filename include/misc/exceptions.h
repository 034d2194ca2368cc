#pragma once

#include <fmt/printf.h>

#include <stdexcept>
#include <string>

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

// Formats the message printf-style and prefixes it with "file:line: ", the file being the
// source path relative to the source root (the build maps the absolute prefix away).
template<typename... Args>
std::string formatWithLocation(const char* file, int line, const char* format, const Args&... args) {
    return fmt::sprintf("%s:%d: %s", file, line, fmt::sprintf(format, args...));
}

template<typename Exception, typename... Args>
[[noreturn]] void throwWithLocation(const char* file, int line, const char* format, const Args&... args) {
    throw Exception(formatWithLocation(file, line, format, args...));
}

// THROW(io_error, "Cannot find '%s'!", name) raises io_error("src/...cpp:42: Cannot find 'x'!").
#define THROW(exception, ...) throwWithLocation<exception>(__FILE__, __LINE__, __VA_ARGS__)
