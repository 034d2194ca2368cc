#include "playback/PlaybackEngine.h"

#include "misc/exceptions.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace {

// A job's work stops when the job goes.
CalledOff calledOffBy(std::stop_token stop) {
    return [stop] { return stop.stop_requested(); };
}

std::uint32_t clampedFrame(std::int64_t frame) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(frame, 0, RenderPlan::endless));
}

} // namespace

PlaybackEngine::PlaybackEngine(std::vector<std::size_t> rows, const RenderOptions& options, MusicSource music)
    : rows(std::move(rows)), options(options), firstStart(options.start), music(std::move(music)) {
    this->options.start = 0;
    deck.setHeardVoices(options.heard);
    deck.watchVoices(&monitor, false);
    Mix_HookMusic(hook, &deck);
    if (!this->rows.empty())
        prepare(0, true);
}

PlaybackEngine::~PlaybackEngine() {
    Mix_HookMusic(nullptr, nullptr);
}

void PlaybackEngine::hook(void* deck, std::uint8_t* stream, int len) {
    static_cast<PlaybackDeck*>(deck)->render(reinterpret_cast<std::int16_t*>(stream),
                                             static_cast<std::uint32_t>(std::max(len, 0) / 4));
}

void PlaybackEngine::poll() {
    lookAfterJobs();
    followTheDeck();
    // Freed here rather than on the audio thread.
    deck.takeSpent();
}

std::vector<kestplay::PlaybackEvent> PlaybackEngine::takeEvents() {
    return std::exchange(events, {});
}

void PlaybackEngine::go(std::size_t index) {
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

void PlaybackEngine::seekBy(double seconds) {
    const PlannedTrack* track = plannedOf(deck.index());
    if (track == nullptr)
        return;
    seekOffset += static_cast<std::int64_t>(seconds * musicRate);
    // A seek on its way starts again, for the two together.
    seekJob.reset();
    deck.seek(nullptr, 0);
    const std::int64_t offset = seekOffset;
    seekJob = std::make_unique<BackgroundJob<std::unique_ptr<TrackRenderer>>>(
        [this, planned = *track, offset](std::stop_token stop) -> std::optional<std::unique_ptr<TrackRenderer>> {
            const auto target = [this, offset] { return clampedFrame(std::int64_t{deck.position()} + offset); };
            auto renderer = renderTo(planned, options, target, calledOffBy(stop));
            if (!renderer)
                return std::nullopt;
            return renderer;
        });
}

// Starts making the track at `index` ready, in place of any other; one that cannot be
// loaded is reported and the next one is taken instead. The first track begins where the
// run was asked to start, once: when it comes round again, at its beginning.
void PlaybackEngine::prepare(std::size_t index, bool playNow) {
    trackJob.reset();
    for (; index < rows.size(); ++index) {
        std::shared_ptr<const AdlFile> file;
        try {
            file = music(rows[index]);
        } catch (const std::exception& error) {
            report(publicError(error));
            continue;
        }
        RenderOptions trackOptions = options;
        if (index == 0 && announced == none)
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
void PlaybackEngine::lookAfterJobs() {
    if (trackJob && trackJob->job->done()) {
        TrackJob finished = std::move(*trackJob);
        trackJob.reset();
        auto& prepared = finished.job->result();
        if (prepared && prepared->renderer->finished() &&
            prepared->planned.plan.startsAtOrPast(prepared->renderer->position())) {
            // A renderer that has reached its end on the way to where it begins: there it stopped.
            kestplay::PlaybackEvent past{kestplay::PlaybackEvent::Kind::StartPastTheEnd, finished.index, {}, {}};
            past.status = kestplay::TrackStatus{finished.index, prepared->planned.row, 0, std::nullopt,
                                                prepared->planned.plan, prepared->renderer->position(), false};
            events.push_back(std::move(past));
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
            report(*finished.job->error());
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
void PlaybackEngine::measure(std::size_t index) {
    lengthJobs.insert_or_assign(index, std::make_unique<BackgroundJob<std::uint32_t>>(
        [planned = plans.at(index)](std::stop_token stop) { return measureLength(planned, calledOffBy(stop)); }));
}

// Tells of the track that has begun, and starts making the one after it ready.
void PlaybackEngine::followTheDeck() {
    const std::size_t index = deck.index();
    if (index == announced || index == none)
        return;
    if (announced != none) {
        kestplay::PlaybackEvent ended{kestplay::PlaybackEvent::Kind::TrackEnded, announced, status(), {}};
        events.push_back(std::move(ended));
    }
    announced = index;
    seekJob.reset();
    seekOffset = 0;
    events.push_back({kestplay::PlaybackEvent::Kind::TrackBegan, index, {}, {}});
    if (index + 1 < rows.size() && !deck.hasFollower() && !trackJob)
        prepare(index + 1, false);
}

bool PlaybackEngine::allPlayed() const {
    return !trackJob && deck.isOver();
}

void PlaybackEngine::letTheEndSound() const {
    // The device has taken the last of the music once it has asked for silence twice:
    // one block in its hands, one on its way. A device that stops asking is not waited
    // for long.
    constexpr auto longestWait = std::chrono::seconds(1);
    const auto started = std::chrono::steady_clock::now();
    while (deck.silentBlocksSinceOver() < 2 && std::chrono::steady_clock::now() - started < longestWait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

const PlannedTrack* PlaybackEngine::plannedOf(std::size_t index) const {
    const auto found = plans.find(index);
    return found != plans.end() ? &found->second : nullptr;
}

void PlaybackEngine::report(const kestplay::Error& error) {
    events.push_back({kestplay::PlaybackEvent::Kind::Error, none, {}, error});
}

std::optional<kestplay::TrackStatus> PlaybackEngine::status() const {
    const PlannedTrack* track = plannedOf(announced);
    if (track == nullptr)
        return std::nullopt;
    kestplay::TrackStatus line;
    line.index = announced;
    line.row = track->row;
    line.position = deck.position();
    if (seekJob != nullptr || deck.seekPending())
        line.seekingTo = clampedFrame(std::int64_t{line.position} + seekOffset);
    line.plan = track->plan;
    line.length = track->length;
    line.paused = deck.isPaused();
    return line;
}
