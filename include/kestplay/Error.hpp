#pragma once

#include "kestplay/Exports.h"

#include <stdexcept>
#include <string>

namespace kestplay {

// An error of the library, as it reaches the caller: what() is the full internal detail
// (with where in kestplay it arose, "src/FileClasses/Pakfile.cpp:58: ..."), userText() the
// one line a user is told ("./data/SOUND.PAK: not a PAK archive (its index ends early)").
// A program shows the user text, and the detail when asked to be verbose.
class KESTPLAY_API Error : public std::runtime_error {
public:
    Error(std::string userText, const std::string& detail);
    ~Error() override;
    Error(const Error&) = default;
    Error& operator=(const Error&) = default;

    const std::string& userText() const noexcept { return text; }
    const char* detail() const noexcept { return what(); }

private:
    std::string text;
};

} // namespace kestplay
