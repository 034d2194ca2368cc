#pragma once

// How much kestplay says on its way: the command line's -q and -v, set once before
// anything starts and read wherever something is printed.
//
//   Quiet    only errors: no archive listing, no progress, no "Now playing"
//   Normal   the listing, progress lines, and errors as one plain line each
//   Verbose  the same, and errors with their full internal text
enum class Verbosity { Quiet, Normal, Verbose };

void setVerbosity(Verbosity level);
Verbosity verbosity();

// Whether progress lines may be shown at all (not under -q); a progress line also needs a
// terminal.
inline bool progressWanted() {
    return verbosity() != Verbosity::Quiet;
}
