#pragma once

#include "FileClasses/adl/AdlFile.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "music/MusicTracks.h"
#include "recording/MyAdlibLogger.h"
#include "recording/VoiceRegisters.h"
#include "render/RenderPlan.h"
#include "render/SilenceWatch.h"

#include <cstdint>
#include <vector>

class CapturingOpl;
class VGMrecorder;

// What a render made of a track.
struct RenderOutcome {
    RenderPlan plan;
    bool interrupted = false;
    std::uint32_t recordingFrames = 0;   // the VGM recording's length
    std::uint32_t audioFrames = 0;       // the audio's length
    bool loopRecorded = false;           // the recording holds the loop to its end, and marks it
    // With stems: the voices whose output rose above what an idle chip gives.
    oplvoice::VoiceSet soundingVoices;
};

// One track played as its plan says, block by block, for whoever asks: offline rendering
// on its own thread, and real-time playback from the mixer's audio thread. It owns the
// track's sound file (the driver and the chip), the plan, and the watch that tells when
// the release tail of a song that ends is over, so that both ways of listening stop,
// fade and end at the very same frames and give the very same samples, whatever sizes
// of blocks they ask for.
//
// The recording, when there is one, starts at time 0 with the writes that set the chip
// up when the sound file was built, so that a player whose chip starts from reset hears
// what the driver set up; writes past the plan's recording end are not recorded. Only
// what needs it is synthesised: the audio, and the release tail of a song that ends (found
// by listening to the chip, so the recording alone is that of the recording with audio).
//
// Not synchronised: one thread at a time.
class TrackRenderer {
public:
    struct Outputs {
        VGMrecorder* recorder = nullptr;   // the recording; null when nothing is recorded
        bool audio = true;                 // whether the audio is wanted
        // The voices the audio holds at the start (setHeardVoices).
        oplvoice::VoiceSet heard = oplvoice::VoiceSet::all();
    };

    // Starts the track. `volume` scales the audio (1: the music's own level).
    TrackRenderer(const MusicTrackEntry& row, const AdlFile& music, const RenderPlan& plan, Outputs outputs,
                  double volume = 1.0);
    ~TrackRenderer();
    TrackRenderer(const TrackRenderer&) = delete;
    TrackRenderer& operator=(const TrackRenderer&) = delete;

    // Renders up to `frames` stereo frames into `out` (room for 2 x frames samples) and
    // returns how many of them are audio: faded as the plan says and scaled by the volume
    // and `listenerVolume` on top. Fewer only where the render ends, or where the audio
    // ends before the recording does (the frames past the audio's end are rendered for the
    // recording alone: position() tells how far the render went).
    std::uint32_t render(std::int16_t* out, std::uint32_t frames, double listenerVolume = 1.0);
    // The same, and each voice's own part of the audio into its buffer of `voices` (room
    // for 2 x frames samples each; null entries are not wanted), faded and scaled alike.
    std::uint32_t render(std::int16_t* out, std::uint32_t frames, const Copl::Parts& voices,
                         double listenerVolume = 1.0);
    // The voices the audio holds, from the next block on (all unless told otherwise): the
    // others are muted, and sound exactly as they would otherwise in their own buffers.
    void setHeardVoices(oplvoice::VoiceSet heard);
    // Each voice's largest output since the last call, of its full scale (Copl).
    std::array<double, oplvoice::count> takeVoicePeaks();
    // The chip's registers as the driver's writes have left them, read voice by voice.
    const VoiceRegisters& voiceRegisters() const { return registers; }
    // Whether the render has reached its end: the plan's end for the outputs, the time
    // limit, a song that stopped, or the tail of one that ended having died away.
    bool finished();
    // Frames rendered so far.
    std::uint32_t position() const;
    // The frames of one rendering step: blocks of this size cost least, and asking for one
    // at a time lets a caller look up between steps.
    std::uint32_t stepFrames() const { return step; }
    const RenderPlan& getPlan() const { return plan; }

    // Closes the recording where the render stopped: a loop not recorded to its end is
    // dropped, the time after the last write waited out. Call once, after rendering.
    RenderOutcome finish(bool interrupted);

private:
    bool reachedEnd();
    std::uint32_t renderSteps(std::int16_t* out, std::uint32_t frames, Copl::Parts parts, double listenerVolume);

    RenderPlan plan;
    Outputs outputs;
    double volume;
    std::uint32_t step;
    std::uint32_t renderEnd;
    SilenceWatch silence;
    // The loggers outlive the sound file, whose driver points at them.
    MyAdlibLogger logger;
    VoiceRegisters registers;
    TeeAdlibLogger told{logger, registers};
    CapturingOpl* chip = nullptr;   // the sound file's, behind its driver
    oplvoice::VoiceSet heard = oplvoice::VoiceSet::all();
    std::vector<std::int16_t> whole; // the mix of every voice, for the tail's watch while some are muted
    SoundAdlibPC sound;
    bool ended = false;
};
