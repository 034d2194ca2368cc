#pragma once

#include <string>

// The directory holding the game's data: the build-time setting, or, when that is empty,
// ".", "./" or ".\", the directory of the running executable (with a trailing separator).
// Computed once and cached. Throws sdl_error when the executable's directory is unknown.
std::string getVantorDataDir();

// True when a file (not a directory) can be opened for reading at `path`. When the path as given cannot be
// opened, a file in the same directory whose name differs only in letter case is looked
// for (game files are often copied with lower-case names); when one is found, its path is
// written into `path` and the result is true. Otherwise `path` stays unchanged.
bool getCaseInsensitiveFilename(std::string& path);
