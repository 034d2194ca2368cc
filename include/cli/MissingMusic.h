#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// When the music of none of `rows` (rows of the track table) can be found, says so once:
// what is missing, the archives and folders looked in, in order, and how to point kestplay
// at the game's data; returns the exit status then, 2. Nothing while some music is there.
std::optional<int> refuseWithoutMusic(const std::vector<std::size_t>& rows);

// Starts the data layer for a command that plays `rows`, and refuses the run, as above,
// when none of their music can be found: the exit status then.
std::optional<int> startDataLayerFor(const std::vector<std::size_t>& rows);
