#pragma once

#include "FileClasses/adl/AdlFile.h"
#include "render/RenderPlan.h"
#include "render/TrackRenderer.h"
#include "realtime/LiveView.h"
#include "realtime/VoiceKeys.h"
#include "realtime/VoiceMonitor.h"

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ProgressLine;
class Terminal;

// How the real-time playback of one track ended.
enum class PlaybackEnd { Finished, Quit, Next, Previous };

// Plays tracks in real time through the open audio device. The mixer's music hook renders
// each track from its track renderer, block by block, as its plan says (where it stops,
// where it fades, the release tail of a song that ends) at the listener's volume, and
// holds still while paused; the keys typed on the terminal steer it, and a progress line
// shows where it is.
class RealTimePlayback {
public:
    // The volume the keys step through, in percent of the music's own level.
    static constexpr int volumeStep = 10;
    static constexpr int fullVolume = 100;

    // `muted`: the voices not heard at the start; `view`: the live view shown from the start.
    RealTimePlayback(Terminal& terminal, ProgressLine& progress, double musicVolume,
                     oplvoice::VoiceSet muted = {}, bool view = false);
    // Takes the hook away: afterwards the audio thread no longer touches this object.
    ~RealTimePlayback();
    RealTimePlayback(const RealTimePlayback&) = delete;
    RealTimePlayback& operator=(const RealTimePlayback&) = delete;

    // Plays row `row` of the track table from `music` as `plan` says, until it ends by
    // itself, a quit request or SDL's quit event comes, or a key asks for an end.
    // `changesTracks`: the keys for the next and previous track count.
    PlaybackEnd play(std::size_t row, const AdlFile& music, const RenderPlan& plan, bool changesTracks);

    // Waits, briefly, until the end of the track that has finished has left for the sound
    // card, so that closing the device does not cut it off.
    void letTheEndSound() const;

    // Frames of the current track played so far.
    std::uint32_t position() const { return playedFrames.load(std::memory_order_relaxed); }
    int volume() const { return volumePercent.load(std::memory_order_relaxed); }

private:
    static void hook(void* self, Uint8* stream, int len);
    void render(std::int16_t* out, std::uint32_t frames);

    PlaybackEnd waitForEnd(std::size_t row, bool changesTracks);
    void showProgress(std::size_t row);
    void showKeys(bool changesTracks, bool all);
    void takeVoiceKeys(const std::string& input, std::size_t row);
    void showView();

    Terminal& terminal;
    ProgressLine& progress;
    double musicVolume;
    SDL_TimerID timer = 0;
    bool hintShown = false;
    VoiceKeys voiceKeys;
    LiveView view;

    // Replaced by the main thread only while no hook is installed; the mixer's audio lock,
    // taken when the hook is installed, hands it over to the audio thread. Its plan does
    // not change while it plays, and the main thread reads it.
    std::unique_ptr<TrackRenderer> track;
    oplvoice::VoiceSet trackHears = oplvoice::VoiceSet::all(); // what the audio thread told the track

    // Told the writes on the audio thread, read on the main thread; outlives the track.
    VoiceMonitor monitor;

    // Shared between the main thread and the audio thread.
    std::atomic<bool> paused{false};
    std::atomic<std::uint16_t> heardVoices{oplvoice::VoiceSet::all().mask()};
    std::atomic<int> volumePercent{fullVolume};
    std::atomic<std::uint32_t> playedFrames{0};
    std::atomic<bool> over{false};
    std::atomic<int> silentCallsSinceEnd{0};
};

// Plays the rows of the track table in `rows` in real time one after the other, as
// `options` say (a song that loops: intro, `options.loops` passes and the fade; one that
// ends: to its end), until the last has ended or the listener quits. `changesTracks`: the
// keys for the next and previous track move through `rows`. Opens the audio device for
// the duration. A track that cannot be played is reported and skipped. Returns the exit
// status: 0, or 2 when the device could not be opened or a track could not be played.
// The voices `options` leave out are muted at the start, and `view` shows the live view from
// the start; the keys mute, solo and show it later.
int playInRealTime(const std::vector<std::size_t>& rows, const RenderOptions& options, bool changesTracks,
                   bool view = false);
