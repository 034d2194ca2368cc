#pragma once

#include "playback/BackgroundJob.h"
#include "playback/PlaybackDeck.h"
#include "playback/TrackPreparation.h"
#include "render/RenderPlan.h"
#include "realtime/LiveView.h"
#include "realtime/VoiceKeys.h"
#include "playback/VoiceMonitor.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ProgressLine;
class Terminal;
enum class Key;

// Plays a playlist of rows of the track table in real time through the open audio device,
// one after the other, each as its plan says (a song that loops: its intro, its passes
// and the fade; one that ends: to the end of its release tail; one that does neither: to
// the time limit), at the listener's volume; the keys typed on the terminal steer it, and
// a status line shows where it is.
//
// The audio thread only renders, from the deck. Everything that takes longer is done on
// threads of its own while the music plays: the next track is loaded and planned, and its
// renderer made, before the current one ends, so that it follows without a gap; the
// length of a song that ends is measured; a seek renders the current track ahead,
// unheard, to where it jumps to.
class RealTimePlayback {
public:
    // Loads a music file by name (throws when it cannot).
    using MusicLoader = std::function<std::shared_ptr<const AdlFile>(const std::string& filename)>;

    // The volume the keys step through, in percent of the music's own level.
    static constexpr int volumeStep = 10;
    static constexpr int fullVolume = 100;

    // `changesTracks`: the keys for the next and previous track count. The first track
    // begins where `options` start; every other at its beginning. The voices that
    // `options` leave out are muted at the start; `view`: the live view is shown from the
    // start.
    RealTimePlayback(std::vector<std::size_t> rows, const RenderOptions& options, bool changesTracks,
                     Terminal& terminal, ProgressLine& progress, MusicLoader load, bool view = false);
    // Takes the hook away: afterwards the audio thread no longer touches this object.
    ~RealTimePlayback();
    RealTimePlayback(const RealTimePlayback&) = delete;
    RealTimePlayback& operator=(const RealTimePlayback&) = delete;

    // Plays until the last track has ended (and left for the sound card), a quit request
    // or SDL's quit event comes, or the listener quits. Returns the exit status: 0, or 2
    // when a track could not be played.
    int run();

private:
    // The track being made ready, and what becomes of it: played at once, or after the
    // current one.
    struct TrackJob {
        std::size_t index = 0;
        bool playNow = false;
        std::unique_ptr<BackgroundJob<PreparedTrack>> job;
    };

    static void hook(void* self, Uint8* stream, int len);

    bool steer(Key key);
    void go(std::size_t index);
    void seekBy(double seconds);
    void prepare(std::size_t index, bool playNow);
    void lookAfterJobs();
    void measure(std::size_t index);
    void followTheDeck();
    bool allPlayed() const;
    void letTheEndSound() const;

    std::shared_ptr<const AdlFile> musicOf(std::size_t row);
    const PlannedTrack* plannedOf(std::size_t index) const;
    void report(const std::string& error);
    void showStatus();
    void showKeys(bool all);
    bool takeVoiceKeys(const std::string& input);
    void showView();

    std::vector<std::size_t> rows;
    RenderOptions options;          // of every track but the first
    double firstStart;              // where the first track begins, in seconds
    bool changesTracks;
    Terminal& terminal;
    ProgressLine& progress;
    MusicLoader load;
    SDL_TimerID timer = 0;
    int status = 0;
    int volumePercent = fullVolume;
    bool hintShown = false;
    std::size_t announced = PlaybackDeck::none;   // the index whose start was told
    VoiceKeys voiceKeys;
    LiveView view;
    VoiceMonitor monitor;   // filled by the audio thread through the deck

    std::map<std::string, std::shared_ptr<const AdlFile>> music;   // by file name
    std::map<std::size_t, PlannedTrack> plans;                     // by index in the playlist

    PlaybackDeck deck;
    // After the deck: they look at it, so they go before it.
    std::optional<TrackJob> trackJob;
    std::unique_ptr<BackgroundJob<std::unique_ptr<TrackRenderer>>> seekJob;
    std::int64_t seekOffset = 0;   // frames, of the seek on its way
    std::map<std::size_t, std::unique_ptr<BackgroundJob<std::uint32_t>>> lengthJobs;   // by index
};

// Plays the rows of the track table in `rows` in real time one after the other, as
// `options` say (the first from their start on, the others from their beginning), until
// the last has ended or the listener quits. `changesTracks`: the keys for the next and
// previous track move through `rows`. Opens the audio device for the duration. A track
// that cannot be played is reported and skipped. Returns the exit status: 0, or 2 when
// the device could not be opened or a track could not be played.
//
// The voices `options` leave out are muted at the start, and `view` shows the live view
// from the start; the keys mute, solo and show it later.
int playInRealTime(const std::vector<std::size_t>& rows, const RenderOptions& options, bool changesTracks,
                   RealTimePlayback::MusicLoader load, bool view = false);
