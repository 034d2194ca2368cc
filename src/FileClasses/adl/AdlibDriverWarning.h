#pragma once

// The driver's message function, shared by its source files: the printf-formatted text
// and a newline on standard error. The driver goes on after it.
namespace adlibdriver {

[[gnu::format(printf, 1, 2)]] void warning(const char* format, ...);

} // namespace adlibdriver
