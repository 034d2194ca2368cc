#pragma once

#include "AdlBuilder.h"
#include "VgmReader.h"
#include "FileClasses/adl/DacFormat.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The demo soundtrack this build made, next to the executable.
std::string demoArchivePath();
Bytes demoFile(const std::string& name);

// The writes every recording starts with, before the song's own: the driver's set-up of
// the chip (waveform select on, note select and rhythm off, every operator at its softest
// from voice 8 down to 0, every voice keyed off from 0 up to 8), made at time 0 and so on
// frames 0, 1, 2, ... of the write timeline.
const std::vector<VgmWrite>& chipSetupWrites();

// What offline rendering of `track` logs, as the play command's logger turns it into
// register writes with distances: each at its own frame, the first counted from the last
// of the set-up writes. Rendered in 256-byte calls until the song stops or `maxFrames`
// are rendered.
std::vector<VgmWrite> referenceWrites(const Bytes& adlFile, int track, std::uint32_t maxFrames);

// What `track` sounds like as the track renderer makes it, stereo 16-bit at `rate` from the
// chip's samples in `dac`'s format, at the music's own level and without a fade, as
// `play -W` plays it, over at most its first `frames` frames of music time (a song that
// ends: to the end of its tail).
std::vector<std::int16_t> referenceAudio(const Bytes& adlFile, int track, std::uint32_t frames, int rate = 44100,
                                         DacFormat dac = DacFormat::opl2);

// The same taken apart: the mix and each voice's own part (oplvoice numbers them), each
// converted to `rate` on its own.
struct ReferenceParts {
    std::vector<std::int16_t> mix;
    std::array<std::vector<std::int16_t>, 14> voices;
};
ReferenceParts referenceParts(const Bytes& adlFile, int track, std::uint32_t frames, int rate = 44100,
                              DacFormat dac = DacFormat::opl2);
