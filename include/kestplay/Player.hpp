#pragma once

#include "kestplay/Exports.h"
#include "kestplay/Options.hpp"
#include "kestplay/Playback.hpp"
#include "kestplay/Soundtrack.hpp"
#include "kestplay/Voices.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestplay {

// The sound card, opened for real-time playback at `rate` frames a second, 16-bit stereo,
// for as long as the object lives. One at a time in a process, made and destroyed on one
// thread. The sound libraries may print their own diagnostics on standard error while they
// look for a card: a program that wants them held back holds them.
class KESTPLAY_API AudioDevice {
public:
    // Throws Error when no card can be opened: "Cannot open the audio device: ...", with
    // the sound library's reason.
    explicit AudioDevice(int rate);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> self;
};

// Real-time playback of a playlist of rows of the track table through the open audio
// device, one track after the other without a gap, each as its plan says: a song that
// loops plays its intro, `loops` passes and the fade; one that ends plays to the end of
// its release tail; one that does neither, to the time limit. The next track is loaded,
// planned and made ready while one plays; seeking renders ahead, unheard, on a thread of
// its own and jumps by exactly the seek.
//
// Steered from one thread: poll() every millisecond or so, and takeEvents() after each
// call, which tells what happened (a track began, a track could not be played): a track's
// failure is an event, not an exception. Error is thrown for options out of range and for
// what the player itself cannot do (out of memory). The device must outlive the player;
// the player keeps what it needs of the soundtrack. Messages of the music come on the
// audio device's thread too.
class KESTPLAY_API Player {
public:
    static constexpr std::size_t none = TrackStatus::none;

    // The first track begins where `options` start, every other at its beginning; the
    // voices `options` leave out are not heard. Starts making the first track ready.
    // Throws Error when the options are out of range.
    Player(const Soundtrack& soundtrack, AudioDevice& device, std::vector<std::size_t> rows,
           const RenderOptions& options);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Takes up what the background work has made ready and follows what the device
    // plays: a track that began is told, and the one after it made ready.
    void poll();
    // What happened since the last call, in order.
    std::vector<PlaybackEvent> takeEvents();
    // Nothing plays and nothing is on its way: the playlist is over.
    bool finished() const;
    // Waits until the device has taken the last of the music (a second at most).
    void waitForTheEnd() const;

    // The playlist's index of the track that began last (none before the first).
    std::size_t current() const;
    std::size_t size() const;
    // Where the current track stands; nothing while none is planned.
    std::optional<TrackStatus> status() const;

    // Plays the track at `index` of the playlist as soon as it is ready.
    void go(std::size_t index);
    // Moves the current track by `seconds` (back when below 0), never before its start.
    void seekBy(double seconds);
    void setPaused(bool paused);
    bool isPaused() const;
    // The listener's volume, 0 to 1, on top of the options' volume.
    void setVolume(double volume);
    // The voices heard from the next block on (some 10 to 20 ms later once converted).
    void setHeardVoices(VoiceSet heard);
    // While watched, the voices' state is kept for voiceLooks(): it changes no sample.
    void watchVoices(bool watching);
    // Each voice as it sounds, with its loudest peak since the last call.
    VoiceLooks voiceLooks();

private:
    struct Impl;
    std::unique_ptr<Impl> self;
};

} // namespace kestplay
