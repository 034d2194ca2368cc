#pragma once

#include "render/SoundtrackRip.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The files that index a rip, from what became of its tracks: the playlist of the VGZ
// files, with audio the playlist of the audio files, and the info text that says what the
// pack holds and how it was made.
namespace RipIndex {

inline constexpr const char* playlistName = "Kest.m3u";
inline constexpr const char* infoName = "Kest.txt";

// "Kest (FLAC).m3u".
std::string audioPlaylistName(AudioFileWriter::Format format);

// An archive the music was looked up in: its file name (no path: the text goes with the
// pack to other machines) and the MD5 of its bytes.
struct Archive {
    std::string name;
    std::string md5;
};

// The length a listener hears, in frames: a loop's intro, passes and fade as the rip's
// options say; otherwise the whole recording (a song that ends, with its tail, or the cut).
std::uint32_t listeningLength(const SoundtrackRip::Track& track);

// How a planned song lies, as the table of the info text says it: "loops", "ends" or
// "cut at the time limit".
const char* songOf(const RenderPlan& plan);

// Extended M3U: every written track's VGZ file in table order, with its length in whole
// seconds and its title; a track kept from an earlier rip with an unknown length (-1).
std::string playlist(const SoundtrackRip& rip);
// The same of the audio files.
std::string audioPlaylist(const SoundtrackRip& rip);

// What a reader of the pack wants to know: the game, the system and the chip, how the
// files were made (kestplay's version, the music files, the archives with their MD5), and
// a table of the tracks: title, file, length, loop start and length, and whether the song
// loops, ends, or was cut at the time limit; with stems, the voices each track has a stem
// of and those that never sound.
std::string infoText(const SoundtrackRip& rip, const std::vector<Archive>& archives);
std::string stemsText(const SoundtrackRip& rip);

// Writes the playlists and the info text into the rip's directory, together: all of them
// or none, none of them a file the run reads. The lines that say what failed; none when
// all were written. `stop` ends a wait for the reader of a pipe among them.
std::vector<std::string> write(const SoundtrackRip& rip, const std::vector<Archive>& archives,
                               const std::function<bool()>& stop = {});

} // namespace RipIndex
