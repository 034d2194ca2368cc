#pragma once

#include "kestplay/Plan.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The line that tells what an offline render put into a file: its name as given, its
// length, and how the song is laid out in it, as a listener would describe it:
//
//   Wrote menu.flac: 1:21.0, intro 0:03.6, loop 0:28.4 × 2, fade 10 s
//   Wrote menu.vgz: 0:32.0, intro 0:03.6, loop 0:28.4 (players repeat it)
//   Wrote intro.wav: 0:05.3, song ends at 0:04.8, tail 0.5 s
//   Wrote peace3.ogg: 0:30.0, cut at the time limit, fade 10 s
//   Wrote menu.wav: 0:51.1 from 0:30.0, intro 0:14.2, loop 0:28.4 × 2, fade 10 s
//
// `audio`: the file holds the audio (else the VGM recording).
std::string writtenFileLine(const std::string& name, bool audio, const kestplay::RenderOutcome& outcome,
                            const kestplay::RenderOptions& options);

// Where a render that is to begin later than the song (--start) would begin past the end
// of its audio: "--start 1:40.0 is past the end of 15 Intro (0:05.5)", `length` being the
// audio's end where it has one. Empty when it begins before that.
std::string startPastTheEnd(std::size_t row, const kestplay::RenderPlan& plan, std::optional<std::uint32_t> length);
