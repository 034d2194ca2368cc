#pragma once

#include "misc/StreamHandle.h"

#include <string>

// The directory holding the game's data: the environment's KESTPLAY_DATA_DIR when it is set
// and not empty; else the build-time setting; or, when that is empty, ".", "./" or ".\",
// the directory of the running executable (with a trailing separator), or for an
// installed executable (in a folder "bin") the data folder of the install beside it
// ("../share/kestplay") when that exists. Worked out anew at each call (nothing is kept).
// Throws sdl_error when the executable's directory is unknown.
std::string getVantorDataDir();

// A stream over the regular file at `path`, opened for reading; empty when the file cannot
// be opened or is anything else: a directory, a FIFO, a device. Opening never blocks.
StreamHandle openRegularFile(const std::string& path);

// True when a regular file can be opened for reading at `path`. When the path as given
// cannot be opened, a file in the same directory whose name differs only in letter case is
// looked for (game files are often copied with lower-case names); when one is found, its
// path is written into `path` and the result is true. Otherwise `path` stays unchanged.
bool getCaseInsensitiveFilename(std::string& path);

// True when a regular file (or a link to one) lies at `path`, whether it can be read or
// not; a name that differs only in letter case counts as getCaseInsensitiveFilename's does.
bool findRegularFile(std::string& path);
