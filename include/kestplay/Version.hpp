#pragma once

#include "kestplay/Exports.h"

namespace kestplay {

// The version of the library, "0.1.0", and how kestplay names itself in --version and in
// the tags of the files it writes: "kestplay 0.1.0".
KESTPLAY_API const char* version();
KESTPLAY_API const char* nameAndVersion();

} // namespace kestplay
