#pragma once

#include "kestplay/Exports.h"

#include <stdexcept>
#include <string>

namespace kestplay {

// An error of the library, as it reaches the caller: what() is the full internal detail
// (with where in kestplay it arose, "src/FileClasses/Pakfile.cpp:58: ..."), userText() the
// one line a user is told ("./data/SOUND.PAK: not a PAK archive (its index ends early)").
// A program shows the user text, and the detail when asked to be verbose; where there is
// no more to tell, the detail is the user text.
//
// The C++ API throws it for what keeps a call from doing its work, and hands it back in a
// list, errors(), where an object works on past a failure and collects what failed (an
// export's, a file set's, a rip's and its tracks', the notes'). Of other exceptions, only
// std::out_of_range from track() (Tracks.hpp) and std::bad_alloc are thrown.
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
