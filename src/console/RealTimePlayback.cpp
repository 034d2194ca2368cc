#include "console/RealTimePlayback.h"

#include "console/Keys.h"
#include "console/PlaybackStatus.h"
#include "console/ProgressLine.h"
#include "console/QuitRequest.h"
#include "console/StandardErrorHold.h"
#include "console/Terminal.h"
#include "console/Verbosity.h"
#include "console/VoiceView.h"
#include "console/WrittenFile.h"
#include "kestplay/Tracks.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

// How often the loop looks at the keys, the player and the quit flag.
constexpr auto pace = std::chrono::milliseconds(1);

} // namespace

RealTimePlayback::RealTimePlayback(const kestplay::Soundtrack& soundtrack, kestplay::AudioDevice& device,
                                   std::vector<std::size_t> rows, const kestplay::RenderOptions& options,
                                   bool changesTracks, Terminal& terminal, ProgressLine& progress, bool view)
    : rows(rows), changesTracks(changesTracks), terminal(terminal), progress(progress),
      view(stderr, progress.isEnabled() && progress.usesEscapes()), player(soundtrack, device, std::move(rows), options) {
    voiceKeys.mute(options.heard.complement());
    voiceKeys.showView(view);
    player.watchVoices(view);
    // A track that could not be made ready is told before anything plays.
    takeEvents();
}

int RealTimePlayback::run() {
    // The music's messages that arise here (a music file loaded) go above the line.
    const MessageRoute aboveTheLine([this](const std::string& text) {
        view.erase();
        progress.message(text);
    });
    for (;;) {
        std::this_thread::sleep_for(pace);
        if (quitRequested())
            break;
        bool quit = false;
        const std::string input = terminal.pendingInput();
        if (takeVoiceKeys(input))
            showStatus();
        for (const Key key : decodeKeys(input))
            quit = quit || !steer(key);
        if (quit)
            break;
        player.poll();
        takeEvents();
        if (player.finished()) {
            // The line keeps where the last song ended.
            showStatus();
            player.waitForTheEnd();
            break;
        }
        if (progress.due())
            showStatus();
        else
            progress.followResize();
    }
    view.erase();
    progress.finish();
    return status;
}

// Acts on a key; false: the listener quits.
bool RealTimePlayback::steer(Key key) {
    switch (key) {
    case Key::Quit:
        return false;
    case Key::PauseResume:
        player.setPaused(!player.isPaused());
        break;
    case Key::VolumeUp:
    case Key::VolumeDown:
        volumePercent = std::clamp(volumePercent + (key == Key::VolumeUp ? volumeStep : -volumeStep), 0, fullVolume);
        player.setVolume(static_cast<double>(volumePercent) / fullVolume);
        break;
    case Key::Next:
    case Key::Previous:
        if (const std::size_t current = player.current(); changesTracks && current != kestplay::Player::none) {
            if (key == Key::Previous)
                player.go(current == 0 ? 0 : current - 1);
            else if (current + 1 < rows.size())
                player.go(current + 1);
            else
                return false; // past the last track: the playlist is over
            takeEvents();
        }
        break;
    case Key::SeekForward:
    case Key::SeekBack:
    case Key::SeekFarForward:
    case Key::SeekFarBack:
        player.seekBy(seekSeconds(key));
        break;
    case Key::ListKeys:
        showKeys(true);
        break;
    }
    showStatus();
    return true;
}

// Tells what the player has done: the tracks that ended and began, the tracks it could
// not play.
void RealTimePlayback::takeEvents() {
    for (const kestplay::PlaybackEvent& event : player.takeEvents()) {
        switch (event.kind) {
        case kestplay::PlaybackEvent::Kind::TrackEnded:
            // The line keeps where the track before ended.
            if (event.status)
                showStatus(*event.status);
            view.erase();
            progress.finish();
            break;
        case kestplay::PlaybackEvent::Kind::TrackBegan: {
            const std::size_t row = rows.at(event.index);
            logLine(std::string("Now playing ") + kestplay::track(row).musicFile + "!");
            // The file's name is shared by several tracks: which one this is, off a terminal
            // too, and in the jukebox where it stands in the list.
            if (changesTracks)
                logLine(fmt::format("Playing {}, {} of {}", kestplay::trackTitle(row), event.index + 1, rows.size()));
            else
                logLine("Playing " + kestplay::trackTitle(row));
            showKeys(false);
            showStatus();
            break;
        }
        case kestplay::PlaybackEvent::Kind::StartPastTheEnd:
            report(startPastTheEnd(event.status->row, event.status->plan, event.status->length));
            break;
        case kestplay::PlaybackEvent::Kind::Error:
            report(userMessage(*event.error));
            break;
        }
    }
}

void RealTimePlayback::report(const std::string& error) {
    std::fflush(stdout);
    view.erase();
    progress.message("kestplay: " + error);
    status = 2;
}

void RealTimePlayback::showStatus() {
    if (const auto track = player.status())
        showStatus(*track);
}

void RealTimePlayback::showStatus(const kestplay::TrackStatus& track) {
    PlaybackStatus line;
    line.row = track.row;
    line.position = track.position;
    line.seekingTo = track.seekingTo;
    line.plan = &track.plan;
    line.length = track.length;
    line.volumePercent = volumePercent;
    line.paused = track.paused;
    line.muted = voiceKeys.muted();
    progress.update(line.line());
    showView();
}

// Mutes, solos and the view, from the keys; true when one changed.
bool RealTimePlayback::takeVoiceKeys(const std::string& input) {
    if (!voiceKeys.take(input))
        return false;
    player.setHeardVoices(voiceKeys.muted().complement());
    player.watchVoices(voiceKeys.viewShown());
    return true;
}

// Under the status line, as long as it is asked for and the terminal shows it.
void RealTimePlayback::showView() {
    if (!view.enabled())
        return;
    if (!voiceKeys.viewShown()) {
        view.erase();
        return;
    }
    const auto [width, height] = view.size();
    view.draw(voiceViewRows(player.voiceLooks(), voiceKeys.muted(), width, height - 1), progress.shownColumns());
}

// The keys, once, as the first track starts; the whole list when asked for.
void RealTimePlayback::showKeys(bool all) {
    if (!terminal.readsKeys() || !progress.isEnabled())
        return;
    // Messages go where the view stands; it comes back with the line's next update.
    view.erase();
    if (all)
        progress.message("Keys:\n" + KeyHelp::list(changesTracks));
    else if (!hintShown)
        progress.message(KeyHelp::hint(changesTracks, progress.columns() - 1));
    hintShown = true;
}

int playInRealTime(const kestplay::Soundtrack& soundtrack, const std::vector<std::size_t>& rows,
                   const kestplay::RenderOptions& options, bool changesTracks, bool view) {
    // What the sound libraries print while they look for a card (ALSA lists every
    // configuration it could not use) tells a listener nothing to do: it is shown under -v
    // alone, and kestplay says what can be done instead.
    StandardErrorHold hold;
    std::optional<kestplay::AudioDevice> device;
    try {
        device.emplace(options.rate);
        hold.release(false);
    } catch (const kestplay::Error& error) {
        hold.release(isVerbose());
        std::fprintf(stderr, "kestplay: %s\n", userMessage(error).c_str());
        std::fputs("kestplay: Without a sound card, render into files instead ('kestplay play -W song.flac TRACK', "
                   "'kestplay rip --format flac DIR'), or choose the audio driver with SDL_AUDIODRIVER "
                   "(pulseaudio, pipewire, alsa; dummy plays into nothing).\n",
                   stderr);
        return 2;
    }
    Terminal terminal;
    ProgressLine progress(stderr, progressWanted() && isatty(STDERR_FILENO) == 1);
    RealTimePlayback playback(soundtrack, *device, rows, options, changesTracks, terminal, progress, view);
    return playback.run();
}
