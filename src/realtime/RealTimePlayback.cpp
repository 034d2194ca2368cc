#include "realtime/RealTimePlayback.h"

#include "misc/QuitRequest.h"
#include "misc/Verbosity.h"
#include "misc/exceptions.h"
#include "music/ADLPlayer.h"
#include "music/MusicTracks.h"
#include "playback/AudioDevice.h"
#include "realtime/Keys.h"
#include "realtime/PlaybackStatus.h"
#include "realtime/ProgressLine.h"
#include "realtime/StandardErrorHold.h"
#include "realtime/Terminal.h"
#include "realtime/VoiceView.h"
#include "realtime/WrittenFile.h"

#include <SDL_mixer.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

// A job's work stops when the job goes.
CalledOff calledOffBy(std::stop_token stop) {
    return [stop] { return stop.stop_requested(); };
}

// The main thread waits for SDL events; a user event makes it look again.
Uint32 pushWakeUp(Uint32 interval, void*) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
    return interval;
}

} // namespace

RealTimePlayback::RealTimePlayback(std::vector<std::size_t> rows, const RenderOptions& options, bool changesTracks,
                                   Terminal& terminal, ProgressLine& progress, MusicLoader load, bool view)
    : rows(std::move(rows)), options(options), firstStart(options.start), changesTracks(changesTracks),
      terminal(terminal), progress(progress), load(std::move(load)), view(stderr, progress.isEnabled() && progress.usesEscapes()) {
    this->options.start = 0;
    voiceKeys.mute(options.heard.complement());
    voiceKeys.showView(view);
    deck.setHeardVoices(options.heard);
    deck.watchVoices(&monitor, view);
    Mix_HookMusic(hook, &deck);
    // The main thread looks at the playback, the keys and the quit flag every millisecond.
    timer = SDL_AddTimer(1, pushWakeUp, nullptr);
    if (!this->rows.empty())
        prepare(0, true);
}

RealTimePlayback::~RealTimePlayback() {
    Mix_HookMusic(nullptr, nullptr);
    if (timer != 0)
        SDL_RemoveTimer(timer);
}

void RealTimePlayback::hook(void* deck, Uint8* stream, int len) {
    static_cast<PlaybackDeck*>(deck)->render(reinterpret_cast<std::int16_t*>(stream),
                                             static_cast<std::uint32_t>(std::max(len, 0) / 4));
}

int RealTimePlayback::run() {
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        if (event.type == SDL_QUIT)
            break;
        if (event.type != SDL_USEREVENT)
            continue;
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
        lookAfterJobs();
        followTheDeck();
        if (allPlayed()) {
            // The line keeps where the last song ended.
            showStatus();
            letTheEndSound();
            break;
        }
        if (progress.due())
            showStatus();
        else
            progress.followResize();
        // Freed here rather than on the audio thread.
        deck.takeSpent();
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
        deck.setPaused(!deck.isPaused());
        break;
    case Key::VolumeUp:
    case Key::VolumeDown:
        volumePercent = std::clamp(volumePercent + (key == Key::VolumeUp ? volumeStep : -volumeStep), 0, fullVolume);
        deck.setVolume(static_cast<double>(volumePercent) / fullVolume);
        break;
    case Key::Next:
    case Key::Previous:
        if (changesTracks && announced != PlaybackDeck::none) {
            if (key == Key::Previous)
                go(announced == 0 ? 0 : announced - 1);
            else if (announced + 1 < rows.size())
                go(announced + 1);
            else
                return false; // past the last track: the playlist is over
        }
        break;
    case Key::SeekForward:
    case Key::SeekBack:
    case Key::SeekFarForward:
    case Key::SeekFarBack:
        seekBy(seekSeconds(key));
        break;
    case Key::ListKeys:
        showKeys(true);
        break;
    }
    showStatus();
    return true;
}

// Plays the track at `index` of the playlist as soon as it is ready: at once when it is
// the one that was made ready to follow.
void RealTimePlayback::go(std::size_t index) {
    seekJob.reset();
    seekOffset = 0;
    if (index == announced + 1 && deck.skipToFollower())
        return;
    if (trackJob && trackJob->index == index) {
        trackJob->playNow = true;
        return;
    }
    deck.dropFollowerAndSeek();
    prepare(index, true);
}

void RealTimePlayback::seekBy(double seconds) {
    const PlannedTrack* track = plannedOf(deck.index());
    if (track == nullptr)
        return;
    const std::int64_t frames = static_cast<std::int64_t>(seconds * musicRate);
    seekOffset += frames;
    // A seek on its way starts again, for the two together.
    seekJob.reset();
    deck.seek(nullptr, 0);
    const std::int64_t offset = seekOffset;
    seekJob = std::make_unique<BackgroundJob<std::unique_ptr<TrackRenderer>>>(
        [this, planned = *track, offset](std::stop_token stop) -> std::optional<std::unique_ptr<TrackRenderer>> {
            const auto target = [this, offset] {
                return static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{deck.position()} + offset, 0,
                                                                           RenderPlan::endless));
            };
            auto renderer = renderTo(planned, options, target, calledOffBy(stop));
            if (!renderer)
                return std::nullopt;
            return renderer;
        });
}

// Starts making the track at `index` ready, in place of any other; one that cannot be
// loaded is reported and the next one is taken instead. The first track begins where the
// run was asked to start, once: when it comes round again, at its beginning.
void RealTimePlayback::prepare(std::size_t index, bool playNow) {
    trackJob.reset();
    for (; index < rows.size(); ++index) {
        std::shared_ptr<const AdlFile> file;
        try {
            file = musicOf(rows[index]);
        } catch (const std::exception& error) {
            report(userMessage(error));
            continue;
        }
        RenderOptions trackOptions = options;
        if (index == 0 && announced == PlaybackDeck::none)
            trackOptions.start = firstStart;
        std::optional<PlannedTrack> known;
        if (const PlannedTrack* planned = plannedOf(index);
            planned != nullptr && planned->plan.audioStart == framesOf(trackOptions.start, musicRate))
            known = *planned;
        trackJob = TrackJob{index, playNow, std::make_unique<BackgroundJob<PreparedTrack>>(
            [row = rows[index], file, known, trackOptions](std::stop_token stop) -> std::optional<PreparedTrack> {
                std::optional<PlannedTrack> planned = known ? known : planTrack(row, file, trackOptions, calledOffBy(stop));
                if (!planned)
                    return std::nullopt;
                const std::uint32_t start = planned->plan.audioStart;
                auto renderer = renderTo(*planned, trackOptions, [start] { return start; }, calledOffBy(stop));
                if (!renderer)
                    return std::nullopt;
                return PreparedTrack{std::move(*planned), std::move(renderer)};
            })};
        return;
    }
}

// Takes up what the jobs have made.
void RealTimePlayback::lookAfterJobs() {
    if (trackJob && trackJob->job->done()) {
        TrackJob finished = std::move(*trackJob);
        trackJob.reset();
        auto& prepared = finished.job->result();
        // A renderer that has reached its end on the way to where it begins: there it stopped.
        const std::string past =
            prepared && prepared->renderer->finished()
                ? startPastTheEnd(prepared->planned.row, prepared->planned.plan, prepared->renderer->position())
                : std::string();
        if (!past.empty()) {
            report(past);
            prepare(finished.index + 1, finished.playNow);
        } else if (prepared) {
            plans.insert_or_assign(finished.index, prepared->planned);
            if (!prepared->planned.length && prepared->planned.plan.ending == RenderPlan::Ending::Ends)
                measure(finished.index);
            PlaybackDeck::Track track{std::move(prepared->renderer), finished.index};
            if (finished.playNow)
                deck.play(std::move(track));
            else
                deck.follow(std::move(track));
        } else if (finished.job->error()) {
            report(userMessage(*finished.job->error()));
            prepare(finished.index + 1, finished.playNow);
        }
    }
    if (seekJob && seekJob->done()) {
        if (auto& renderer = seekJob->result())
            deck.seek(std::move(*renderer), seekOffset);
        seekJob.reset();
    }
    if (!seekJob && !deck.seekPending())
        seekOffset = 0;
    for (auto job = lengthJobs.begin(); job != lengthJobs.end();) {
        if (!job->second->done()) {
            ++job;
            continue;
        }
        if (const auto& length = job->second->result(); length && plans.count(job->first) != 0)
            plans.at(job->first).length = *length;
        job = lengthJobs.erase(job);
    }
}

// The length of the track at `index`, with its tail, found on the side: the track does
// not wait for it.
void RealTimePlayback::measure(std::size_t index) {
    lengthJobs.insert_or_assign(index, std::make_unique<BackgroundJob<std::uint32_t>>(
        [planned = plans.at(index)](std::stop_token stop) { return measureLength(planned, calledOffBy(stop)); }));
}

// Tells of the track that has begun, and starts making the one after it ready.
void RealTimePlayback::followTheDeck() {
    const std::size_t index = deck.index();
    if (index == announced || index == PlaybackDeck::none)
        return;
    if (announced != PlaybackDeck::none) {
        // The line keeps where the track before ended.
        showStatus();
        view.erase();
        progress.finish();
    }
    announced = index;
    seekJob.reset();
    seekOffset = 0;
    SDL_Log("Now playing %s!", musicTracks.at(rows[index]).filename);
    // The file's name is shared by several tracks: which one this is, off a terminal too,
    // and in the jukebox where it stands in the list.
    if (changesTracks)
        SDL_Log("Playing %s, %zu of %zu", ProgressLine::trackTitle(rows[index]).c_str(), index + 1, rows.size());
    else
        SDL_Log("Playing %s", ProgressLine::trackTitle(rows[index]).c_str());
    showKeys(false);
    showStatus();
    if (index + 1 < rows.size() && !deck.hasFollower() && !trackJob)
        prepare(index + 1, false);
}

// Nothing plays, and nothing is on its way.
bool RealTimePlayback::allPlayed() const {
    return !trackJob && deck.isOver();
}

void RealTimePlayback::letTheEndSound() const {
    // The device has taken the last of the music once it has asked for silence twice:
    // one block in its hands, one on its way. A device that stops asking is not waited
    // for long.
    constexpr Uint32 longestWait = 1000;
    const Uint64 started = SDL_GetTicks64();
    while (deck.silentBlocksSinceOver() < 2 && SDL_GetTicks64() - started < longestWait)
        SDL_Delay(1);
}

// Each music file is loaded once, on this thread (the file manager serves one thread).
std::shared_ptr<const AdlFile> RealTimePlayback::musicOf(std::size_t row) {
    const std::string filename = musicTracks.at(row).filename;
    if (const auto found = music.find(filename); found != music.end())
        return found->second;
    // The load's own messages go above the line.
    view.erase();
    progress.clear();
    std::shared_ptr<const AdlFile> file = load(filename);
    music.emplace(filename, file);
    return file;
}

const PlannedTrack* RealTimePlayback::plannedOf(std::size_t index) const {
    const auto found = plans.find(index);
    return found != plans.end() ? &found->second : nullptr;
}

void RealTimePlayback::report(const std::string& error) {
    std::fflush(stdout);
    view.erase();
    progress.message("kestplay: " + error);
    status = 2;
}

void RealTimePlayback::showStatus() {
    const PlannedTrack* track = plannedOf(announced);
    if (track == nullptr)
        return;
    PlaybackStatus line;
    line.row = track->row;
    line.position = deck.position();
    if (seekJob != nullptr || deck.seekPending())
        line.seekingTo = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(std::int64_t{line.position} + seekOffset, 0, RenderPlan::endless));
    line.plan = &track->plan;
    line.length = track->length;
    line.volumePercent = volumePercent;
    line.paused = deck.isPaused();
    line.muted = voiceKeys.muted();
    progress.update(line.line());
    showView();
}

// Mutes, solos and the view, from the keys; true when one changed.
bool RealTimePlayback::takeVoiceKeys(const std::string& input) {
    if (!voiceKeys.take(input))
        return false;
    deck.setHeardVoices(voiceKeys.muted().complement());
    deck.watchVoices(&monitor, voiceKeys.viewShown());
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
    view.draw(voiceViewRows(monitor.takeLooks(), voiceKeys.muted(), width, height - 1), progress.shownColumns());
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

int playInRealTime(const std::vector<std::size_t>& rows, const RenderOptions& options, bool changesTracks,
                   RealTimePlayback::MusicLoader load, bool view) {
    // What the sound libraries print while they look for a card (ALSA lists every
    // configuration it could not use) tells a listener nothing to do: it is shown under -v
    // alone, and kestplay says what can be done instead.
    StandardErrorHold hold;
    AudioDevice audio(options.rate);
    hold.release(!audio.isOpen() && isVerbose());
    if (!audio.isOpen()) {
        std::fprintf(stderr, "kestplay: Cannot open the audio device: %s\n", audio.errorText().c_str());
        std::fputs("kestplay: Without a sound card, render into files instead ('kestplay play -W song.flac TRACK', "
                   "'kestplay rip --format flac DIR'), or choose the audio driver with SDL_AUDIODRIVER "
                   "(pulseaudio, pipewire, alsa; dummy plays into nothing).\n",
                   stderr);
        return 2;
    }
    Terminal terminal;
    ProgressLine progress(stderr, progressWanted() && isatty(STDERR_FILENO) == 1);
    int status = 0;
    {
        RealTimePlayback playback(rows, options, changesTracks, terminal, progress, std::move(load), view);
        status = playback.run();
    }
    audio.close();
    return status;
}
