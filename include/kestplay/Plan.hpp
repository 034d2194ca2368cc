#pragma once

#include "kestplay/Exports.h"
#include "kestplay/Options.hpp"
#include "kestplay/Voices.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace kestplay {

// How a track unfolds over time, found by running its driver without rendering sound:
// it ends by itself, or it comes back to a state it was in before and repeats from there
// forever, or neither happens within the bound. Frames of music time (musicRate).
struct SongShape {
    enum class Kind { Ends, Loops, Unbounded };
    Kind kind = Kind::Unbounded;
    // Loops: the loop runs from loopStart up to loopEnd and then starts again; everything
    // before loopStart is the intro.
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    // Ends: the frame at which the last channel had stopped. Unbounded: the bound.
    std::uint32_t end = 0;
    // The search was called off before it could tell (the shape is then Unbounded).
    bool cancelled = false;

    std::uint32_t loopLength() const { return loopEnd - loopStart; }
};

// The first frame of audio at `rate` at or after music time `frame`; the audio up to
// music time `frame` holds that many frames.
inline std::uint64_t audioFrameAt(std::uint64_t frame, int rate) {
    const auto perSecond = static_cast<std::uint64_t>(rate);
    return (frame * perSecond + musicRate - 1) / musicRate;
}

// How far a track is rendered and what each output gets of it, in frames of music time,
// worked out from the song's shape before anything sounds, so that offline rendering and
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
    // Whether audio asked to begin later than the song would begin at or past `end`, where
    // its audio ends: none of it is left to hear.
    bool startsAtOrPast(std::uint32_t end) const { return audioStart > 0 && audioStart >= end; }
    // Frames of audio at `rate` from its start up to the song's frame `end`.
    std::uint64_t audioUpTo(std::uint64_t end, int rate) const {
        return audioFrameAt(end, rate) - audioFrameAt(std::min<std::uint64_t>(end, audioStart), rate);
    }
    // The audio's gain at music time `frame`: 1 before the fade, falling in a straight
    // line to 0 at its end.
    double gain(double frame) const {
        if (frame < fadeStart)
            return 1.0;
        if (frame >= audioEnd)
            return 0.0;
        return 1.0 - (frame - fadeStart) / static_cast<double>(audioEnd - fadeStart);
    }
    // Applies the gain, times `volume`, in place to `frames` stereo frames of audio at
    // `rate` starting at audio frame `position`, each sample rounded to the nearest: the
    // one place where the audio's volume is applied.
    KESTPLAY_API void applyGain(std::int16_t* samples, std::uint32_t frames, std::uint64_t position,
                                double volume = 1.0, int rate = musicRate) const;
};

// Seconds as a whole number of frames at `frequency`, rounded, limited to what 32 bits hold.
inline std::uint32_t framesOf(double seconds, int frequency) {
    const double frames = std::round(std::max(seconds, 0.0) * frequency);
    return static_cast<std::uint32_t>(std::min(frames, double{RenderPlan::endless - 1}));
}

// Frames of music time as "m:ss.mmm", as the files' tags and the rip's info text give lengths.
KESTPLAY_API std::string durationText(std::uint32_t frames);

// How a planned song lies, as the rip's info text tells it: "loops", "ends" or "cut at the
// time limit".
KESTPLAY_API const char* songOf(const RenderPlan& plan);

// A track worked out before it plays: its row of the track table, its plan, and how long
// its audio lasts where it has an end: as its plan cuts it, or for a song that ends by
// itself, with the release tail, once measured (Soundtrack::measureLength).
struct TrackPlan {
    std::size_t row = 0;
    RenderPlan plan;
    std::optional<std::uint32_t> length;
};

// What a render made of a track.
struct RenderOutcome {
    RenderPlan plan;
    bool interrupted = false;
    std::uint32_t recordingFrames = 0;   // the VGM recording's length, in music time
    std::uint64_t audioFrames = 0;       // the audio made from the song's start, in frames at its rate
    int audioRate = RenderOptions::defaultRate;
    bool loopRecorded = false;           // the recording holds the loop to its end, and marks it
    bool recordingCut = false;           // the recording was cut at the largest size of a VGM file (4 GiB)
    // With stems: the voices whose output rose above what an idle chip gives.
    VoiceSet soundingVoices;

    // The audio's length from where it begins (RenderPlan::audioStart), in music time.
    std::uint32_t audioLength() const {
        const std::uint64_t start = audioFrameAt(plan.audioStart, audioRate);
        const std::uint64_t frames = audioFrames - std::min(audioFrames, start);
        return static_cast<std::uint32_t>(frames * musicRate / static_cast<std::uint64_t>(audioRate));
    }
};

} // namespace kestplay
