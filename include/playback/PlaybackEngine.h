#pragma once

#include "FileClasses/adl/AdlFile.h"
#include "kestplay/Playback.hpp"
#include "kestplay/Voices.hpp"
#include "playback/BackgroundJob.h"
#include "playback/PlaybackDeck.h"
#include "playback/TrackPreparation.h"
#include "playback/VoiceMonitor.h"
#include "render/RenderPlan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Plays a playlist of rows of the track table in real time through the open audio device,
// one after the other, each as its plan says (a song that loops: its intro, its passes
// and the fade; one that ends: to the end of its release tail; one that does neither: to
// the time limit), at the listener's volume, with the voices the listener hears.
//
// The audio thread only renders, from the deck. Everything that takes longer is done on
// threads of its own while the music plays: the next track is loaded and planned, and its
// renderer made, before the current one ends, so that it follows without a gap; the
// length of a song that ends is measured; a seek renders the current track ahead,
// unheard, to where it jumps to.
//
// The program that steers it calls it from one thread: poll() now and then (every
// millisecond) to take up what the jobs have made, and takeEvents() after each call to
// hear what happened.
class PlaybackEngine {
public:
    static constexpr std::size_t none = kestplay::TrackStatus::none;
    // The music of a row; throws when it cannot be had. Called on the steering thread.
    using MusicSource = std::function<std::shared_ptr<const AdlFile>(std::size_t row)>;

    // The first track begins where `options` start, every other at its beginning; the
    // voices `options` leave out are not heard. Hooks the deck into the open mixer and
    // starts making the first track ready.
    PlaybackEngine(std::vector<std::size_t> rows, const RenderOptions& options, MusicSource music);
    // Takes the hook away: afterwards the audio thread no longer touches the engine.
    ~PlaybackEngine();
    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;

    // Takes up what the jobs have made and follows the deck: a track that began is told,
    // and the one after it made ready.
    void poll();
    std::vector<kestplay::PlaybackEvent> takeEvents();
    // Nothing plays, and nothing is on its way.
    bool allPlayed() const;
    // Waits until the device has taken the last of the music (a second at most).
    void letTheEndSound() const;

    // The index in the playlist of the track whose start was told last; none before.
    std::size_t current() const { return announced; }
    std::size_t size() const { return rows.size(); }
    // The status of that track; nothing while none is planned.
    std::optional<kestplay::TrackStatus> status() const;

    // Plays the track at `index` of the playlist as soon as it is ready.
    void go(std::size_t index);
    // Moves the track that plays by `seconds` (back when below 0).
    void seekBy(double seconds);
    void setPaused(bool paused) { deck.setPaused(paused); }
    bool isPaused() const { return deck.isPaused(); }
    // 0 (silence) to 1 (the music's own level), on top of the options' volume.
    void setVolume(double volume) { deck.setVolume(volume); }
    // The voices heard, from the next block on.
    void setHeardVoices(kestplay::VoiceSet heard) { deck.setHeardVoices(heard); }
    // While watched, the voices' state is kept for voiceLooks().
    void watchVoices(bool watching) { deck.watchVoices(&monitor, watching); }
    // Each voice as last rendered, with its loudest peak since the last call.
    kestplay::VoiceLooks voiceLooks() { return monitor.takeLooks(); }

private:
    // The track being made ready, and what becomes of it: played at once, or after the
    // current one.
    struct TrackJob {
        std::size_t index = 0;
        bool playNow = false;
        std::unique_ptr<BackgroundJob<PreparedTrack>> job;
    };

    static void hook(void* deck, std::uint8_t* stream, int len);

    void prepare(std::size_t index, bool playNow);
    void lookAfterJobs();
    void measure(std::size_t index);
    void followTheDeck();
    void report(const kestplay::Error& error);
    const PlannedTrack* plannedOf(std::size_t index) const;

    std::vector<std::size_t> rows;
    RenderOptions options;          // of every track but the first
    double firstStart;              // where the first track begins, in seconds
    MusicSource music;
    std::size_t announced = none;   // the index whose start was told
    std::vector<kestplay::PlaybackEvent> events;
    VoiceMonitor monitor;           // filled by the audio thread through the deck

    std::map<std::size_t, PlannedTrack> plans;   // by index in the playlist

    PlaybackDeck deck;
    // After the deck: they look at it, so they go before it.
    std::optional<TrackJob> trackJob;
    std::unique_ptr<BackgroundJob<std::unique_ptr<TrackRenderer>>> seekJob;
    std::int64_t seekOffset = 0;   // frames, of the seek on its way
    std::map<std::size_t, std::unique_ptr<BackgroundJob<std::uint32_t>>> lengthJobs;   // by index
};
