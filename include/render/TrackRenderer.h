#pragma once

#include "FileClasses/adl/AdlFile.h"
#include "FileClasses/adl/ChipConversion.h"
#include "FileClasses/adl/DacFormat.h"
#include "FileClasses/adl/NativeSink.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "music/MusicTracks.h"
#include "recording/MyAdlibLogger.h"
#include "recording/VoiceRegisters.h"
#include "render/RenderPlan.h"
#include "render/SilenceWatch.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CapturingOpl;
class VGMrecorder;

// What a render made of a track: the public API's type (kestplay/Plan.hpp).
using RenderOutcome = kestplay::RenderOutcome;

// One track played as its plan says, block by block, for whoever asks: offline rendering
// on its own thread, and real-time playback from the mixer's audio thread. It owns the
// track's sound file (the driver and the chip), the plan, the conversion of the chip's
// samples to the audio's rate, and the watch that tells when the release tail of a song
// that ends is over, so that both ways of listening stop, fade and end at the very same
// frames and give the very same samples, whatever sizes of blocks they ask for.
//
// The music runs on its own clock (musicRate), in steps on a grid of their own; its end is
// looked for between steps, from the driver, the chip and the chip's own samples, so it
// falls on the same frame at every audio rate. The audio lags behind: the conversion looks
// ahead of each frame it makes, so the music is rendered as far ahead as that needs, and
// past its end the chip goes on by as much with no more writes, as a player of the
// recording hears it: the recording replayed on a chip from reset gives the audio.
//
// The recording, when there is one, starts at time 0 with the writes that set the chip up
// when the sound file was built, so that a player whose chip starts from reset hears what
// the driver set up; writes past the plan's recording end are not recorded. Only what needs
// it is synthesised: the audio, and the release tail of a song that ends (found by
// listening to the chip, so the recording alone is that of the recording with audio).
//
// Not synchronised: one thread at a time.
class TrackRenderer : private NativeSink {
public:
    struct Outputs {
        VGMrecorder* recorder = nullptr;   // the recording; null when nothing is recorded
        bool audio = true;                 // whether the audio is wanted
        // The voices the audio holds at the start (setHeardVoices).
        oplvoice::VoiceSet heard = oplvoice::VoiceSet::all();
        // The voices whose own audio is wanted as well (render() with voices).
        oplvoice::VoiceSet apart = {};
    };

    // Starts the track. `volume` scales the audio (1: the music's own level); `rate` is
    // the audio's; `dac` how the chip's samples of the audio and of the voices apart leave
    // it (each voice's as the chip would put it out playing that voice alone).
    TrackRenderer(const MusicTrackEntry& row, const AdlFile& music, const RenderPlan& plan, Outputs outputs,
                  double volume = 1.0, int rate = RenderOptions::defaultRate, DacFormat dac = DacFormat::opl2);
    ~TrackRenderer();
    TrackRenderer(const TrackRenderer&) = delete;
    TrackRenderer& operator=(const TrackRenderer&) = delete;

    // Renders up to `frames` stereo frames of audio into `out` (room for 2 x frames
    // samples), faded as the plan says and scaled by the volume and `listenerVolume` on
    // top, and returns how many it made: fewer only where the audio ends. Once there is no
    // audio to come (none was wanted, or it has ended while the recording goes on), each
    // call takes the music one step on and makes none.
    std::uint32_t render(std::int16_t* out, std::uint32_t frames, double listenerVolume = 1.0);
    // The same, and each voice's own part of the audio into its buffer of `voices` (room
    // for 2 x frames samples each; null entries are not wanted, and only the voices of
    // Outputs::apart can be), faded and scaled alike.
    std::uint32_t render(std::int16_t* out, std::uint32_t frames, const Copl::Parts& voices,
                         double listenerVolume = 1.0);
    // The voices the audio holds, from the next step of the music on (all unless told
    // otherwise): the others are muted, and sound exactly as they would otherwise in their
    // own buffers.
    void setHeardVoices(oplvoice::VoiceSet heard);
    // Each voice's largest output since the last call, of its full scale (Copl).
    std::array<double, oplvoice::count> takeVoicePeaks();
    // The chip's registers as the driver's writes have left them, read voice by voice.
    const VoiceRegisters& voiceRegisters() const { return registers; }
    // Whether the render has reached its end: the plan's end for the outputs, the time
    // limit, a song that stopped, or the tail of one that ended having died away; and all
    // the audio up to there has been made.
    bool finished();
    // Ends the render early, where the music has got to: the audio still to come up to
    // there is made by the next calls of render().
    void stop();

    // How far the music has been rendered, in frames of music time.
    std::uint32_t position() const;
    // How far the audio has been made, in frames of music time; without audio, as far as
    // the music.
    std::uint32_t audioPosition() const;
    // Frames of audio still to make before the audio reaches music time `frame`: once they
    // are made, audioPosition() is `frame` (or the first frame after it the audio's rate
    // has). 0 without audio.
    std::uint64_t audioFramesTo(std::uint32_t frame) const;
    // The frames of one step of the music: calls that ask for this much audio cost least.
    std::uint32_t stepFrames() const { return step; }
    const RenderPlan& getPlan() const { return plan; }

    // Closes the recording where the render stopped: a loop not recorded to its end is
    // dropped, the time after the last write waited out. Call once, after rendering.
    RenderOutcome finish(bool interrupted);

private:
    // The plan's gain, times `volume`, applied to the voices apart of `frames` frames from
    // the audio's position on, each rounded so that together they make the gained sum.
    void applyGainToVoices(const Copl::Parts& voices, std::uint32_t frames, double volume) const;

    void take(const NativeBlock& block) override;
    bool audioToCome() const;
    bool reachedEnd();
    void endMusic(std::uint32_t at);
    void stepMusic();
    std::uint32_t musicPosition() const;
    std::uint32_t renderAudio(std::int16_t* out, std::uint32_t frames, const Copl::Parts* voices,
                              double listenerVolume);

    RenderPlan plan;
    Outputs outputs;
    double volume;
    int rate;
    std::uint32_t step;
    std::uint32_t renderEnd;   // music time
    SilenceWatch silence;
    // The audio's conversion, with the voices of Outputs::apart, when audio is wanted.
    std::unique_ptr<ChipConversion> conversion;
    Copl::PartSet parts;   // asked of the chip: the voices apart
    // The loggers outlive the sound file, whose driver points at them.
    MyAdlibLogger logger;
    VoiceRegisters registers;
    TeeAdlibLogger told{logger, registers};
    CapturingOpl* chip = nullptr;   // the sound file's, behind its driver
    oplvoice::VoiceSet heard = oplvoice::VoiceSet::all();
    SoundAdlibPC sound;

    bool musicEnded = false;
    std::uint32_t musicEnd = 0;
    std::uint64_t audioEnd = 0;    // in frames of audio: where the audio ends, as far as known
    std::uint64_t audioMade = 0;
};
