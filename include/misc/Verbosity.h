#pragma once

// How much kestplay says on its way: the command line's -q and -v, set before anything
// starts and read wherever something is printed. The two are independent, so that they
// combine (-q -v: only errors, in full):
//
//   quiet     only errors: no archive listing, no progress, no "Now playing"
//   verbose   errors with their full internal text, after the plain one
//
// Neither: the listing, progress lines, and errors as one plain line each.
void setQuiet(bool quiet);
void setVerbose(bool verbose);
bool isQuiet();
bool isVerbose();

// Whether progress lines may be shown at all (not under -q); a progress line also needs a
// terminal.
inline bool progressWanted() {
    return !isQuiet();
}
