#pragma once

// Resolves names below the operating system's folders for application data, inside the
// application's own directory "vantor", and can create the directories on the way.
//
// fnkdat(subPath, result, resultSize, mode) writes the path for `subPath` (may be null) into
// `result`, a buffer of `resultSize` bytes, always zero-terminated. Returns 0 on success, -1
// on failure with errno set: EINVAL for a mode that cannot be served or a missing buffer
// (result then holds the empty text), ENOMEM when the path does not fit (result holds the
// pieces that fitted whole), or the errno of a directory that could not be made.
//
// On Linux the current user's folder is $XDG_DATA_HOME, or ~/.local/share when that is unset,
// empty or relative; the shared folder is the first entry of $XDG_DATA_DIRS when that is an
// absolute path, otherwise /usr/local/share. The result is folder + "/vantor/" + subPath.
//
// An absolute subPath (leading "/" or "\", or a drive letter and ":") is returned as it is.
// The program-directory fallback (modes 1, 2, 6 and 8 without creation, when the folder is
// not available: no home folder to derive the user's from) gives the executable's
// directory + subPath, with "users/<user name>/" in between for mode 8.
//
// The service keeps no state: the modes that initialise and release it are accepted and
// change nothing, so that lookups may come from any thread at any time.
//
// Mode values:
constexpr int fnkdatUserData = 8;   // below the current user's application-data folder
constexpr int fnkdatSharedData = 6; // below the folder shared by all users
constexpr int fnkdatCreate = 0x80;  // added to a lookup kind: make the directories up to the
                                    // target's parent (the target itself is not made)
constexpr int fnkdatInit = 16;      // initialise the service: nothing to do
constexpr int fnkdatRelease = 32;   // release it: nothing to do

int fnkdat(const char* subPath, char* result, int resultSize, int mode);
