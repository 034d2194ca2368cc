#pragma once

#include "kestplay/Soundtrack.hpp"

#include <cstddef>
#include <optional>
#include <vector>

// The soundtrack as the program finds it (its own search), listing the archives it opens
// with their checksums, unless under -q. Throws kestplay::Error when an archive found
// cannot be read.
kestplay::Soundtrack openSoundtrack();

// When the music of none of `rows` (rows of the track table) can be found, says so once:
// what is missing, the archives and folders looked in, in order, and how to point kestplay
// at the game's data; returns the exit status then, 2. Nothing while some music is there.
std::optional<int> refuseWithoutMusic(const kestplay::Soundtrack& soundtrack, const std::vector<std::size_t>& rows);

// The soundtrack for a command that plays `rows`; nothing, with the exit status in
// `status`, when none of their music can be found (said as above).
std::optional<kestplay::Soundtrack> openSoundtrackFor(const std::vector<std::size_t>& rows, int& status);
