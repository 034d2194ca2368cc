#pragma once

#include "FileClasses/adl/DacFormat.h"
#include "FileClasses/adl/OplVoices.h"
#include "music/SongShape.h"

#include <algorithm>
#include <cstdint>
#include <limits>

// Frames per second of the music's own time: the driver's clock, the frames of the song's
// shape and of the render plan, and the VGM recording's, whose format counts 44100 samples
// a second. The audio comes at a rate of its own (RenderOptions::rate).
inline constexpr int musicRate = 44100;

// What a listener asks of a render.
struct RenderOptions {
    static constexpr int defaultRate = 44100;
    static constexpr int defaultLoops = 2;
    static constexpr double defaultFadeSeconds = 10.0;
    static constexpr double defaultTimeLimit = 600.0;

    int loops = defaultLoops;                    // passes of a loop in the audio
    double fadeSeconds = defaultFadeSeconds;     // 0: no fade
    double timeLimit = defaultTimeLimit;         // seconds of music at most, from the start
    double start = 0;                            // seconds into the song where the audio begins
    // The audio's scale: 1 is the music's own level, 0 silence.
    double volume = 1.0;
    // The voices the audio holds (--solo, --mute); the others are muted.
    oplvoice::VoiceSet heard = oplvoice::VoiceSet::all();
    // The audio's frames per second; at the chip's own rate (49716) the audio holds its
    // samples as they are.
    int rate = defaultRate;
    // How the chip's samples leave it, before the volume, the fade and the rate: as the
    // OPL2 hands them to its DAC, or its linear sum. The VGM recording is the same either way.
    DacFormat dac = DacFormat::opl2;
};

// How far a track is rendered and what each output gets of it, in frames of music time, worked
// out from the song's shape before anything sounds, so that offline rendering and
// real-time playback stop and fade at the same frames:
//
// - a song that loops: the recording holds the intro and one pass of the loop, the audio
//   the intro, `loops` passes and a fade over the start of the next pass;
// - a song that ends by itself: both hold the whole song and its release tail, which lasts
//   until the chip has fallen silent, at most `tailLimit` frames (found while rendering);
// - a song that does neither within the time limit: both are cut at the limit, the audio
//   fading out over its last seconds.
//
// Nothing goes past the time limit, whatever the shape says. The audio may begin later
// than the song, at `audioStart`: the time limit then counts from there; the recording
// always begins with the song.
struct RenderPlan {
    static constexpr std::uint32_t endless = std::numeric_limits<std::uint32_t>::max();
    static constexpr double tailSeconds = 10.0;

    enum class Ending { Loops, Ends, Cut };

    SongShape shape;
    Ending ending = Ending::Cut;
    std::uint32_t limit = 0;          // the time limit
    std::uint32_t audioStart = 0;     // where the audio begins
    std::uint32_t recordingEnd = 0;   // where the VGM recording ends; endless: after the tail
    std::uint32_t songEnd = endless;  // Ends: where the song stopped and its tail begins
    std::uint32_t tailLimit = 0;      // Ends: the longest tail
    std::uint32_t fadeStart = 0;      // the audio's gain falls from 1 here...
    std::uint32_t audioEnd = 0;       // ...to 0 here, where the audio ends; endless: after the tail

    bool loops() const { return ending == Ending::Loops; }
    // Frames of audio at `rate` from its start up to the song's frame `end`.
    std::uint64_t audioUpTo(std::uint64_t end, int rate) const;
    // The audio's gain at music time `frame`: 1 before the fade, falling in a straight
    // line to 0 at its end.
    double gain(double frame) const;
    // Applies the gain, times `volume`, in place to `frames` stereo frames of audio at
    // `rate` starting at audio frame `position`, each sample rounded to the nearest: the
    // one place where the audio's volume is applied.
    void applyGain(std::int16_t* samples, std::uint32_t frames, std::uint64_t position, double volume = 1.0,
                   int rate = musicRate) const;
};

// The first frame of audio at `rate` at or after music time `frame`; the audio up to
// music time `frame` holds that many frames.
std::uint64_t audioFrameAt(std::uint64_t frame, int rate);

RenderPlan planRender(const SongShape& shape, const RenderOptions& options, int frequency);

// Seconds as a whole number of frames at `frequency`, rounded, limited to what 32 bits hold.
std::uint32_t framesOf(double seconds, int frequency);
