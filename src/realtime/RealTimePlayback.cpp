#include "realtime/RealTimePlayback.h"

#include "misc/QuitRequest.h"
#include "misc/Verbosity.h"
#include "misc/exceptions.h"
#include "music/ADLPlayer.h"
#include "music/LoopFinder.h"
#include "music/MusicTracks.h"
#include "realtime/AudioDevice.h"
#include "realtime/Keys.h"
#include "realtime/PlaybackStatus.h"
#include "realtime/ProgressLine.h"
#include "realtime/Terminal.h"

#include <SDL_mixer.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>

namespace {

// How far ahead the loop search looks before playback starts, at most: an hour of music
// takes it about a third of a second, a wait that still goes unnoticed.
constexpr double longestSearch = 3600;

// The main thread waits for SDL events; a user event makes it look again.
void wakeMainThread() {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
}

Uint32 pushWakeUp(Uint32 interval, void*) {
    wakeMainThread();
    return interval;
}

} // namespace

RealTimePlayback::RealTimePlayback(Terminal& terminal, ProgressLine& progress, double musicVolume,
                                   oplvoice::VoiceSet muted, bool view)
    : terminal(terminal), progress(progress), musicVolume(musicVolume),
      view(stderr, progress.isEnabled() && progress.usesEscapes()) {
    voiceKeys.mute(muted);
    voiceKeys.showView(view);
    heardVoices.store(muted.complement().mask());
    // The main thread looks at the playback, the keys and the quit flag every millisecond.
    timer = SDL_AddTimer(1, pushWakeUp, nullptr);
}

RealTimePlayback::~RealTimePlayback() {
    Mix_HookMusic(nullptr, nullptr);
    if (timer != 0)
        SDL_RemoveTimer(timer);
}

PlaybackEnd RealTimePlayback::play(std::size_t row, const AdlFile& music, const RenderPlan& plan,
                                   bool changesTracks) {
    // The audio thread lets go of the track before; the new one starts from its first frame.
    Mix_HookMusic(nullptr, nullptr);
    const MusicTrackEntry& entry = musicTracks.at(row);
    TrackRenderer::Outputs outputs;
    outputs.observer = &monitor;
    track = std::make_unique<TrackRenderer>(entry, music, plan, outputs, musicVolume);
    trackHears = oplvoice::VoiceSet::ofMask(heardVoices.load());
    track->setHeardVoices(trackHears);
    playedFrames.store(0);
    over.store(false);
    silentCallsSinceEnd.store(0);
    Mix_HookMusic(hook, this);
    SDL_Log("Now playing %s!", entry.filename);
    const PlaybackEnd end = waitForEnd(row, changesTracks);
    view.erase();
    return end;
}

void RealTimePlayback::hook(void* self, Uint8* stream, int len) {
    // The mixer has filled the buffer with silence: whatever is not rendered stays silent.
    static_cast<RealTimePlayback*>(self)->render(reinterpret_cast<std::int16_t*>(stream),
                                                  static_cast<std::uint32_t>(std::max(len, 0) / 4));
}

void RealTimePlayback::render(std::int16_t* out, std::uint32_t frames) {
    if (over.load(std::memory_order_relaxed))
        silentCallsSinceEnd.fetch_add(1, std::memory_order_relaxed);
    if (!track || over.load(std::memory_order_relaxed) || paused.load(std::memory_order_relaxed))
        return;
    // Mutes take effect at once: from this block on.
    if (const auto heard = oplvoice::VoiceSet::ofMask(heardVoices.load(std::memory_order_relaxed)); heard != trackHears) {
        trackHears = heard;
        track->setHeardVoices(heard);
    }
    track->render(out, frames, static_cast<double>(volumePercent.load(std::memory_order_relaxed)) / fullVolume);
    monitor.publish(track->takeVoicePeaks());
    playedFrames.store(track->position(), std::memory_order_relaxed);
    if (track->finished()) {
        over.store(true);
        // At once rather than at its next look.
        wakeMainThread();
    }
}

void RealTimePlayback::letTheEndSound() const {
    // The device has taken the last of the music once it has asked for silence twice:
    // one buffer in its hands, one on its way. A device that stops asking is not waited
    // for long.
    constexpr Uint32 longestWait = 1000;
    const Uint64 started = SDL_GetTicks64();
    while (over.load() && silentCallsSinceEnd.load() < 2 && SDL_GetTicks64() - started < longestWait)
        SDL_Delay(5);
}

PlaybackEnd RealTimePlayback::waitForEnd(std::size_t row, bool changesTracks) {
    showKeys(changesTracks, false);
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        if (event.type == SDL_QUIT)
            return PlaybackEnd::Quit;
        if (event.type != SDL_USEREVENT)
            continue;
        if (quitRequested())
            return PlaybackEnd::Quit;
        const std::string input = terminal.pendingInput();
        takeVoiceKeys(input, row);
        for (const Key key : decodeKeys(input)) {
            switch (key) {
            case Key::Quit:
                return PlaybackEnd::Quit;
            case Key::PauseResume:
                paused.store(!paused.load());
                break;
            case Key::VolumeUp:
                volumePercent.store(std::min(fullVolume, volumePercent.load() + volumeStep));
                break;
            case Key::VolumeDown:
                volumePercent.store(std::max(0, volumePercent.load() - volumeStep));
                break;
            case Key::Next:
                if (changesTracks)
                    return PlaybackEnd::Next;
                break;
            case Key::Previous:
                if (changesTracks)
                    return PlaybackEnd::Previous;
                break;
            case Key::ListKeys:
                showKeys(changesTracks, true);
                break;
            }
            showProgress(row);
        }
        if (over.load()) {
            // The line keeps where the song ended.
            showProgress(row);
            return PlaybackEnd::Finished;
        }
        if (progress.due())
            showProgress(row);
        else
            progress.followResize();
    }
    return PlaybackEnd::Quit;
}

void RealTimePlayback::showProgress(std::size_t row) {
    const RenderPlan& plan = track->getPlan();
    PlaybackStatus status;
    status.row = row;
    status.position = position();
    status.plan = &plan;
    // The length, where the plan puts an end to the song (its release tail not counted).
    const bool limited = plan.limit < framesOf(std::numeric_limits<double>::infinity(), outputRate);
    if (plan.ending == RenderPlan::Ending::Ends)
        status.length = plan.songEnd;
    else if (limited)
        status.length = plan.audioEnd;
    status.volumePercent = volume();
    status.paused = paused.load();
    status.muted = voiceKeys.muted();
    progress.update(status.line());
    showView();
}

void RealTimePlayback::takeVoiceKeys(const std::string& input, std::size_t row) {
    if (!voiceKeys.take(input))
        return;
    heardVoices.store(voiceKeys.muted().complement().mask());
    showProgress(row);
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
    view.draw(voiceViewRows(monitor.looks(), voiceKeys.muted(), width, height - 1), progress.shownColumns());
}

// The keys, once, as the first track starts; the whole list when asked for.
void RealTimePlayback::showKeys(bool changesTracks, bool all) {
    if (!terminal.readsKeys() || !progress.isEnabled())
        return;
    // Messages go where the view stands; it comes back with the line's next update.
    view.erase();
    if (all) {
        progress.message(KeyHelp::list(changesTracks));
    } else if (!hintShown) {
        progress.message(KeyHelp::hint(changesTracks, progress.columns() - 1));
    }
    hintShown = true;
}

namespace {

// The song's shape, found before it sounds, and the plan made of it. Playback starts only
// after the search, which for a song that neither ends nor repeats runs to its bound.
RenderPlan planTrack(std::size_t row, const AdlFile& music, const RenderOptions& options) {
    const double search = std::min(options.timeLimit, longestSearch);
    const SongShape shape = findSongShape(music, musicTracks.at(row).track, outputRate,
                                          framesOf(search, outputRate), quitRequested);
    return planRender(shape, options, outputRate);
}

void reportError(ProgressLine& progress, const std::exception& error) {
    progress.finish();
    std::fflush(stdout);
    std::fprintf(stderr, "kestplay: %s\n", userMessage(error).c_str());
}

} // namespace

int playInRealTime(const std::vector<std::size_t>& rows, const RenderOptions& options, bool changesTracks,
                   bool view) {
    AudioDevice audio(outputRate);
    if (!audio.isOpen()) {
        std::fprintf(stderr, "kestplay: Cannot open the audio device: %s\n", audio.errorText().c_str());
        return 2;
    }
    Terminal terminal;
    ProgressLine progress(stderr, progressWanted() && isatty(STDERR_FILENO) == 1);
    int status = 0;
    {
        RealTimePlayback playback(terminal, progress, options.volume, options.heard.complement(), view);
        PlaybackEnd end = PlaybackEnd::Finished;
        for (std::size_t i = 0; i < rows.size() && !quitRequested();) {
            end = PlaybackEnd::Finished;
            try {
                const auto music = ADLPlayer::loadMusic(musicTracks.at(rows[i]).filename);
                const RenderPlan plan = planTrack(rows[i], *music, options);
                if (plan.shape.cancelled)
                    break;
                end = playback.play(rows[i], *music, plan, changesTracks);
            } catch (const std::exception& error) {
                reportError(progress, error);
                status = 2;
            }
            progress.finish();
            if (end == PlaybackEnd::Quit)
                break;
            if (end == PlaybackEnd::Previous)
                i = i == 0 ? 0 : i - 1;
            else
                ++i;
        }
        if (end == PlaybackEnd::Finished)
            playback.letTheEndSound();
    }
    audio.close();
    return status;
}
