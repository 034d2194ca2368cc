#pragma once

#include "console/LiveView.h"
#include "console/VoiceKeys.h"
#include "kestplay/Options.hpp"
#include "kestplay/Player.hpp"
#include "kestplay/Soundtrack.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class ProgressLine;
class Terminal;
enum class Key;

// Real-time playback at the console: the keys typed on the terminal steer the player
// (kestplay::Player), a status line shows where it is and the live view how its voices
// sound. The loop looks at the keys, the player and the quit flag every millisecond.
class RealTimePlayback {
public:
    // The volume the keys step through, in percent of the music's own level.
    static constexpr int volumeStep = 10;
    static constexpr int fullVolume = 100;

    // `changesTracks`: the keys for the next and previous track count. The voices that
    // `options` leave out are muted at the start; `view`: the live view is shown from the
    // start.
    RealTimePlayback(const kestplay::Soundtrack& soundtrack, kestplay::AudioDevice& device,
                     std::vector<std::size_t> rows, const kestplay::RenderOptions& options, bool changesTracks,
                     Terminal& terminal, ProgressLine& progress, bool view = false);

    // Plays until the last track has ended (and left for the sound card), a quit request
    // comes, or the listener quits. Returns the exit status: 0, or 2 when a track could
    // not be played.
    int run();

private:
    bool steer(Key key);
    void takeEvents();
    void report(const std::string& error);
    void showStatus();
    void showStatus(const kestplay::TrackStatus& track);
    void showKeys(bool all);
    bool takeVoiceKeys(const std::string& input);
    void showView();

    std::vector<std::size_t> rows;
    bool changesTracks;
    Terminal& terminal;
    ProgressLine& progress;
    int status = 0;
    int volumePercent = fullVolume;
    bool hintShown = false;
    VoiceKeys voiceKeys;
    LiveView view;
    kestplay::Player player;
};

// Plays the rows of the track table in `rows` in real time one after the other, as
// `options` say (the first from their start on, the others from their beginning), until
// the last has ended or the listener quits. `changesTracks`: the keys for the next and
// previous track move through `rows`. Opens the audio device for the duration (the sound
// libraries' diagnostics held back unless it cannot be opened). A track that cannot be
// played is reported and skipped. Returns the exit status: 0, or 2 when the device could
// not be opened or a track could not be played.
//
// The voices `options` leave out are muted at the start, and `view` shows the live view
// from the start; the keys mute, solo and show it later.
int playInRealTime(const kestplay::Soundtrack& soundtrack, const std::vector<std::size_t>& rows,
                   const kestplay::RenderOptions& options, bool changesTracks, bool view = false);
