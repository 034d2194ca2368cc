#pragma once

#include "kestplay/Exports.h"
#include "kestplay/DacFormat.hpp"
#include "kestplay/Voices.hpp"

namespace kestplay {

// Frames per second of the music's own time: the driver's clock, the frames of the song's
// shape and of the render plan (Plan.hpp), and the VGM recording's, whose format counts
// 44100 samples a second. The audio comes at a rate of its own (RenderOptions::rate).
inline constexpr int musicRate = 44100;
// The chip's own rate (its 3579545 Hz clock over 72): audio at this rate holds the chip's
// samples exactly as it computes them.
inline constexpr int nativeRate = 49716;
// The other audio rates a render takes, from the lowest to the highest.
inline constexpr int lowestRate = 8000;
inline constexpr int highestRate = 192000;

// What a listener asks of a render. Whatever takes options (a render, an export, a rip,
// the notes, the player) refuses options outside the ranges given here with Error, in the
// words of the program's usage errors ("Invalid sample rate.").
struct RenderOptions {
    static constexpr int defaultRate = 44100;
    static constexpr int defaultLoops = 2;
    static constexpr double defaultFadeSeconds = 10.0;
    static constexpr double defaultTimeLimit = 600.0;

    int loops = defaultLoops;                    // passes of a loop in the audio, from 0
    double fadeSeconds = defaultFadeSeconds;     // from 0; 0: no fade
    double timeLimit = defaultTimeLimit;         // seconds of music at most, from the start: above 0, infinity too
    double start = 0;                            // seconds into the song where the audio begins, from 0
    // The audio's scale: 1 is the music's own level, 0 silence.
    double volume = 1.0;
    // The voices the audio holds (--solo, --mute), at least one; the others are muted.
    VoiceSet heard = VoiceSet::all();
    // The audio's frames per second, lowestRate to highestRate or nativeRate; at the
    // chip's own rate the audio holds its samples as they are.
    int rate = defaultRate;
    // How the chip's samples leave it, before the volume, the fade and the rate: as the
    // OPL2 hands them to its DAC, or its linear sum. The VGM recording is the same either way.
    DacFormat dac = DacFormat::opl2;
};

// The options a render starts from: the defaults above, at the volume of the music that
// kestplay's built-in settings give.
KESTPLAY_API RenderOptions defaultRenderOptions();

} // namespace kestplay
